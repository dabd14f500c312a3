#pragma once

#include "tests/corelink/StandInControl.h"

namespace pellum::database {
class NativeCoreLink;
} // namespace pellum::database

namespace pellum::test {

//! Loads the built stand-in core into this test binary's one core link (once) and resets
//! it, so that `standInLink()` reaches a fresh stand-in.
StandInControl& freshStandIn();
//! The link to the stand-in core `freshStandIn` loaded.
database::NativeCoreLink& standInLink();

} // namespace pellum::test
