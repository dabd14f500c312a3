#include "corelink/write_queue/WriteQueueCalls.h"

#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "corelink/calls/CallGuard.h"

namespace pellum::corelink::write_queue {

Future<int64_t> dbWriteQueueAcquire()
{
    return calls::guarded<int64_t>([] { return NativeCore::instance().api().dbWriteQueueAcquire(); });
}

void dbWriteQueueRelease(int64_t ticket)
{
    NativeCore::instance().api().dbWriteQueueRelease(ticket);
}

} // namespace pellum::corelink::write_queue
