#include "tests/services/database/StandInCore.h"

#include "corelink/NativeCore.h"
#include "services/database/service/NativeCoreLink.h"
#include "tests/support/AsyncTestUtils.h"

namespace pellum::test {

namespace {

//! The library is loaded once per process, so the binary keeps one link to it.
corelink::NativeCore& standInCore()
{
    static corelink::NativeCore s_core;
    return s_core;
}

} // namespace

StandInControl& freshStandIn()
{
    auto& core = standInCore();
    if (!core.isInitialized())
        test::await(core.init({StandInControl::libraryPath()}));
    StandInControl& control = StandInControl::get();
    control.reset();
    return control;
}

database::NativeCoreLink& standInLink()
{
    static database::LoadedCoreLink s_link(standInCore());
    return s_link;
}

} // namespace pellum::test
