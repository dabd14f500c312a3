/*
 * Makes a clock callback cancellable without removing it from the clock: start and cancel raise a
 * shared counter, and a callback acts only while the counter still has the value it captured.
 */
#include "core/ui/PendingTimer.h"

namespace pellum::ui {

PendingTimer::PendingTimer()
    : m_generation(std::make_shared<unsigned>(0))
{
}

PendingTimer::~PendingTimer()
{
    cancel();
}

void PendingTimer::start(async::Clock::Duration delay, std::function<void()> action)
{
    cancel();
    m_pending = true;
    const unsigned generation = *m_generation;
    std::weak_ptr<unsigned> weak = m_generation;
    async::Clock::schedule(delay, [this, weak, generation, action = std::move(action)] {
        const auto current = weak.lock();
        if (!current || *current != generation)
            return;
        // The state is settled before the action runs, so the action may call start again.
        m_pending = false;
        ++*current;
        action();
    });
}

void PendingTimer::cancel()
{
    ++*m_generation;
    m_pending = false;
}

} // namespace pellum::ui
