#pragma once

#include <nlohmann/json_fwd.hpp>

namespace pellum::collection {

//! The JSON of the collection model: objects keep the order in which keys are written,
//! which is part of what the backend and the goldens see.
using Json = nlohmann::ordered_json;

} // namespace pellum::collection
