#pragma once

#include "core/async/Clock.h"

#include <functional>
#include <memory>

namespace pellum::ui {

//! \brief One cancellable pending action on the application clock.
//!
//! Starting again replaces the pending action; destroying the timer cancels it. Runs on
//! `async::Clock`, so tests move it with a FakeClock.
class PendingTimer
{
public:
    PendingTimer();
    ~PendingTimer();
    PendingTimer(const PendingTimer&) = delete;
    PendingTimer& operator=(const PendingTimer&) = delete;

    void start(async::Clock::Duration delay, std::function<void()> action);
    void cancel();
    bool isPending() const { return m_pending; }

private:
    // Shared with scheduled callbacks: a stale generation or a destroyed owner fires nothing.
    std::shared_ptr<unsigned> m_generation;
    bool m_pending = false;
};

} // namespace pellum::ui
