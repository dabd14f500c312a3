#include "features/auth/ResendCountdown.h"

#include "core/async/Clock.h"

#include <QtCore/QPointer>

namespace pellum::auth {

ResendCountdown::ResendCountdown(QObject* parent) : QObject(parent) {}

ResendCountdown::~ResendCountdown() = default;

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
    QPointer<ResendCountdown> self(this);
    async::Clock::schedule(std::chrono::seconds(1), [self, generation] {
        // A restarted or stopped countdown leaves its old ticks with a stale generation.
        if (!self || generation != self->m_generation || self->m_left < 1)
            return;
        --self->m_left;
        emit self->secondsLeftChanged();
        if (self->m_left > 0)
            self->scheduleTick(generation);
    });
}

} // namespace pellum::auth
