#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/inference/RetryWithBackoff.h"

#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <QtCore/QTimeZone>

#include <functional>
#include <variant>
#include <vector>

namespace pellum::dorvik {
namespace {

using std::chrono::milliseconds;
using Outcome = std::function<Future<int>()>;

Outcome failWith(ProviderException error, milliseconds takes = milliseconds(0))
{
    return [error, takes]() -> Future<int> {
        if (takes.count() > 0) {
            Future<void> wait = async::delay(takes);
            co_await wait;
        }
        throw error;
    };
}

Outcome succeed(int value)
{
    return [value] { return Future<int>::ready(value); };
}

//! Runs the scripted attempts under a fake clock and notes when each started and which
//! waits were announced.
class RetryRunTest : public ::testing::Test
{
protected:
    Future<int> run(std::vector<Outcome> script, RetryOptions options)
    {
        m_script = std::move(script);
        auto previous = options.onRetry;
        options.onRetry = [this, previous](const ProviderException& e, milliseconds wait) {
            m_announced.push_back(wait.count());
            if (previous)
                previous(e, wait);
        };
        return retryWithBackoff<int>(
            [this]() {
                m_starts.push_back(m_clock.now().count());
                const std::size_t at = m_starts.size() - 1;
                return at < m_script.size() ? m_script[at]() : succeed(-1)();
            },
            m_cancel, std::move(options));
    }

