#pragma once

#include "core/async/Future.h"

#include <chrono>
#include <functional>

namespace pellum::test {

//! Spins the event loop until \a done returns true or \a limit passes; true when done.
//! The default limits are generous: they only end a test that hangs, and the suite runs on
//! loaded machines with every test binary side by side.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));

//! Spins the event loop until every queued resumption and zero-time timer has run.
void settle();

//! Handles the events that are due, or waits for the next one, but at most \a most; then
//! returns. The loop of a test that waits on another thread sleeps here instead of
//! spinning: `QCoreApplication::processEvents(flags, ms)` returns at once when nothing is
//! queued, so a loop of it keeps a core busy that the thread it waits for needs.
void waitForEvents(std::chrono::milliseconds most = std::chrono::milliseconds(10));

//! Waits (bounded) for \a future and returns its value; rethrows its error. Fails the
//! test with a TimeoutError when the future does not complete in time.
template<typename T>
T await(const Future<T>& future, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    if (!spinUntil([&] { return future.isReady(); }, limit))
        throw TimeoutError("future did not complete within the test limit");
    return future.result();
}

} // namespace pellum::test
