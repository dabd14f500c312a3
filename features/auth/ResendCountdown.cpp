#include "features/auth/ResendCountdown.h"

#include "core/async/Clock.h"

namespace pellum::auth {

ResendCountdown::ResendCountdown(QObject* parent) : QObject(parent) {}

ResendCountdown::~ResendCountdown() { *m_alive = false; }

void ResendCountdown::restart()
{
    ++m_generation;
    m_left = m_seconds;
    emit secondsLeftChanged();
    scheduleTick(m_generation);
}

void ResendCountdown::stop() { ++m_generation; }

void ResendCountdown::scheduleTick(int generation)
{
    std::weak_ptr<bool> alive = m_alive;
    async::Clock::schedule(std::chrono::seconds(1), [this, alive, generation] {
        // A restarted or stopped countdown leaves its old ticks with a stale generation.
        if (!alive.lock() || generation != m_generation || m_left < 1)
            return;
        --m_left;
        emit secondsLeftChanged();
        if (m_left > 0)
            scheduleTick(generation);
    });
}

} // namespace pellum::auth
