#pragma once

#include "tests/corelink/StandInControl.h"

namespace pellum::test {

//! Loads the built stand-in core into the process-wide core link (once) and resets it, so
//! that NativeCoreLink::loaded() reaches a fresh stand-in.
StandInControl& freshStandIn();

} // namespace pellum::test
