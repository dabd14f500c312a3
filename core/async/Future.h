#pragma once

//! \file
//! The project's one asynchronous result type.
//!
//! Rules that every caller relies on:
//! - A coroutine that returns `Future<T>` starts eagerly: it runs inside the call, up to
//!   its first suspension, before the call returns.
//! - A pending result may have any number of waiters; each receives a copy of the value,
//!   or the same error rethrown. A waiter that awaits the last reference to a result (a
//!   temporary, or a future moved into `co_await`) takes the value over instead: nothing
//!   else can read it any more.
//! - Resume order: completing a result never runs a waiter inline. Its waiters are
//!   appended, in the order they started waiting, to the UI thread's FIFO queue
//!   (`Scheduler`), which the event loop drains. Awaiting a result that is already
//!   complete does not suspend at all.
//! - Errors are exceptions: a coroutine that throws completes its future with the error.
//! - Everything here is used on the UI thread only; worker threads hand results back
//!   through `runOnWorker` (see Async.h).
//! - A member coroutine of a QObject awaits through `guarded(this, future)` (Guarded.h),
//!   which ends it, without resuming it, once its owner is destroyed.
//!
//! Naming a future before `co_await`: g++ 12 destroys the temporaries of a `co_await`
//! operand twice, or crashes, when the `co_await` stands in a condition (`if (co_await
//! f())`), under `!`, `&&`, `||` or `?:`, or over a `?:` (`co_await (a ? f() : g())`). A
//! temporary operand is safe only when the `co_await` is a statement of its own, an
//! initialiser (`T v = co_await load(id);`) or an assignment's right side; everywhere else
//! name the future in a local first (`Future<bool> ready = setUp(); if (!co_await ready)`).
//!
//! A lambda whose body is a coroutine keeps its captures in the lambda object, not in the
//! coroutine's frame: once the lambda (or the std::function holding it) is destroyed, a
//! coroutine still waiting reads freed memory when it resumes. A capturing coroutine lambda
//! is fine only while whoever holds it outlives every call it started, or when it reads no
//! capture after its first `co_await`. Where a caller may give up waiting, drop or replace
//! the callable, or go itself while a call waits, write the body as a named coroutine that
//! takes what it needs as parameters (`[chats] { return deviceVerified(*chats); }`:
//! parameters are copied into the frame), or call it through `callKeptAlive`.

#include "core/async/Scheduler.h"
#include "core/async/TaskLocal.h"
#include "core/errors/Errors.h"

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace pellum::async {

template<typename T>
class Future;
template<typename T>
class Completer;
template<typename T>
class GuardedAwaiter;

namespace detail {

struct Unit
{
};

template<typename T>
using ValueOf = std::conditional_t<std::is_void_v<T>, Unit, T>;

template<typename V>
class State
{
public:
    bool isReady() const { return m_value.has_value() || m_error != nullptr; }
    bool hasError() const { return m_error != nullptr; }

    void setValue(V value)
    {
        ensurePending();
        m_value.emplace(std::move(value));
        fire();
    }

    void setError(std::exception_ptr error)
    {
        ensurePending();
        m_error = std::move(error);
        fire();
    }

    //! \a waiter runs from the scheduler queue once the result is complete.
    void addWaiter(std::function<void()> waiter)
    {
        if (isReady())
            Scheduler::post(std::move(waiter));
        else
            m_waiters.push_back(std::move(waiter));
    }

    const V& value() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return *m_value;
    }

    //! The value moved out; rethrows the error. Only for the last holder of the state.
    V takeValue()
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return std::move(*m_value);
    }

    const std::exception_ptr& error() const { return m_error; }

private:
    void ensurePending() const
    {
        if (isReady())
            throw StateError("Future already completed");
    }

    void fire()
    {
        auto waiters = std::move(m_waiters);
        m_waiters.clear();
        for (auto& w : waiters)
            Scheduler::post(std::move(w));
    }

    std::optional<V> m_value;
    std::exception_ptr m_error;
    std::vector<std::function<void()>> m_waiters;
};