    //! Advances the fake clock until \a future completes (at most 10 virtual minutes).
    template<typename T>
    void finish(const Future<T>& future)
    {
        ASSERT_TRUE(m_clock.advanceUntil([&] { return future.isReady(); }, milliseconds(600'000), milliseconds(100)));
    }

    static std::exception_ptr errorOf(const Future<int>& future) { return future.error(); }

    async::FakeClock m_clock;
    std::shared_ptr<async::CancelSignal> m_cancel = std::make_shared<async::CancelSignal>();
    std::vector<Outcome> m_script;
    std::vector<long long> m_starts;
    std::vector<long long> m_announced;
};

TEST_F(RetryRunTest, ServerErrorsThreeTimesThenSuccessWaitsTwoFourAndEight)
{
    Future<int> result = run({failWith(ProviderException("HTTP 500", 500)), failWith(ProviderException("HTTP 500", 500)),
                              failWith(ProviderException("HTTP 500", 500)), succeed(42)},
                             RetryOptions::conversation());
    finish(result);
    EXPECT_EQ(result.result(), 42);
    EXPECT_EQ(m_starts, (std::vector<long long>{0, 2000, 6000, 14000}));
    EXPECT_EQ(m_announced, (std::vector<long long>{2000, 4000, 8000}));
}

TEST_F(RetryRunTest, ANonRetryableFailureIsThrownAsItselfAtOnce)
{
    Future<int> result = run({failWith(ProviderException("HTTP 400", 400, "bad request"))}, RetryOptions::conversation());
    finish(result);
    EXPECT_EQ(m_starts.size(), 1u);
    EXPECT_EQ(m_clock.now().count(), 0);
    try {
        std::rethrow_exception(result.error());
    } catch (const RetryExhaustedException&) {
        FAIL() << "a single failure is not wrapped";
    } catch (const ProviderException& e) {
        EXPECT_EQ(e.statusCode(), 400);
        EXPECT_EQ(e.body(), "bad request");
    }
}

TEST_F(RetryRunTest, ServerErrorsThenABadRequestExhaustWithEveryFailure)
{
    Future<int> result = run({failWith(ProviderException("HTTP 503", 503)), failWith(ProviderException("HTTP 503", 503)),
                              failWith(ProviderException("HTTP 400", 400))},
                             RetryOptions::conversation());
    finish(result);
    try {
        std::rethrow_exception(result.error());
    } catch (const RetryExhaustedException& e) {
        ASSERT_EQ(e.errors().size(), 3u);
        try {
            std::rethrow_exception(e.lastError());
        } catch (const ProviderException& last) {
            EXPECT_EQ(last.statusCode(), 400);
        }
    }
}

TEST_F(RetryRunTest, WaitsFollowHintsWithinTheirLimits)
{
    struct Case
    {
        const char* name;
        std::vector<Outcome> script;
        std::vector<long long> waits;
    };
    const ProviderException e503("HTTP 503", 503);
    const std::vector<Case> cases = {
        {"429 with retry-after-ms 1500 waits the rate-limit floor",
         {failWith(ProviderException("HTTP 429", 429, std::nullopt, {{"Retry-After-Ms", "1500"}}))},
         {5000}},
        {"503 with retry-after 1 waits a second",
         {failWith(ProviderException("HTTP 503", 503, std::nullopt, {{"retry-after", "1"}}))},
         {1000}},
        {"503 with retry-after 90 on the third retry keeps the computed 8 s",
         {failWith(e503), failWith(e503), failWith(ProviderException("HTTP 503", 503, std::nullopt, {{"retry-after", "90"}}))},
         {2000, 4000, 8000}},
        {"a second 429 waits at least 10 s",
         {failWith(ProviderException("HTTP 429", 429)), failWith(ProviderException("HTTP 429", 429))},
         {5000, 10000}},
        {"retry-after-ms 0 is no hint", {failWith(ProviderException("HTTP 503", 503, std::nullopt, {{"retry-after-ms", "0"}}))}, {2000}},
    };
    for (const Case& c : cases) {
        m_starts.clear();
        m_announced.clear();
        Future<int> result = run(c.script, RetryOptions::conversation());
        finish(result);
        EXPECT_FALSE(result.hasError()) << c.name;
        EXPECT_EQ(m_announced, c.waits) << c.name;
    }
}

TEST_F(RetryRunTest, AThirdRateLimitEndsTheCall)
{
    const ProviderException e429("HTTP 429", 429);
    Future<int> result = run({failWith(e429), failWith(e429), failWith(e429)}, RetryOptions::conversation());
    finish(result);
    EXPECT_EQ(m_starts.size(), 3u);
    try {
        std::rethrow_exception(result.error());
    } catch (const RetryExhaustedException& e) {
        EXPECT_EQ(e.errors().size(), 3u);
    }
}

TEST_F(RetryRunTest, SlowAttemptsRunOutOfTheTotalTime)
{
    const ProviderException e500("HTTP 500", 500);
    const milliseconds fifty(50'000);
    Future<int> result = run({failWith(e500, fifty), failWith(e500, fifty), failWith(e500, fifty), succeed(1)},
                             RetryOptions::conversation());
    finish(result);
    EXPECT_EQ(m_starts, (std::vector<long long>{0, 52'000, 106'000}));
    try {
        std::rethrow_exception(result.error());
    } catch (const RetryExhaustedException& e) {
        EXPECT_EQ(e.errors().size(), 3u);
    }
}

TEST_F(RetryRunTest, FastFailuresRunAllFiveRetries)
{
    const ProviderException e500("HTTP 500", 500);
    Future<int> result =
        run({failWith(e500), failWith(e500), failWith(e500), failWith(e500), failWith(e500), failWith(e500)},
            RetryOptions::conversation());
    finish(result);
    EXPECT_EQ(m_starts, (std::vector<long long>{0, 2000, 6000, 14000, 30000, 62000}));
    try {
        std::rethrow_exception(result.error());
    } catch (const RetryExhaustedException& e) {
        EXPECT_EQ(e.errors().size(), 6u);
    }
}

TEST_F(RetryRunTest, StoppingDuringASixteenSecondWaitEndsAtOnce)
{
    const ProviderException e500("HTTP 500", 500);
    Future<int> result = run({failWith(e500), failWith(e500), failWith(e500), failWith(e500), succeed(1)},
                             RetryOptions::conversation());
    m_clock.advance(milliseconds(14'000 + 5'000));
    ASSERT_EQ(m_starts.size(), 4u);
    ASSERT_EQ(m_announced.back(), 16'000);
    m_cancel->cancel();
    pellum::test::settle();
    ASSERT_TRUE(result.isReady());
    EXPECT_THROW(std::rethrow_exception(result.error()), RequestCancelledException);
    m_clock.advance(milliseconds(60'000));
    EXPECT_EQ(m_starts.size(), 4u);
}

TEST_F(RetryRunTest, OtherFailuresRetryWithComputedWaitsButAreNotAnnounced)
{
    Outcome formatError = [] { return Future<int>::failed(std::make_exception_ptr(FormatError("bad shape"))); };
    Future<int> result = run({formatError, formatError, succeed(7)}, RetryOptions::conversation());
    finish(result);
    EXPECT_EQ(result.result(), 7);
    EXPECT_EQ(m_starts, (std::vector<long long>{0, 2000, 6000}));
    EXPECT_TRUE(m_announced.empty());
}

TEST_F(RetryRunTest, CancellationsUnsupportedMediaAndProgrammingErrorsAreNotRetried)
{
    const std::vector<std::exception_ptr> errors = {
        std::make_exception_ptr(RequestCancelledException::instance()),
        std::make_exception_ptr(UnsupportedMediaException("video/mp4", "openai")),
        std::make_exception_ptr(StateError("misuse")),
        std::make_exception_ptr(StreamInterruptedException(200)),
    };
    for (const auto& error : errors) {
        m_starts.clear();
        Future<int> result = run({[error] { return Future<int>::failed(error); }}, RetryOptions::conversation());
        finish(result);
        EXPECT_EQ(m_starts.size(), 1u) << failureText(error).toStdString();
        EXPECT_TRUE(result.hasError());
    }
}

TEST_F(RetryRunTest, MediaOptionsRetryOnceAfterTwoSeconds)
{
    const ProviderException e500("HTTP 500", 500);
    Future<int> result = run({failWith(e500), failWith(e500)}, RetryOptions::media());
    finish(result);
    EXPECT_EQ(m_starts, (std::vector<long long>{0, 2000}));
    try {
        std::rethrow_exception(result.error());
    } catch (const RetryExhaustedException& e) {
        EXPECT_EQ(e.errors().size(), 2u);
    }
}

TEST_F(RetryRunTest, ANegativeRetryCountMakesNoAttempt)
{
    RetryOptions options = RetryOptions::media();
    options.maxRetries = -1;
    Future<int> result = run({succeed(1)}, options);
    finish(result);
    EXPECT_TRUE(m_starts.empty());
    EXPECT_STREQ([&] {
        try {
            std::rethrow_exception(result.error());
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    }().c_str(), "RetryExhaustedException: no underlying errors");
}

TEST_F(RetryRunTest, TheRetryWarningNamesStatusAndWait)
{
    pellum::test::LogCapture log;
    Future<int> result = run({failWith(ProviderException("HTTP 503", 503, "busy")), succeed(1)}, RetryOptions::conversation());
    finish(result);
    EXPECT_TRUE(log.contains("DORVIK: Model call failed (HTTP 503), retrying in 2s: ProviderException(503): HTTP 503 - busy"))
        << log.lines().join('\n').toStdString();
}

TEST(RetryDelayTest, ReadsEveryFormOfTheHint)
{
    const QDateTime now(QDate(2026, 12, 16), QTime(10, 0, 0), QTimeZone::utc());
    const milliseconds computed(8000);
    struct Case
    {
        HttpHeaders headers;
        long long expected;
    };
    const std::vector<Case> cases = {
        {{}, 8000},
        {{{"retry-after-ms", "1234.4"}}, 1234},
        {{{"retry-after-ms", "soon"}, {"retry-after", "3"}}, 3000},
        {{{"retry-after", "2.5"}}, 2500},
        {{{"retry-after", "Wed, 16 Dec 2026 10:00:30 GMT"}}, 30000},
        {{{"retry-after", "Wednesday, 16-Dec-26 10:00:20 GMT"}}, 20000},
        {{{"retry-after", "Wed Dec 16 10:00:05 2026"}}, 5000},
        {{{"retry-after", "2026-12-16T10:00:10Z"}}, 10000},
        {{{"retry-after", "2026-12-16T11:00:10+01:00"}}, 10000},
        {{{"retry-after", "2026-12-16T09:59:00Z"}}, 8000},
        {{{"retry-after", "whenever"}}, 8000},
        {{{"retry-after", "61"}}, 8000},
        {{{"x-other", "1"}}, 8000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(retryDelay(c.headers, computed, now).count(), c.expected)
            << (c.headers.isEmpty() ? std::string("none") : c.headers.fields().back().second.toStdString());
    EXPECT_EQ(retryDelay({{"retry-after", "90"}}, milliseconds(120'000), now).count(), 90'000);
}

} // namespace
} // namespace pellum::dorvik
