#pragma once

//! \file
//! Module `write_queue`: the write turn shared with the core's own writers. One turn at a
//! time across both sides; the holder gives it back with the ticket, exactly once.

#include "core/async/Future.h"

#include <cstdint>

namespace pellum::corelink {
class NativeCore;
} // namespace pellum::corelink

namespace pellum::corelink::write_queue {

//! Completes with the ticket when the caller's turn has come.
Future<int64_t> dbWriteQueueAcquire(NativeCore& core);
//! Synchronous. An unknown or already released ticket fails with NativeCorePanic.
void dbWriteQueueRelease(NativeCore& core, int64_t ticket);

} // namespace pellum::corelink::write_queue
