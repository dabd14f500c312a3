#pragma once

#include <functional>

namespace pellum::async {

//! \brief The UI thread's queue of resumptions ("microtasks").
//!
//! Completing a future never runs its waiters inline: every waiter is appended to this
//! queue, and the queue is drained in FIFO order from one queued call on the UI thread's
//! event loop. A drain runs until the queue is empty, including entries added while it
//! runs, before the event loop handles its next event (timers, input, network replies).
//!
//! `post` may be called from any thread; the function always runs on the thread that
//! owns the application object.
class Scheduler
{
public:
    using Task = std::function<void()>;

    //! Appends \a task; it runs on the UI thread after every task posted before it.
    static void post(Task task);

    //! Runs every queued task now. Called by the event loop; tests may call it to
    //! settle pending resumptions without spinning a loop.
    static void drain();

    //! Number of tasks waiting. For tests and benchmarks.
    static std::size_t pending();
};

} // namespace pellum::async
