#include "tests/services/database/StandInCore.h"

#include "bridge/NativeCore.h"
#include "tests/support/AsyncTestUtils.h"

namespace pellum::test {

StandInControl& freshStandIn()
{
    auto& core = bridge::NativeCore::instance();
    if (!core.isInitialized())
        test::await(core.init({StandInControl::libraryPath()}));
    StandInControl& control = StandInControl::get();
    control.reset();
    return control;
}

} // namespace pellum::test
