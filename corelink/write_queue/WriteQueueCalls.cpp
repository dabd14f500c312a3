/*
 * Passes the write turn's two calls to the core: acquire goes through the call guard and returns a
 * future, while release runs directly.
 */
#include "corelink/write_queue/WriteQueueCalls.h"

#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "corelink/calls/CallGuard.h"

namespace pellum::corelink::write_queue {

Future<int64_t> dbWriteQueueAcquire(NativeCore& core)
{
    return calls::guarded<int64_t>([&core] { return core.api().dbWriteQueueAcquire(); });
}

void dbWriteQueueRelease(NativeCore& core, int64_t ticket)
{
    core.api().dbWriteQueueRelease(ticket);
}

} // namespace pellum::corelink::write_queue
