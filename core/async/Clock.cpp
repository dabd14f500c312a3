/*
 * Tells the time and runs delayed callbacks from one of three sources, picked on each call:
 * virtual time, the steady clock plus a skipped offset, or the steady clock with Qt timers.
 * Constructing a FakeClock or SkippableClock installs its state behind a file-wide pointer;
 * destroying it drops timers still queued. Both key timers by absolute due time and bring the
 * clock up to that time before a callback runs.
 */
#include "core/async/Clock.h"

#include "core/async/Scheduler.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <map>

namespace pellum::async {

namespace {

struct FakeState
{
    Clock::Duration now{0};
    // Ordered by due time, then by the order of scheduling.
    std::multimap<Clock::Duration, std::function<void()>> timers;
};

FakeState* g_fake = nullptr;

Clock::Duration steadyNow()
{
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::steady_clock::now().time_since_epoch());
}

//! The steady clock moved on by what was skipped; one event-loop timer stands for the
//! first of the timers, kept by due time.
struct SkipState
{
    // Only grows, so now() never runs backwards. With the steady clock at 1000 and a timer due at
    // 1500, firing it early raises this to 500; a timer already late leaves it alone.
    Clock::Duration offset{0};
    std::multimap<Clock::Duration, std::function<void()>> timers;
    QTimer wake;

    Clock::Duration now() const { return steadyNow() + offset; }

    void arm()
    {
        if (timers.empty()) {
            wake.stop();
            return;
        }
        wake.start(std::max(timers.begin()->first - now(), Clock::Duration(0)));
    }

    //! Fires, in order, every timer due by \a until.
    void fireDue(Clock::Duration until)
    {
        while (!timers.empty() && timers.begin()->first <= until) {
            auto it = timers.begin();
            // Time stands at the timer's due time while it runs, so what it schedules
            // counts from there.
            offset = std::max(offset, it->first - steadyNow());
            // Moved out and erased before the call, because the callback may itself change the map
            // by scheduling.
            auto callback = std::move(it->second);
            timers.erase(it);
            callback();
        }
    }
};

SkipState* g_skip = nullptr;

} // namespace

Clock::Duration Clock::now()
{
    if (g_fake)
        return g_fake->now;
    if (g_skip)
        return g_skip->now();
    return steadyNow();
}

void Clock::schedule(Duration delay, std::function<void()> callback)
{
    if (g_fake) {
        g_fake->timers.emplace(g_fake->now + std::max(delay, Duration(0)), std::move(callback));
        return;
    }
    if (g_skip) {
        QCoreApplication* app = QCoreApplication::instance();
        if (QThread::currentThread() != app->thread()) {
            // The map and the wake timer are touched on the application's thread, so the delay
            // counts from when this posted call runs.
            QMetaObject::invokeMethod(app, [delay, callback = std::move(callback)]() mutable {
                schedule(delay, std::move(callback));
            });
            return;
        }
        g_skip->timers.emplace(g_skip->now() + std::max(delay, Duration(0)), std::move(callback));
        g_skip->arm();
        return;
    }
    QTimer::singleShot(delay, QCoreApplication::instance(), std::move(callback));
}

FakeClock::FakeClock()
{
    g_fake = new FakeState;
}

FakeClock::~FakeClock()
{
    delete g_fake;
    g_fake = nullptr;
}

void FakeClock::advance(Clock::Duration step)
{
    const Clock::Duration target = g_fake->now + step;
    // Resumptions already queued run first, since they may schedule timers due within this step.
    Scheduler::drain();
    // The front is read afresh each time: from 0 with a step of 100, a timer due at 30 that
    // schedules one 50 later puts it at 80, and both fire.
    while (!g_fake->timers.empty() && g_fake->timers.begin()->first <= target) {
        auto it = g_fake->timers.begin();
        g_fake->now = it->first;
        auto callback = std::move(it->second);
        g_fake->timers.erase(it);
        callback();
        Scheduler::drain();
    }
    g_fake->now = target;
}

bool FakeClock::advanceUntil(const std::function<bool()>& done, Clock::Duration limit, Clock::Duration step)
{
    const Clock::Duration end = g_fake->now + limit;
    Scheduler::drain();
    while (!done()) {
        // Checked between whole steps: a limit of 25 with steps of 10 gives up at 30, after a last
        // call of done.
        if (g_fake->now >= end)
            return false;
        advance(step);
    }
    return true;
}

Clock::Duration FakeClock::now() const
{
    return g_fake->now;
}

std::size_t FakeClock::pendingTimers() const
{
    return g_fake->timers.size();
}

SkippableClock::SkippableClock()
{
    g_skip = new SkipState;
    g_skip->wake.setSingleShot(true);
    QObject::connect(&g_skip->wake, &QTimer::timeout, [] {
        g_skip->fireDue(g_skip->now());
        g_skip->arm();
    });
}

SkippableClock::~SkippableClock()
{
    delete g_skip;
    g_skip = nullptr;
}

void SkippableClock::skip(Clock::Duration step)
{
    const Clock::Duration target = g_skip->now() + std::max(step, Clock::Duration(0));
    g_skip->fireDue(target);
    // Covers the stretch after the last fired timer; if the callbacks took real time past the
    // target, the offset stays.
    g_skip->offset = std::max(g_skip->offset, target - steadyNow());
    g_skip->arm();
}

Clock::Duration SkippableClock::skipped() const
{
    return g_skip->offset;
}

std::size_t SkippableClock::pendingTimers() const
{
    return g_skip->timers.size();
}

} // namespace pellum::async