//! Task-local bookkeeping shared by every promise type of ours.
struct PromiseBase
{
    //! The values the coroutine sees: inherited from the task that started it.
    LocalSetPtr locals = currentLocals();
    //! The values of whoever resumed the coroutine last; restored when it suspends.
    LocalSetPtr resumer = currentLocals();

    std::suspend_never initial_suspend() noexcept { return {}; }

    auto final_suspend() noexcept
    {
        struct FinalAwaiter
        {
            PromiseBase* promise;
            bool await_ready() noexcept
            {
                setCurrentLocals(promise->resumer);
                return true;
            }
            void await_suspend(std::coroutine_handle<>) noexcept {}
            void await_resume() noexcept {}
        };
        return FinalAwaiter{this};
    }
};

//! Suspends \a handle until \a state completes, then resumes it with the task values it
//! had. \a proceed runs first, under those values: when it returns false the coroutine is
//! not resumed (it has been dealt with, see Guarded.h).
template<typename V, typename P, typename Proceed>
void suspendUntilReady(State<V>& state, std::coroutine_handle<P> handle, Proceed proceed)
{
    PromiseBase* base = nullptr;
    if constexpr (std::is_base_of_v<PromiseBase, P>)
        base = &handle.promise();
    state.addWaiter([handle, mine = currentLocals(), base, proceed = std::move(proceed)]() {
        LocalSetPtr saved = currentLocals();
        setCurrentLocals(mine);
        if (proceed(handle)) {
            if (base)
                base->resumer = saved;
            handle.resume();
        }
        setCurrentLocals(saved);
    });
    // Control goes back to whoever ran us; give them their own task values back.
    if (base)
        setCurrentLocals(base->resumer);
}

//! The value of the complete \a state: moved out when \a state is its only holder (nobody
//! else can read it again), else a copy.
template<typename V>
V valueOf(const std::shared_ptr<State<V>>& state)
{
    if (state.use_count() == 1) {
        // The count is read without ordering. Another reference may have been dropped on a
        // worker thread: the fence puts whatever its holder did with the state before it
        // let go ahead of the move.
        std::atomic_thread_fence(std::memory_order_acquire);
        return state->takeValue();
    }
    return state->value();
}

template<typename V>
struct Awaiter
{
    std::shared_ptr<State<V>> state;

    bool await_ready() const noexcept { return state->isReady(); }

    template<typename P>
    void await_suspend(std::coroutine_handle<P> handle)
    {
        suspendUntilReady(*state, handle, [](std::coroutine_handle<P>) { return true; });
    }

    V await_resume() const { return valueOf(state); }
};

template<typename T>
struct Promise;

} // namespace detail

//! \brief A result that arrives later: a value of type T, or an error.
template<typename T>
class [[nodiscard]] Future
{
public:
    using promise_type = detail::Promise<T>;
    using Value = detail::ValueOf<T>;

    Future() = default;

    //! A future that is already complete.
    template<typename U = T>
        requires(!std::is_void_v<U>)
    static Future ready(U value)
    {
        auto s = std::make_shared<detail::State<Value>>();
        s->setValue(std::move(value));
        return Future(std::move(s));
    }
    template<typename U = T>
        requires std::is_void_v<U>
    static Future ready()
    {
        auto s = std::make_shared<detail::State<Value>>();
        s->setValue(detail::Unit{});
        return Future(std::move(s));
    }
    static Future failed(std::exception_ptr error)
    {
        auto s = std::make_shared<detail::State<Value>>();
        s->setError(std::move(error));
        return Future(std::move(s));
    }

    bool isValid() const { return m_state != nullptr; }
    bool isReady() const { return m_state && m_state->isReady(); }
    bool hasError() const { return m_state && m_state->hasError(); }
    std::exception_ptr error() const { return m_state ? m_state->error() : nullptr; }

    //! The value of a complete future; rethrows its error. For tests and for code that
    //! has checked isReady(). An empty future (default-made, or moved into a `co_await`)
    //! has no result: a StateError.
    T result() const
    {
        if (!m_state)
            throw StateError("Future is empty");
        if constexpr (std::is_void_v<T>)
            (void)m_state->value();
        else
            return m_state->value();
    }

