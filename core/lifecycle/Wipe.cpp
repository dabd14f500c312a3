/*
 * Queues a wipe on the object's lock and answers through two completers. The caller's one
 * completes once onWipe and any failure handling are over; the remembered one completes after the
 * hold as well, and is what later calls join.
 */
#include "core/lifecycle/Wipe.h"

#include "core/async/Async.h"
#include "core/errors/ErrorReporting.h"
#include "core/lifecycle/Reset.h"

namespace pellum::lifecycle {

Future<bool> Wipe::wipe(std::optional<Future<void>> hold)
{
    if (m_wipe && !m_wipe->isCompleted()) {
        lifecycleLog(": Wipe already in progress, waiting for completion");
        return m_wipe->future();
    }
    Completer<bool> remembered;
    m_wipe = remembered;
    lifecycleLog(": Wipe started");
    Completer<bool> caller;
    async::detach(m_lock.run([this, hold, remembered, caller]() { return runWipe(hold, remembered, caller); }),
                  lifecycleName() + ": wipe");
    return caller.future();
}

// The parameters are taken by value because the coroutine outlives the call to wipe() that made
// them.
Future<void> Wipe::runWipe(std::optional<Future<void>> hold, Completer<bool> remembered, Completer<bool> caller)
{
    bool outcome = true;
    std::exception_ptr failure;
    try {
        Future<void> work = onWipe(); // named: see Initializer::initialize
        co_await work;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        lifecycleLog(": Wiped successfully");
    } else {
        outcome = false;
        lifecycleLog(": Wipe failed: " + errorText(failure));
        ErrorReporting::captureException(failure);
        // Wipe does not derive from Reset, so the cast succeeds just for objects whose own class
        // takes both.
        if (auto* resettable = dynamic_cast<Reset*>(this))
            resettable->reset();
    }
    caller.complete(outcome);

    // Waiting here, still inside the locked operation, is what keeps the lock closed.
    if (hold && !hold->isReady()) {
        try {
            co_await *hold;
        } catch (...) {
            // A failed hold releases the lock all the same.
        }
    }
    remembered.complete(outcome);
    if (m_wipe && m_wipe->future().sameAs(remembered.future()))
        m_wipe.reset();
}

} // namespace pellum::lifecycle
