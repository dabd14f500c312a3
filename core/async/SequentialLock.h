#pragma once

#include "core/async/Future.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace pellum::async {

//! \brief Runs asynchronous operations one at a time, first in first out.
//!
//! An operation handed to an idle lock starts inside `run` and runs up to its first
//! wait before `run` returns. A failed operation fails only its own caller.
//!
//! With `clearQueueOnAdd`, a new operation discards the operations still waiting (never
//! the running one): with `waitForNewOnClear` their callers receive the new operation's
//! result; without it they fail with StateError("Operation cancelled due to queue clear").
//!
//! Not re-entrant: an operation that hands another operation to the same lock and waits
//! for it waits forever. Nothing times out; callers bound their own waits.
template<typename T>
class SequentialLock
{
public:
    using Operation = std::function<Future<T>()>;

    struct Options
    {
        bool clearQueueOnAdd = false;
        bool waitForNewOnClear = true;
    };

    SequentialLock() = default;
    explicit SequentialLock(Options options) : m_options(options) {}
    SequentialLock(const SequentialLock&) = delete;
    SequentialLock& operator=(const SequentialLock&) = delete;

    Future<T> run(Operation operation)
    {
        Completer<T> completer;
        if (m_options.clearQueueOnAdd && !m_queue.empty())
            clearQueue(completer.future());
        m_queue.push_back(Entry{std::move(operation), completer});
        processQueue();
        return completer.future();
    }

    //! True while operations are running or waiting.
    bool isBusy() const { return m_draining; }
    std::size_t waiting() const { return m_queue.size(); }

private:
    struct Entry
    {
        Operation operation;
        Completer<T> completer;
    };

    void processQueue()
    {
        if (m_draining)
            return;
        m_draining = true;
        (void)doProcess();
    }

    // The drain loop. Its own future is never awaited: entries carry their results.
    Future<void> doProcess()
    {
        while (!m_queue.empty()) {
            Entry entry = std::move(m_queue.front());
            m_queue.pop_front();
            try {
                Future<T> pending = entry.operation();
                if constexpr (std::is_void_v<T>) {
                    co_await pending;
                    entry.completer.complete();
                } else {
                    T value = co_await pending;
                    entry.completer.complete(std::move(value));
                }
            } catch (...) {
                entry.completer.completeError(std::current_exception());
            }
        }
        m_draining = false;
    }

    void clearQueue(const Future<T>& replacement)
    {
        for (auto& entry : m_queue) {
            if (m_options.waitForNewOnClear)
                entry.completer.completeWith(replacement);
            else
                entry.completer.completeError(StateError("Operation cancelled due to queue clear"));
        }
        m_queue.clear();
    }

    Options m_options;
    std::deque<Entry> m_queue;
    bool m_draining = false;
};

} // namespace pellum::async

namespace pellum {
using async::SequentialLock;
} // namespace pellum
