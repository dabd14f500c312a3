/*
 * Forwards each call to the api of the given NativeCore; init and version run directly, so their
 * failures reach the caller as exceptions, while shutdown runs through calls::guarded.
 */
#include "corelink/init/InitCalls.h"

#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "corelink/calls/CallGuard.h"

namespace pellum::corelink::init {

void init(NativeCore& core, const std::string& appDbPath, const std::string& matrixDbPath)
{
    core.api().init(appDbPath, matrixDbPath);
}

Future<void> shutdown(NativeCore& core)
{
    return calls::guarded<void>([&core] { return core.api().shutdown(); });
}

std::string version(NativeCore& core)
{
    return core.api().version();
}

} // namespace pellum::corelink::init
