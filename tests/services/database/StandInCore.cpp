#include "tests/services/database/StandInCore.h"

#include "corelink/NativeCore.h"
#include "tests/support/AsyncTestUtils.h"

namespace pellum::test {

StandInControl& freshStandIn()
{
    auto& core = corelink::NativeCore::instance();
    if (!core.isInitialized())
        test::await(core.init({StandInControl::libraryPath()}));
    StandInControl& control = StandInControl::get();
    control.reset();
    return control;
}

} // namespace pellum::test
