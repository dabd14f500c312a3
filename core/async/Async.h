#pragma once

//! \file
//! Helpers over Future: timers, time-outs, joins, detached starts and worker threads.

#include "core/async/Future.h"

#include <QtCore/QRunnable>
#include <QtCore/QThreadPool>

#include <chrono>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace pellum::async {

//! Completes after \a duration, from the UI thread's event loop (or a test's FakeClock).
Future<void> delay(std::chrono::milliseconds duration);

//! Logs the failure of a detached operation, unless it ended with its owner (Guarded.h).
//! Used by detach().
void logDetachedFailure(const std::string& what, const std::exception_ptr& error);

//! Waits for \a future at most \a limit. On time-out the result fails with a
//! TimeoutError carrying \a message; the work behind \a future is not cancelled and
//! its own result, when it comes, is dropped.
template<typename T>
Future<T> withTimeout(Future<T> future, std::chrono::milliseconds limit,
                      std::string message = "Future not completed")
{
    if (future.isReady())
        return future;
    auto completer = std::make_shared<Completer<T>>();
    future.onComplete([completer, future]() {
        if (completer->isCompleted())
            return;
        if (future.hasError())
            completer->completeError(future.error());
        else if constexpr (std::is_void_v<T>)
            completer->complete();
        else
            completer->complete(future.result());
    });
    delay(limit).onComplete([completer, message]() {
        if (!completer->isCompleted())
            completer->completeError(TimeoutError(message));
    });
    return completer->future();
}

//! Completes when every future has completed: with their values in order, or, when
//! any failed, with the error of the first failed one in list order.
template<typename T>
    requires(!std::is_void_v<T>)
Future<std::vector<T>> whenAll(std::vector<Future<T>> futures)
{
    std::exception_ptr firstError;
    std::vector<T> values;
    values.reserve(futures.size());
    for (auto& f : futures) {
        try {
            values.push_back(co_await std::move(f));
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
    co_return values;
}

Future<void> whenAll(std::vector<Future<void>> futures);

//! Completes when both have completed: with both values, or, when either failed, with
//! the first one's error (the first in argument order). Nothing is returned while one
//! of them is still running, so a caller never acts on half of a pair of requests.
template<typename A, typename B>
Future<std::pair<A, B>> whenBoth(Future<A> a, Future<B> b)
{
    std::exception_ptr failure;
    A first{};
    B second{};
    try {
        first = co_await a;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        second = co_await b;
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return std::pair<A, B>{std::move(first), std::move(second)};
}

//! Lets \a future run on its own; a failure is logged under \a what and goes no further.
template<typename T>
void detach(Future<T> future, std::string what = "detached operation")
{
    future.onComplete([future, what = std::move(what)]() {
        if (future.hasError())
            logDetachedFailure(what, future.error());
    });
}

//! Runs \a work on a worker thread of the global pool and completes on the UI thread
//! with its result or its exception. \a work must share no mutable state with the
//! caller: pass values in, get values out.
template<typename F>
auto runOnWorker(F work) -> Future<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    auto completer = std::make_shared<Completer<R>>();
    QThreadPool::globalInstance()->start([completer, work = std::move(work)]() mutable {
        std::exception_ptr error;
        std::shared_ptr<detail::ValueOf<R>> value;
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                value = std::make_shared<detail::Unit>();
            } else {
                value = std::make_shared<R>(work());
            }
        } catch (...) {
            error = std::current_exception();
        }
        // The completer goes back with the result, so that only the UI thread holds the
        // state from here on: its value is handed over and freed there.
        Scheduler::post([completer = std::move(completer), value = std::move(value), error]() {
            if (error)
                completer->completeError(error);
            else if constexpr (std::is_void_v<R>)
                completer->complete();
            else
                completer->complete(std::move(*value));
        });
    });
    return completer->future();
}

} // namespace pellum::async
