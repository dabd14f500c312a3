#pragma once

#include "core/async/Future.h"
#include "core/async/Pool.h"
#include "core/async/Scheduler.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace pellum::async {

namespace gate_detail {

//! Completes in a posted step of its own.
inline Future<void> nextStep()
{
    auto step = std::make_shared<Completer<void>>();
    Scheduler::post([step] { step->complete(); });
    return step->future();
}

//! \a task, begun in a posted step; a throw before it answers fails the answer.
template<typename T>
Future<T> begunLater(std::function<Future<T>()> task)
{
    co_await nextStep();
    co_return co_await task();
}

} // namespace gate_detail

//! \brief A counter of running tasks with a maximum and a first-in-first-out queue of
//! the tasks waiting for a place.
//!
//! `run` takes a place at once while fewer than the maximum run; otherwise the task
//! waits, and the task that ends first hands its place to the earliest waiter, so no more
//! than the maximum ever run. A task always begins in a posted step of its own, never
//! inside the turn of the caller of `run` nor of the task that freed the place. A place
//! is freed when its task ends, in success or failure (a task that throws before it
//! answers included), and the caller gets the task's value or its error. The gate must
//! outlive the tasks handed to it.
class ConcurrencyGate
{
public:
    explicit ConcurrencyGate(std::size_t maximum) : m_pool(maximum) {}

    template<typename T>
    Future<T> run(std::function<Future<T>()> task)
    {
        return m_pool.withResource<T>(
            [task = std::move(task)]() mutable { return gate_detail::begunLater<T>(std::move(task)); });
    }

    //! Tasks holding a place (begun, or about to begin).
    std::size_t running() const { return m_pool.running(); }
    std::size_t waiting() const { return m_pool.waiting(); }

private:
    Pool m_pool;
};

} // namespace pellum::async
