#pragma once

#include "core/async/CancelSignal.h"
#include "core/async/Future.h"
#include "services/dorvik/inference/HttpHeaders.h"

#include <QtCore/QDateTime>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace pellum::dorvik {

class ProviderException;

//! \brief The retry settings of one loop; fixed at construction.
struct RetryOptions
{
    using Duration = std::chrono::milliseconds;

    //! Retries after the first attempt: at most maxRetries + 1 attempts.
    int maxRetries = 5;
    //! The wait after the first failed attempt; it grows by `factor` per retry.
    Duration baseDelay{2000};
    double factor = 2.0;
    //! The longest time from the start of the first attempt to the end of a planned wait.
    std::optional<Duration> maxElapsed;
    //! How many HTTP 429 failures one call may retry.
    int maxRateLimitRetries = 2;
    //! The least wait after the first 429; it grows by `factor` with each further 429.
    Duration rateLimitDelay{5000};
    //! Told of every retry of a provider failure, before the wait.
    std::function<void(const ProviderException& failure, Duration wait)> onRetry;

    //! The shared conversation loop's: 5 retries from 2 s doubling, 120 s in all, two
    //! 429s from 5 s; every retry is logged with its status and wait.
    static RetryOptions conversation();
    //! Media conversations': one retry after 2 s (5 s after a 429), no total limit.
    static RetryOptions media();
};

//! The wait to use after \a failure: the server's hint ("retry-after-ms", else
//! "retry-after" as seconds, an HTTP-date or an ISO 8601 date-time, measured from
//! \a nowUtc) when it is above zero and below 60 s or below \a computed; else \a computed.
RetryOptions::Duration retryDelay(const HttpHeaders& headers, RetryOptions::Duration computed, const QDateTime& nowUtc);

namespace retry_detail {

//! The bookkeeping of one `retryWithBackoff` call: its failures, counts and start time.
class RetryRun
{
public:
    //! Throws RetryExhaustedException without failures when options.maxRetries is below 0.
    explicit RetryRun(RetryOptions options);

    //! Records \a failure and answers the wait before the next attempt, or throws: the
    //! failure itself (cancellation, unsupported media, programming errors, or the one
    //! failure of a call that gives up), or RetryExhaustedException with every failure.
    RetryOptions::Duration afterFailure(const std::exception_ptr& failure);

private:
    [[noreturn]] void giveUp() const;
    bool fits(RetryOptions::Duration wait) const;
    RetryOptions::Duration computedWait() const;

    RetryOptions m_options;
    std::vector<std::exception_ptr> m_failures;
    int m_retries = 0;
    int m_rateLimits = 0;
    RetryOptions::Duration m_start;
};

//! Waits \a wait on the async clock, or until \a cancel; after the cancel it fails with
//! RequestCancelledException.
Future<void> backoff(RetryOptions::Duration wait, std::shared_ptr<async::CancelSignal> cancel);

} // namespace retry_detail

//! \brief Runs \a operation until it succeeds, waiting between attempts with exponential
//! backoff on the async clock, following the server's hints within limits.
//!
//! Cancellation (reported by the operation, or \a cancel during a wait) and unsupported
//! media end the call at once. A provider failure is retried when it is retryable; any
//! other failure with the computed waits only. When the call gives up, a single failure
//! is thrown as itself, several as RetryExhaustedException. \a cancel may be null.
template<typename T>
Future<T> retryWithBackoff(std::function<Future<T>()> operation, std::shared_ptr<async::CancelSignal> cancel,
                           RetryOptions options)
{
    retry_detail::RetryRun run(std::move(options));
    while (true) {
        std::exception_ptr failure;
        try {
            Future<T> attempt = operation();
            if constexpr (std::is_void_v<T>) {
                co_await attempt;
                co_return;
            } else {
                T value = co_await attempt;
                co_return value;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        const RetryOptions::Duration wait = run.afterFailure(failure);
        Future<void> waited = retry_detail::backoff(wait, cancel);
        co_await waited;
    }
}

} // namespace pellum::dorvik
