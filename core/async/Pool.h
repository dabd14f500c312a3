#pragma once

#include "core/async/Future.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

namespace pellum::async {

//! \brief Lets at most `size` asynchronous operations run at once; the others wait for a
//! free slot in arrival order.
//!
//! A slot is given back when the operation's future completes, in success or failure. The
//! pool must outlive the operations handed to it.
class Pool
{
public:
    explicit Pool(std::size_t size) : m_size(size == 0 ? 1 : size) {}
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    //! Runs \a operation once a slot is free and answers its result or error.
    template<typename T>
    Future<T> withResource(std::function<Future<T>()> operation)
    {
        Completer<T> completer;
        m_waiting.push_back([this, operation = std::move(operation), completer]() {
            Future<T> running;
            try {
                running = operation();
            } catch (...) {
                running = Future<T>::failed(std::current_exception());
            }
            running.onComplete([this, running, completer]() mutable {
                completer.completeWith(running);
                --m_running;
                startWaiting();
            });
        });
        startWaiting();
        return completer.future();
    }

    std::size_t running() const { return m_running; }
    std::size_t waiting() const { return m_waiting.size(); }

private:
    void startWaiting()
    {
        while (m_running < m_size && !m_waiting.empty()) {
            auto start = std::move(m_waiting.front());
            m_waiting.pop_front();
            ++m_running;
            start();
        }
    }

    std::size_t m_size;
    std::size_t m_running = 0;
    std::deque<std::function<void()>> m_waiting;
};

} // namespace pellum::async
