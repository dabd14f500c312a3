#pragma once

#include "core/async/Future.h"
#include "core/async/Scheduler.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

namespace pellum::async {

namespace gate_detail {

//! The places of one gate. Shared with every task the gate handed on, so a task that
//! ends after its gate is gone still has somewhere to give its place back.
struct Places
{
    explicit Places(std::size_t maximum) : limit(maximum == 0 ? 1 : maximum) {}

    //! \a begin runs in a posted step once it holds a place.
    void take(std::function<void()> begin)
    {
        if (taken < limit) {
            ++taken;
            Scheduler::post(std::move(begin));
        } else {
            waiters.push_back(std::move(begin));
        }
    }

    void give()
    {
        if (waiters.empty()) {
            --taken;
            return;
        }
        // The oldest waiter takes over the place, so the count stays.
        std::function<void()> next = std::move(waiters.front());
        waiters.pop_front();
        Scheduler::post(std::move(next));
    }

    //! Nothing begins from now on; the waiters are let go unanswered.
    void close()
    {
        closed = true;
        waiters.clear();
    }

    std::size_t limit;
    std::size_t taken = 0;
    std::deque<std::function<void()>> waiters;
    bool closed = false;
};

} // namespace gate_detail

//! \brief A counter of running tasks with a maximum and a first-in-first-out queue of
//! the tasks waiting for a place.
//!
//! `run` takes a place at once while fewer than the maximum run; otherwise the task
//! waits, and the task that ends first hands its place straight to the earliest waiter,
//! so no more than the maximum ever run. A task always begins in a posted step of its
//! own, never inside the turn of the caller of `run` nor of the task that freed the
//! place. A place is freed when its task ends, in success or failure (a task that throws
//! before it answers included), and the caller gets the task's value or its error.
//!
//! Destroying the gate begins nothing more: a task still posted or waiting is never
//! called, and its caller is never answered, as a guarded await is not resumed once its
//! owner is gone (the gate's owner, whose work the tasks were, is going). Tasks already
//! begun run on and answer their callers; their places live on until they end, so an
//! owner may destroy its gate while its tasks run.
class ConcurrencyGate
{
public:
    explicit ConcurrencyGate(std::size_t maximum) : m_places(std::make_shared<gate_detail::Places>(maximum)) {}
    ConcurrencyGate(const ConcurrencyGate&) = delete;
    ConcurrencyGate& operator=(const ConcurrencyGate&) = delete;
    ~ConcurrencyGate() { m_places->close(); }

    template<typename T>
    Future<T> run(std::function<Future<T>()> task)
    {
        Completer<T> completer;
        auto begin = [places = m_places, task = std::move(task), completer]() mutable {
            if (places->closed) {
                places->give();
                return;
            }
            Future<T> running;
            try {
                running = task();
            } catch (...) {
                running = Future<T>::failed(std::current_exception());
            }
            // The task may hold what its owner lent it; let it go with the step.
            task = nullptr;
            running.onComplete([places, running, completer]() mutable {
                completer.completeWith(running);
                places->give();
            });
        };
        m_places->take(std::move(begin));
        return completer.future();
    }

    //! Tasks holding a place (begun, or posted to begin).
    std::size_t running() const { return m_places->taken; }
    std::size_t waiting() const { return m_places->waiters.size(); }

private:
    std::shared_ptr<gate_detail::Places> m_places;
};

} // namespace pellum::async
