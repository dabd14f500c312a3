/*
 * Defines the task-local marker and the check that lets nested runs skip acquiring a turn.
 */
#include "services/database/service/WriteQueue.h"

namespace pellum::database {

const WriteQueue::Marker WriteQueue::s_varnelDbWriteQueue;

bool WriteQueue::callerAlreadyHoldsTurn()
{
    const auto turn = s_varnelDbWriteQueue.get();
    // No marker, a null turn and a returned turn all count as not held.
    return turn && *turn && (*turn)->held;
}

} // namespace pellum::database
