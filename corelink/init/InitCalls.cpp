#include "corelink/init/InitCalls.h"

#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "corelink/calls/CallGuard.h"

namespace pellum::corelink::init {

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

} // namespace pellum::corelink::init
