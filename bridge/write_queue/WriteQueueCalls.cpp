#include "bridge/write_queue/WriteQueueCalls.h"

#include "bridge/NativeCore.h"
#include "bridge/NativeCoreApi.h"
#include "bridge/calls/CallGuard.h"

namespace pellum::bridge::write_queue {

Future<int64_t> dbWriteQueueAcquire()
{
    return calls::guarded<int64_t>([] { return NativeCore::instance().api().dbWriteQueueAcquire(); });
}

void dbWriteQueueRelease(int64_t ticket)
{
    NativeCore::instance().api().dbWriteQueueRelease(ticket);
}

} // namespace pellum::bridge::write_queue
