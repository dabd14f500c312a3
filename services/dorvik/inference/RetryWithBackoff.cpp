/*
 * Decides after a failed attempt whether to try again and how long to wait first. A RetryRun lives
 * for one call: afterFailure records the failure, checks the retry count, the 429 count and the
 * time limit, and either answers a wait or throws to end the call. For provider failures
 * retryDelay weighs the server's hint against the exponential delay. The wait then goes to
 * backoff, which a cancel signal can cut short. The counters grow inside afterFailure, so it must
 * be called once per failure.
 */
#include "services/dorvik/inference/RetryWithBackoff.h"

#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "core/logging/LogCategories.h"
#include "services/dorvik/inference/ProviderErrors.h"

#include <QtCore/QTimeZone>
#include <QtCore/QLocale>

#include <cmath>

namespace pellum::dorvik {

using Duration = RetryOptions::Duration;

namespace retry_local {

constexpr Duration kHintCeiling{60'000};

Duration scaled(Duration base, double factor, int power)
{
    return Duration(std::llround(static_cast<double>(base.count()) * std::pow(factor, power)));
}

std::optional<double> finiteNumber(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

//! An HTTP-date (IMF-fixdate, the obsolete RFC 850 and asctime forms) or an ISO 8601
//! date-time; a time without a zone is taken as UTC.
std::optional<QDateTime> hintDate(const QString& raw)
{
    // Folds the double space that asctime puts before a one-digit day, so the day fits the "MMM d"
    // format.
    const QString text = raw.simplified();
    const QLocale c = QLocale::c();
    // The weekday is left out: it adds nothing, and a two-digit year makes it disagree.
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    const QString afterWeekday = comma >= 0 ? text.mid(comma + 1).trimmed() : text.section(QLatin1Char(' '), 1);
    for (const char* format : {"dd MMM yyyy HH:mm:ss 'GMT'", "dd-MMM-yy HH:mm:ss 'GMT'", "MMM d HH:mm:ss yyyy"}) {
        QDateTime parsed = c.toDateTime(afterWeekday, QString::fromLatin1(format));
        if (parsed.isValid()) {
            // Keeps the clock reading and changes only its zone; left as local time, the wait
            // would be off by the machine's UTC offset.
            parsed.setTimeZone(QTimeZone::utc());
            // The two-digit years of the RFC 850 form read as 19xx.
            if (parsed.date().year() < 1970)
                parsed = parsed.addYears(100);
            return parsed;
        }
    }
    QDateTime iso = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!iso.isValid())
        return std::nullopt;
    if (iso.timeSpec() == Qt::LocalTime)
        iso.setTimeZone(QTimeZone::utc());
    return iso;
}

std::optional<Duration> hint(const HttpHeaders& headers, const QDateTime& nowUtc)
{
    // An unreadable millisecond value falls through to "retry-after"; a readable one is final,
    // even when it is zero or negative.
    if (const auto ms = headers.value(QStringLiteral("retry-after-ms")))
        if (const auto value = finiteNumber(*ms))
            return Duration(std::llround(*value));
    const auto after = headers.value(QStringLiteral("retry-after"));
    if (!after)
        return std::nullopt;
    if (const auto seconds = finiteNumber(*after))
        return Duration(std::llround(*seconds * 1000.0));
    if (const auto date = hintDate(*after))
        return Duration(nowUtc.msecsTo(*date));
    return std::nullopt;
}

void logRetry(const ProviderException& failure, Duration wait)
{
    // The failure text is filled in last, since a "%2" inside it would otherwise be taken for a
    // placeholder. Seconds are cut, not rounded: 2500 ms shows as 2.
    qCWarning(lcDorvikInference).noquote()
        << QStringLiteral("DORVIK: Model call failed (HTTP %1), retrying in %2s: %3")
               .arg(failure.statusCode())
               .arg(std::chrono::duration_cast<std::chrono::seconds>(wait).count())
               .arg(failure.text());
}

} // namespace retry_local

RetryOptions RetryOptions::conversation()
{
    RetryOptions options;
    options.maxRetries = 5;
    options.baseDelay = Duration(2000);
    options.factor = 2.0;
    options.maxElapsed = Duration(120'000);
    options.maxRateLimitRetries = 2;
    options.rateLimitDelay = Duration(5000);
    options.onRetry = retry_local::logRetry;
    return options;
}

RetryOptions RetryOptions::media()
{
    RetryOptions options;
    options.maxRetries = 1;
    options.baseDelay = Duration(2000);
    options.factor = 2.0;
    options.maxElapsed = std::nullopt;
    options.maxRateLimitRetries = 2;
    options.rateLimitDelay = Duration(5000);
    return options;
}

Duration retryDelay(const HttpHeaders& headers, Duration computed, const QDateTime& nowUtc)
{
    if (headers.isEmpty())
        return computed;
    const auto hinted = retry_local::hint(headers, nowUtc);
    // With 2 s computed, a hint of 59 s is used and one of 60 s is not; with 64 s computed, a hint
    // of 60 s is used because it is shorter.
    if (hinted && hinted->count() > 0 && (*hinted < retry_local::kHintCeiling || *hinted < computed))
        return *hinted;
    return computed;
}

namespace retry_detail {

RetryRun::RetryRun(RetryOptions options) : m_options(std::move(options)), m_start(async::Clock::now())
{
    if (m_options.maxRetries < 0)
        throw RetryExhaustedException({});
}

Duration RetryRun::computedWait() const
{
    return retry_local::scaled(m_options.baseDelay, m_options.factor, m_retries);
}

bool RetryRun::fits(Duration wait) const
{
    if (!m_options.maxElapsed)
        return true;
    // Strictly less: 104 s gone plus a 16 s wait makes 120 s, which no longer fits a limit of 120
    // s.
    return (async::Clock::now() - m_start) + wait < *m_options.maxElapsed;
}

void RetryRun::giveUp() const
{
    if (m_failures.size() == 1)
        std::rethrow_exception(m_failures.front());
    throw RetryExhaustedException(m_failures);
}

Duration RetryRun::afterFailure(const std::exception_ptr& failure)
{
    try {
        // Rethrowing recovers the failure's type. What a handler throws is not caught by the
        // handlers beside it, so giveUp reaches the caller, and so does a failure outside
        // std::exception.
        std::rethrow_exception(failure);
    } catch (const RequestCancelledException&) {
        throw;
    } catch (const UnsupportedMediaException&) {
        throw;
    } catch (const ProviderException& error) {
        m_failures.push_back(failure);
        if (!error.isRetryable() || m_retries >= m_options.maxRetries)
            giveUp();
        if (error.statusCode() == 429 && ++m_rateLimits > m_options.maxRateLimitRetries)
            giveUp();
        Duration wait = retryDelay(error.headers(), computedWait(), QDateTime::currentDateTimeUtc());
        // With a rateLimitDelay of 5 s and factor 2, the first 429 waits at least 5 s and the
        // second 10 s, even if the server hints less. The count already includes this failure,
        // hence the - 1.
        if (error.statusCode() == 429)
            wait = std::max(wait, retry_local::scaled(m_options.rateLimitDelay, m_options.factor, m_rateLimits - 1));
        if (!fits(wait))
            giveUp();
        if (m_options.onRetry)
            m_options.onRetry(error, wait);
        // Raised only after the wait is computed, so the first wait is baseDelay times factor to
        // the power 0.
        ++m_retries;
        return wait;
    } catch (const std::logic_error&) {
        // A programming error is no failure to wait out.
        throw;
    } catch (const std::exception&) {
        m_failures.push_back(failure);
        if (m_retries >= m_options.maxRetries)
            giveUp();
        const Duration wait = computedWait();
        if (!fits(wait))
            giveUp();
        ++m_retries;
        return wait;
    }
}

Future<void> backoff(Duration wait, std::shared_ptr<async::CancelSignal> cancel)
{
    if (cancel && cancel->isCancelled())
        return Future<void>::failed(std::make_exception_ptr(RequestCancelledException::instance()));
    struct Wait
    {
        Completer<void> done;
        async::CancelSignal::Subscription cancelled;
    };
    auto state = std::make_shared<Wait>();
    // The signal's callback holds the state weakly because the state owns the subscription; the
    // delay's callback is what keeps the state alive.
    std::weak_ptr<Wait> weak = state;
    async::delay(wait).onComplete([state] {
        state->cancelled.reset();
        // A cancel does not stop the delay, so the future may already have failed by now.
        if (!state->done.isCompleted())
            state->done.complete();
    });
    if (cancel)
        state->cancelled = cancel->onCancel([weak] {
            if (auto s = weak.lock(); s && !s->done.isCompleted())
                s->done.completeError(std::make_exception_ptr(RequestCancelledException::instance()));
        });
    return state->done.future();
}

} // namespace retry_detail

} // namespace pellum::dorvik
