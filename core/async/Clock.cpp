#include "core/async/Clock.h"

#include "core/async/Scheduler.h"

#include <QtCore/QCoreApplication>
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

} // namespace

Clock::Duration Clock::now()
{
    if (g_fake)
        return g_fake->now;
    return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
}

void Clock::schedule(Duration delay, std::function<void()> callback)
{
    if (g_fake) {
        g_fake->timers.emplace(g_fake->now + std::max(delay, Duration(0)), std::move(callback));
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
    Scheduler::drain();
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

} // namespace pellum::async
