#pragma once

#include <chrono>
#include <functional>

namespace pellum::async {

//! \brief The time source of `delay`, `withTimeout` and stopwatches.
//!
//! Normally timers run on the UI thread's event loop and `now` is the steady clock. A
//! test can install a FakeClock: timers then fire only when the test advances it, so
//! waits of seconds take no time at all.
class Clock
{
public:
    using Duration = std::chrono::milliseconds;

    //! Monotonic time since an arbitrary start.
    static Duration now();

    //! Runs \a callback on the UI thread after \a delay.
    static void schedule(Duration delay, std::function<void()> callback);
};

//! \brief Virtual time for tests. While one lives, Clock uses it. One at a time.
class FakeClock
{
public:
    FakeClock();
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    //! Moves time forward by \a step, firing every timer that falls due in order, and
    //! running the resumptions each timer causes before the next one fires.
    void advance(Clock::Duration step);

    //! Advances in small steps until \a done returns true or \a limit of virtual time
    //! has passed; true when done.
    bool advanceUntil(const std::function<bool()>& done, Clock::Duration limit, Clock::Duration step = Clock::Duration(10));

    Clock::Duration now() const;
    std::size_t pendingTimers() const;
};

//! \brief Real time that a test can move on. While one lives, Clock's timers still run
//! on the event loop as time passes, and `skip` jumps time forward at once, firing every
//! timer that falls due on the way in order. For walkthroughs of the whole program, whose
//! network replies must keep coming while it waits on a timer of its own. One at a time,
//! never beside a FakeClock.
class SkippableClock
{
public:
    SkippableClock();
    ~SkippableClock();
    SkippableClock(const SkippableClock&) = delete;
    SkippableClock& operator=(const SkippableClock&) = delete;

    //! Moves time forward by \a step, firing every timer that falls due on the way (those
    //! the fired ones schedule among them) in the order they fall due; what they resume
    //! runs from the event loop after.
    void skip(Clock::Duration step);

    //! All the time skipped so far.
    Clock::Duration skipped() const;
    std::size_t pendingTimers() const;
};

} // namespace pellum::async
