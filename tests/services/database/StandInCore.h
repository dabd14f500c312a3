#pragma once

#include "tests/bridge/StandInControl.h"

namespace pellum::test {

//! Loads the built stand-in core into the process-wide bridge (once) and resets it, so
//! that NativeCoreLink::bridge() reaches a fresh stand-in.
StandInControl& freshStandIn();

} // namespace pellum::test
