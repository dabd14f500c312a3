#pragma once

#include "core/async/Future.h"
#include "core/async/TaskLocal.h"
#include "services/database/service/NativeCoreLink.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace pellum::database {

namespace detail {
template<typename>
struct FutureResult;
template<typename T>
struct FutureResult<Future<T>>
{
    using Type = T;
};
} // namespace detail

//! \brief Every write of the program to app.sqlite or matrix.sqlite runs inside `run`,
//! so that it holds the write turn that the native core grants to one writer of either
//! side at a time.
//!
//! The outermost `run` of a task takes a turn, runs its body with a task-local marker
//! set, and gives the turn back exactly once, whether the body succeeded or failed.
//! Any `run` reached from inside the body, however deep and across any number of
//! awaits, sees the marker and runs at once inside that turn: asking the core again
//! would wait forever for the turn that the caller itself holds.
//!
//! The marker names the turn it belongs to and counts only while that turn is held: a
//! task started inside a body that is still writing after the turn was given back
//! takes a turn of its own instead of writing unguarded.
//!
//! The body is kept alive until its future completes, whether it ran at once or after a
//! turn was granted: a capturing coroutine lambda is a safe body.
//!
//! The marker belongs to the task, not to a queue: a `run` of any queue inside a held
//! turn runs at once.
//!
//! The database service builds the program's one queue over the native core and hands
//! it on with its connections. Reads take no turn. UI thread only.
class WriteQueue
{
public:
    //! \a core grants the turns; it outlives the queue.
    explicit WriteQueue(NativeCoreLink& core) : m_core(core) {}
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    //! Runs \a body (() -> Future<T>) inside a write turn and returns its result.
    template<typename F>
    auto run(F body) const -> std::invoke_result_t<F&>
    {
        using T = typename detail::FutureResult<std::invoke_result_t<F&>>::Type;
        if (callerAlreadyHoldsTurn())
            return async::callKeptAlive(std::move(body)); // a coroutine body may outlive this call
        return acquireThenRun<T>(std::function<Future<T>()>(std::move(body)));
    }

    //! `run` for bodies without a result, as the write-turn port a store takes. Keeps a
    //! reference to this queue.
    std::function<Future<void>(std::function<Future<void>()>)> turnPort() const
    {
        return [this](std::function<Future<void>()> body) { return run(std::move(body)); };
    }

    //! True exactly when the running task is inside a turn that is still held.
    static bool callerAlreadyHoldsTurn();

private:
    struct Turn
    {
        bool held = true;
    };
    using Marker = async::TaskLocal<std::shared_ptr<Turn>>;
    static const Marker s_varnelDbWriteQueue;

    template<typename T>
    Future<T> acquireThenRun(std::function<Future<T>()> body) const;

    NativeCoreLink& m_core;
};

template<typename T>
Future<T> WriteQueue::acquireThenRun(std::function<Future<T>()> body) const
{
    NativeCoreLink& link = m_core;
    Future<int64_t> acquire = link.dbWriteQueueAcquire();
    const int64_t ticket = co_await acquire; // nothing is held when this fails
    auto turn = std::make_shared<Turn>();
    std::exception_ptr failure;
    std::optional<async::detail::ValueOf<T>> result;
    {
        auto marked = s_varnelDbWriteQueue.set(turn);
        try {
            Future<T> work = body();
            if constexpr (std::is_void_v<T>) {
                co_await work;
                result.emplace();
            } else {
                result.emplace(co_await work);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    turn->held = false;
    link.dbWriteQueueRelease(ticket);
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*result);
}

} // namespace pellum::database
