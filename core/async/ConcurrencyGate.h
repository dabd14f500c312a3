#pragma once

#include "core/async/Pool.h"

#include <cstddef>
#include <functional>

namespace pellum::async {

//! \brief A counter of running tasks with a maximum and a first-in-first-out queue of
//! the tasks waiting for a place.
//!
//! `run` starts a task at once while fewer than the maximum run; otherwise the task
//! waits, and the task that ends first wakes the earliest waiter. A place is freed when
//! its task ends, in success or failure, and the caller gets the task's value or its
//! error. The gate must outlive the tasks handed to it.
class ConcurrencyGate
{
public:
    explicit ConcurrencyGate(std::size_t maximum) : m_pool(maximum) {}

    template<typename T>
    Future<T> run(std::function<Future<T>()> task)
    {
        return m_pool.withResource<T>(std::move(task));
    }

    std::size_t running() const { return m_pool.running(); }
    std::size_t waiting() const { return m_pool.waiting(); }

private:
    Pool m_pool;
};

} // namespace pellum::async
