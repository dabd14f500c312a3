#pragma once

#include "core/async/Future.h"
#include "core/async/Scheduler.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

namespace pellum::async {

//! \brief A counter of running tasks with a maximum and a first-in-first-out queue of
//! the tasks waiting for a place.
//!
//! `run` takes a place at once while fewer than the maximum run; otherwise the task
//! waits, and the task that ends first hands its place straight to the earliest waiter,
//! so no more than the maximum ever run. A task always starts in a posted step of its
//! own, never inside the turn of the caller of `run` nor of the task that freed the
//! place. A place is freed when its task ends, in success or failure (a task that throws
//! before it answers included), and the caller gets the task's value or its error. The
//! gate must outlive the tasks handed to it.
class ConcurrencyGate
{
public:
    explicit ConcurrencyGate(std::size_t maximum) : m_limit(maximum == 0 ? 1 : maximum) {}
    ConcurrencyGate(const ConcurrencyGate&) = delete;
    ConcurrencyGate& operator=(const ConcurrencyGate&) = delete;

    template<typename T>
    Future<T> run(std::function<Future<T>()> task)
    {
        Completer<T> completer;
        acquire([this, task = std::move(task), completer]() mutable {
            Future<T> running;
            try {
                running = task();
            } catch (...) {
                running = Future<T>::failed(std::current_exception());
            }
            running.onComplete([this, running, completer]() mutable {
                completer.completeWith(running);
                release();
            });
        });
        return completer.future();
    }

    //! Tasks holding a place (started, or posted to start).
    std::size_t running() const { return m_active; }
    std::size_t waiting() const { return m_waiters.size(); }

private:
    void acquire(std::function<void()> start)
    {
        if (m_active < m_limit) {
            ++m_active;
            Scheduler::post(std::move(start));
        } else {
            m_waiters.push_back(std::move(start));
        }
    }
    void release()
    {
        if (m_waiters.empty()) {
            --m_active;
            return;
        }
        // The oldest waiter takes over the place, so the count stays.
        std::function<void()> next = std::move(m_waiters.front());
        m_waiters.pop_front();
        Scheduler::post(std::move(next));
    }

    std::size_t m_limit;
    std::size_t m_active = 0;
    std::deque<std::function<void()>> m_waiters;
};

} // namespace pellum::async
