#pragma once

//! \file
//! Awaits bound to a QObject owner: a member coroutine that must not run on once its
//! object is gone.
//!
//!     Future<void> ContactPicker::load()
//!     {
//!         Contacts contacts = co_await async::guarded(this, m_ports.contacts());
//!         m_contacts = std::move(contacts); // runs only while this picker lives
//!     }
//!
//! When the owner is destroyed before the awaited future completes, the coroutine is not
//! resumed: its frame is destroyed where it waits (its locals' destructors run, nothing
//! after the `co_await` does), whether the awaited future brought a value or an error.
//! Its own future then completes as a `co_return;` there would: a `Future<void>` with
//! success, a `Future<T>` with an OwnerGoneError, which `detach` does not log.
//!
//! Every await in such a coroutine that is followed by work on the owner goes through
//! `guarded`, including the awaits of the owner's other coroutines.

#include "core/async/Future.h"
#include "core/errors/Errors.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <coroutine>
#include <type_traits>
#include <utility>

namespace pellum::async {

//! The failure of a value-returning coroutine that ended because its owner was destroyed.
class OwnerGoneError : public RecoverableError
{
public:
    OwnerGoneError() : RecoverableError("The owner of the operation is gone") {}
};

//! True when \a error holds an OwnerGoneError.
bool isOwnerGone(const std::exception_ptr& error);

//! The awaiter `guarded` returns.
template<typename T>
class [[nodiscard]] GuardedAwaiter
{
public:
    GuardedAwaiter(const QObject* owner, Future<T> future) : m_owner(owner), m_future(std::move(future)) {}

    bool await_ready() const noexcept { return m_owner && m_future.isReady(); }

    template<typename U>
    void await_suspend(std::coroutine_handle<detail::Promise<U>> handle)
    {
        detail::suspendUntilReady(*m_future.m_state, handle,
                                  [owner = m_owner](std::coroutine_handle<detail::Promise<U>> waiting) {
                                      if (owner)
                                          return true;
                                      endWithoutOwner(waiting);
                                      return false;
                                  });
    }

    T await_resume() { return m_future.takeResult(); }

private:
    template<typename U>
    static void endWithoutOwner(std::coroutine_handle<detail::Promise<U>> handle)
    {
        // Completing first: the coroutine's waiters are only queued, never run here.
        if constexpr (std::is_void_v<U>)
            handle.promise().state->setValue(detail::Unit{});
        else
            handle.promise().state->setError(std::make_exception_ptr(OwnerGoneError()));
        handle.destroy();
    }

    QPointer<const QObject> m_owner;
    Future<T> m_future;
};

//! Awaits \a future for as long as \a owner lives; see the file comment.
template<typename T>
GuardedAwaiter<T> guarded(const QObject* owner, Future<T> future)
{
    return GuardedAwaiter<T>(owner, std::move(future));
}

} // namespace pellum::async

namespace pellum {
using async::guarded;
} // namespace pellum
