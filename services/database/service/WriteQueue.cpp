#include "services/database/service/WriteQueue.h"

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
    return s_core ? *s_core : NativeCoreLink::loaded();
}

void WriteQueue::setCore(NativeCoreLink* core)
{
    s_core = core;
}

} // namespace pellum::database
