#include "bridge/init/InitCalls.h"

#include "bridge/NativeCore.h"
#include "bridge/NativeCoreApi.h"
#include "bridge/calls/CallGuard.h"

namespace pellum::bridge::init {

void init(const std::string& appDbPath, const std::string& matrixDbPath)
{
    NativeCore::instance().api().init(appDbPath, matrixDbPath);
}

Future<void> shutdown()
{
    return calls::guarded<void>([] { return NativeCore::instance().api().shutdown(); });
}

std::string version()
{
    return NativeCore::instance().api().version();
}

} // namespace pellum::bridge::init
