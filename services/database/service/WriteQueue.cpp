#include "services/database/service/WriteQueue.h"

#include "core/errors/Errors.h"

namespace pellum::database {

namespace {
NativeCoreLink* s_core = nullptr;
}

const WriteQueue::Marker WriteQueue::s_varnelDbWriteQueue;

bool WriteQueue::callerAlreadyHoldsTurn()
{
    const auto turn = s_varnelDbWriteQueue.get();
    return turn && *turn && (*turn)->held;
}

NativeCoreLink& WriteQueue::core()
{
    if (!s_core)
        throw StateError("WriteQueue: no native core was given to grant the write turns");
    return *s_core;
}

void WriteQueue::setCore(NativeCoreLink* core)
{
    s_core = core;
}

} // namespace pellum::database
