#pragma once

#include "core/utils/IsoTime.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>

namespace pellum::extraction {

//! The JSON of the extraction records: objects keep the order in which keys are written,
//! which is what the backend, the local columns and the goldens see.
using Json = nlohmann::ordered_json;

//! The wall clock every "now" of the extraction code comes from; tests hand in one they
//! move themselves.
using WallClock = std::function<utils::Instant()>;

//! The machine's wall clock.
WallClock systemWallClock();

} // namespace pellum::extraction
