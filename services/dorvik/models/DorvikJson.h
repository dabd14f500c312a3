#pragma once

//! \file
//! The JSON type of the AI layer. Key order is part of the wire formats (providers are sent
//! keys in a fixed order, and the model's order of items is kept), so the layer uses
//! nlohmann's ordered_json everywhere, as JsonSchema does.

#include <nlohmann/json.hpp>

namespace pellum::dorvik {

using Json = nlohmann::ordered_json;

} // namespace pellum::dorvik
