#pragma once

// The readers, with the JSON library that the sources using them need beside them.
#include "services/collection/models/JsonRead.h"

#include <nlohmann/json.hpp>