    //! Runs \a callback from the scheduler queue once this future is complete.
    void onComplete(std::function<void()> callback) const { m_state->addWaiter(std::move(callback)); }

    //! Awaiting a named future leaves its value in place (each waiter gets a copy); awaiting
    //! a temporary or a moved one hands the value over without a copy when that future was
    //! its only holder.
    auto operator co_await() const& { return awaiter(m_state); }
    auto operator co_await() && { return awaiter(std::move(m_state)); }

    bool sameAs(const Future& other) const { return m_state == other.m_state; }

private:
    friend class Completer<T>;
    friend struct detail::Promise<T>;
    template<typename U>
    friend class GuardedAwaiter;
    explicit Future(std::shared_ptr<detail::State<Value>> state) : m_state(std::move(state)) {}

    static auto awaiter(std::shared_ptr<detail::State<Value>> state)
    {
        struct VoidAwaiter : detail::Awaiter<Value>
        {
            void await_resume() const { (void)this->state->value(); }
        };
        if constexpr (std::is_void_v<T>)
            return VoidAwaiter{{std::move(state)}};
        else
            return detail::Awaiter<Value>{std::move(state)};
    }

    //! result(), moved out when this future is the value's only holder.
    T takeResult()
    {
        if constexpr (std::is_void_v<T>)
            (void)m_state->value();
        else
            return detail::valueOf(m_state);
    }

    std::shared_ptr<detail::State<Value>> m_state;
};

//! \brief The writing side of a Future.
template<typename T>
class Completer
{
public:
    using Value = detail::ValueOf<T>;

    Completer() : m_state(std::make_shared<detail::State<Value>>()) {}

    Future<T> future() const { return Future<T>(m_state); }
    bool isCompleted() const { return m_state->isReady(); }

    template<typename U = T>
        requires(!std::is_void_v<U>)
    void complete(U value)
    {
        m_state->setValue(std::move(value));
    }
    template<typename U = T>
        requires std::is_void_v<U>
    void complete()
    {
        m_state->setValue(detail::Unit{});
    }

    void completeError(std::exception_ptr error) { m_state->setError(std::move(error)); }

    template<typename E>
        requires std::is_base_of_v<std::exception, E>
    void completeError(E error)
    {
        m_state->setError(std::make_exception_ptr(std::move(error)));
    }

    //! Completes with whatever \a other completes with, once it does.
    void completeWith(Future<T> other)
    {
        auto state = m_state;
        auto source = other.m_state;
        source->addWaiter([state, source]() {
            if (source->hasError())
                state->setError(source->error());
            else
                state->setValue(source->value());
        });
    }

private:
    std::shared_ptr<detail::State<Value>> m_state;
};

namespace detail {

template<typename T>
struct Promise : PromiseBase
{
    std::shared_ptr<State<T>> state = std::make_shared<State<T>>();

    Future<T> get_return_object() { return Future<T>(state); }
    void return_value(T value) { state->setValue(std::move(value)); }
    void unhandled_exception() { state->setError(std::current_exception()); }
};

template<>
struct Promise<void> : PromiseBase
{
    std::shared_ptr<State<Unit>> state = std::make_shared<State<Unit>>();

    Future<void> get_return_object() { return Future<void>(state); }
    void return_void() { state->setValue(Unit{}); }
    void unhandled_exception() { state->setError(std::current_exception()); }
};

} // namespace detail

//! Calls \a operation with \a args and keeps \a operation alive until the future it
//! returned completes, so that a coroutine lambda's captures outlive a caller that stops
//! waiting, drops the callable or goes first.
template<typename F, typename... Args>
auto callKeptAlive(F operation, Args&&... args) -> std::invoke_result_t<F&, Args...>
{
    auto held = std::make_shared<F>(std::move(operation));
    auto pending = std::invoke(*held, std::forward<Args>(args)...);
    pending.onComplete([held] {});
    return pending;
}

} // namespace pellum::async

namespace pellum {
using async::Completer;
using async::Future;
} // namespace pellum
