#include "core/async/Clock.h"
#include "services/dorvik/data/BackendProcedures.h"
#include "services/dorvik/data/DorvikRoutingRepository.h"
#include "services/supabase/SecretStore.h"
#include "services/supabase/SupabaseClient.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/inference/RequestHeaders.h"
#include "services/dorvik/inference/RetryWithBackoff.h"
#include "services/dorvik/inference/StepContract.h"
#include "testing/backend/BackendServer.h"
#include "tests/services/dorvik/DorvikStoreFixture.h"
#include "tests/services/dorvik/ModelStandInFixture.h"
#include "tests/services/dorvik/ProxiedModelFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"
#include "tests/testing/model/ModelClient.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace pellum::test {
namespace {

using dorvik::ProviderException;
using dorvik::RetryOptions;
using dorvik::StreamResult;
using model::Ending;
using model::Format;
using std::chrono::milliseconds;

//! One model step with retry, as the agent loop runs it, against the stand-in on a
//! fake clock: attempt starts and announced retries are written down.
class RetriedStreamTest : public ModelStandInTest
{
protected:
    Future<StreamResult> run(dorvik::HttpHeaders headers = {})
    {
        RetryOptions options = RetryOptions::conversation();
        // The preset's own callback is copied before it is replaced and is still called
        // afterwards, so the retry log lines that the credential test counts keep appearing.
        auto log = options.onRetry;
        options.onRetry = [this, log](const ProviderException& e, milliseconds wait) {
            m_retries.emplace_back(e.statusCode(), wait.count());
            log(e, wait);
        };
        // This callable runs again for each attempt, after run() has returned, so it keeps its own
        // copy of the headers and hands streamChat a new one each time.
        return dorvik::retryWithBackoff<StreamResult>(
            [this, headers] {
                // The start is noted before the request goes out, so m_starts also counts attempts
                // that never get an answer.
                m_starts.push_back(m_clock.now().count());
                return streamChat(headers);
            },
            m_cancel, options);
    }

    //! Waits (real time) until \a count retries were announced.
    bool retried(std::size_t count)
    {
        return spinUntil([&] { return m_retries.size() >= count; }, std::chrono::seconds(10));
    }

    static model::Script unavailable(const std::string& message = "busy")
    {
        return model::ModelServer::errorScript(Format::openAi, 503, message);
    }

    async::FakeClock m_clock;
    // Fake-clock times in milliseconds, one for each attempt, the first included.
    std::vector<long long> m_starts;
    // Status code and announced wait in milliseconds, one pair for each retry; a step that
    // succeeds has one entry fewer here than in m_starts.
    std::vector<std::pair<int, long long>> m_retries;
};

TEST_F(RetriedStreamTest, ThreeUnavailableAnswersThenSuccessWaitTwoFourAndEightSeconds)
{
    for (int i = 0; i < 3; ++i)
        m_model->enqueue(Format::openAi, unavailable());
    m_model->enqueue(Format::openAi, eventScript({"data: {\"done\":true}\n"}));
    Future<StreamResult> step = run();
    for (std::size_t i = 0; i < 3; ++i) {
        // The clock may move only once the retry is announced: time that passes before a wait
        // begins would not shorten it, and the step would hang.
        ASSERT_TRUE(retried(i + 1));
        m_clock.advance(milliseconds(m_retries.back().second));
    }
    EXPECT_EQ(await(step).statusCode, 200);
    // Each start is the one before plus the announced wait: 0 + 2000 = 2000, + 4000 = 6000, + 8000
    // = 14000.
    EXPECT_EQ(m_starts, (std::vector<long long>{0, 2000, 6000, 14000}));
    EXPECT_EQ(m_retries, (std::vector<std::pair<int, long long>>{{503, 2000}, {503, 4000}, {503, 8000}}));
    EXPECT_EQ(m_events, QStringList{"{\"done\":true}"});
    EXPECT_EQ(m_model->requests().size(), 4u);
}

TEST_F(RetriedStreamTest, AHeadNeverSentIsATimeoutAfterSixtySecondsAndIsRetried)
{
    m_model->enqueue(Format::openAi, silentScript());
    m_model->enqueue(Format::openAi, eventScript({"data: {\"done\":true}\n"}));
    Future<StreamResult> step = run();
    // The request must be under way before the clock jumps, so that the sixty seconds pass while
    // its head is awaited.
    ASSERT_TRUE(requestsArrived(1));
    m_clock.advance(milliseconds(60'000));
    ASSERT_TRUE(retried(1));
    // The server sent no status, so the 408 comes from the client's side; it makes the timeout
    // count as a failure worth retrying.
    EXPECT_EQ(m_retries.front(), (std::pair<int, long long>{408, 2000}));
    // On the fake clock the retry would start at once; in real time its connection has
    // long been closed by then.
    EXPECT_TRUE(clientLeft(0));
    m_clock.advance(milliseconds(2000));
    EXPECT_EQ(await(step).statusCode, 200);
    // The second attempt starts after the 60000 ms timeout and the 2000 ms wait, at 62000.
    EXPECT_EQ(m_starts, (std::vector<long long>{0, 62'000}));
}

TEST_F(RetriedStreamTest, AStreamBrokenMidBodyIsNotRetried)
{
    // In the second piece the byte c3 opens a two-byte UTF-8 sequence that 28 cannot continue, so
    // the stream breaks after its first event was delivered. Running the step again would deliver
    // that event twice.
    m_model->enqueue(Format::openAi, eventScript({"data: {\"a\":1}\n", "data: {\"t\":\"\xc3\x28\"}\n"}));
    // This answer is bait: a mistaken retry would fetch it and show up in the request count and in
    // the events.
    m_model->enqueue(Format::openAi, eventScript({"data: {\"second\":true}\n"}));
    Future<StreamResult> step = run();
    EXPECT_THROW(await(step), dorvik::StreamInterruptedException);
    // Far longer than a first retry wait of 2000 ms, so a retry that had been scheduled would fire
    // now.
    m_clock.advance(milliseconds(60'000));
    settle();
    EXPECT_TRUE(m_retries.empty());
    EXPECT_EQ(m_model->requests().size(), 1u);
    EXPECT_EQ(m_events, QStringList{"{\"a\":1}"});
}

TEST_F(RetriedStreamTest, AResetMidBodyIsNotRetried)
{
    // The second piece has no line end when the connection is reset, so its unfinished event must
    // not reach m_events.
    m_model->enqueue(Format::openAi, eventScript({"data: {\"a\":1}\n", "data: {\"b\""}, Ending::abort));
    m_model->enqueue(Format::openAi, eventScript({"data: {\"second\":true}\n"}));
    Future<StreamResult> step = run();
    // Interrupted, or (now and then, see HttpClientTest) a normal end of what arrived.
    ASSERT_TRUE(spinUntil([&] { return step.isReady(); }));
    // Both endings are accepted, but the checks below hold for each: no retry, one request, and
    // just the complete event.
    if (step.hasError()) {
        EXPECT_THROW(std::rethrow_exception(step.error()), dorvik::StreamInterruptedException);
    }
    m_clock.advance(milliseconds(60'000));
    settle();
    EXPECT_TRUE(m_retries.empty());
    EXPECT_EQ(m_model->requests().size(), 1u);
    EXPECT_EQ(m_events, QStringList{"{\"a\":1}"});
}

TEST_F(RetriedStreamTest, StoppingDuringASixteenSecondWaitEndsAtOnceWithNoFurtherAttempt)
{
    // Five answers are queued though four are used, so a further attempt would find one and be
    // counted.
    for (int i = 0; i < 5; ++i)
        m_model->enqueue(Format::openAi, unavailable());
    Future<StreamResult> step = run();
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(retried(i + 1));
        m_clock.advance(milliseconds(m_retries.back().second));
    }
    ASSERT_TRUE(retried(4));
    // The waits double from 2000 through 4000 and 8000, so the fourth is 16000. Cancelling comes
    // 5000 ms into it, with 11000 still to run.
    ASSERT_EQ(m_retries.back().second, 16'000);
    m_clock.advance(milliseconds(5000));
    m_cancel->cancel();
    settle();
    // The step has to be finished although the clock has not moved since the cancel, so the wait
    // itself reacts to the signal.
    ASSERT_TRUE(step.isReady());
    EXPECT_THROW(std::rethrow_exception(step.error()), dorvik::RequestCancelledException);
    // Moves well past the rest of the abandoned wait, which shows that no timer is left to start a
    // fifth attempt.
    m_clock.advance(milliseconds(120'000));
    settle();
    EXPECT_EQ(m_model->requests().size(), 4u);
}

TEST_F(RetriedStreamTest, NoCredentialReachesALogLineOrAnErrorText)
{
    // The key goes out in two headers and comes back in the provider's error message, so it could
    // leak from either side.
    const std::string key = "sk-live-5f1e0c9a7b3d4e21";
    const std::string echo = "Incorrect API key provided: " + key;
    m_model->enqueue(Format::openAi, unavailable(echo));
    m_model->enqueue(Format::openAi, unavailable(echo));
    // A 400 ends the step at once. It still counts as the third failed attempt, but it announces
    // no retry, which is why there are two log lines for three failures.
    m_model->enqueue(Format::openAi, model::ModelServer::errorScript(Format::openAi, 400, echo));
    // The capture has to exist before the step starts, or the first retry line would be missed.
    LogCapture log;
    Future<StreamResult> step = run({{"Authorization", QString::fromStdString("Bearer " + key)}, {"x-api-key", QString::fromStdString(key)}});
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(retried(i + 1));
        m_clock.advance(milliseconds(m_retries.back().second));
    }
    ASSERT_TRUE(spinUntil([&] { return step.isReady(); }));
    QString failure;
    try {
        std::rethrow_exception(step.error());
    } catch (const dorvik::RetryExhaustedException& e) {
        failure = QString::fromStdString(e.what());
        // The summary alone could hide a leak, so the text of each collected error is searched
        // too.
        for (const auto& error : e.errors())
            failure += "\n" + dorvik::failureText(error);
    }
    const QString secret = QString::fromStdString(key);
    const QString logged = log.lines().join('\n');
    EXPECT_EQ(log.lines().size(), 2) << logged.toStdString();
    EXPECT_TRUE(logged.contains("DORVIK: Model call failed (HTTP 503), retrying in 2s"));
    EXPECT_TRUE(logged.contains("Incorrect API key provided: ***"));
    EXPECT_FALSE(logged.contains(secret));
    // A shortened key would pass the check for the whole one, so its first twelve characters must
    // be absent as well.
    EXPECT_FALSE(logged.contains(secret.left(12)));
    EXPECT_TRUE(failure.contains("3 attempts failed"));
    EXPECT_FALSE(failure.contains(secret));
    EXPECT_FALSE(logged.contains("Authorization") || logged.contains("Bearer"));
}

//! A chat step at a time through the backend's routing proxy.
class ProxiedStreamTest : public ProxiedModelTest
{
protected:
    void TearDown() override
    {
        m_cancel->cancel();
        ProxiedModelTest::TearDown();
    }

    //! A chat step through the proxy with the shared headers of a conversation.
    Future<StreamResult> step()
    {
        dorvik::RequestHeaderSources sources;
        // The credential is the signed-in user's access token, read afresh for each request.
        sources.providerHeaders = dorvik::bearerHeaders(QString::fromStdString(m_client->auth().currentSession()->accessToken));
        sources.organisationUid = QStringLiteral("org-1");
        // Read when the step is built, so a step reports the routing copy held at that moment;
        // fetching again later does not change a request already made.
        sources.routingUpdatedAt = m_routing->routingUpdatedAt();
        dorvik::DorvikLlmConversation conversation("conv-1", "system");
        conversation.sessionId = "session-1";
        conversation.traceId = "trace-1";
        conversation.spanId = "span-1";
        conversation.isAutopilot = true;
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/functions/v1/chat/completions").arg(m_port));
        return dorvik::LlmHttpClient::stream(conversation.cancelSignal(), QString::fromLatin1(kChatBody),
                                             dorvik::requestHeaders(sources, dorvik::telemetryOf(conversation)), url,
                                             dorvik::StreamReading::events([this](const QString& e) { m_events << e; }));
    }

    std::shared_ptr<async::CancelSignal> m_cancel = std::make_shared<async::CancelSignal>();
    QStringList m_events;
};

TEST_F(ProxiedStreamTest, TheProviderSeesTheSharedHeadersOnceRoutingWasFetched)
{
    // The fetch fills routingUpdatedAt, which step() copies into the headers, so it has to come
    // first.
    const dorvik::DorvikRoutingAccess access = await(m_routing->getRoutingAccess());
    EXPECT_EQ(access.defaultRoute().model, "demo");
    ASSERT_TRUE(m_routing->routingUpdatedAt().has_value());
    m_model->enqueue(Format::openAi, eventScript({"data: {\"done\":true}\n"}));
    EXPECT_EQ(await(step()).statusCode, 200);
    EXPECT_EQ(m_events, QStringList{"{\"done\":true}"});
    ASSERT_EQ(m_model->requests().size(), 1u);
    const model::CapturedRequest seen = m_model->requests().front();
    EXPECT_EQ(seen.header("user-agent"), "Varnel-App/1.0");
    EXPECT_EQ(seen.header("x-org-uid"), "org-1");
    EXPECT_EQ(seen.header("x-routing-updated-at"), m_routing->routingUpdatedAt()->toStdString());
    EXPECT_EQ(seen.header("x-session-id"), "session-1");
    EXPECT_EQ(seen.header("x-trace-id"), "trace-1");
    EXPECT_EQ(seen.header("x-span-id"), "span-1");
    EXPECT_EQ(seen.header("x-autopilot"), "true");
}

TEST_F(ProxiedStreamTest, AnOutdatedRoutingCopyIs412UntilItIsFetchedAgain)
{
    await(m_routing->getRoutingAccess());
    // Changes the routing on the backend behind the repository's back, so the timestamp the client
    // holds is now outdated.
    ASSERT_EQ(postOnce(m_port, "/__test/ai-routing", R"({"platform":"vertex"})").status, 200);
    Future<StreamResult> outdated = step();
    try {
        await(outdated);
        ADD_FAILURE() << "the proxy let an outdated copy through";
    } catch (const ProviderException& e) {
        EXPECT_EQ(e.statusCode(), 412);
        EXPECT_TRUE(e.body()->contains("ROUTING_CONFIG_OUTDATED"));
        EXPECT_FALSE(e.text().contains(QString::fromStdString(m_client->auth().currentSession()->accessToken)));
    }
    // The 412 does not clear the cache: a plain read still gives "openai", and only the read with
    // true fetches "vertex". Whoever handles a 412 has to ask for the new copy explicitly, or the
    // next step is refused again.
    EXPECT_EQ(await(m_routing->getRoutingAccess()).defaultPlatform, "openai") << "still the cached copy";
    EXPECT_EQ(await(m_routing->getRoutingAccess(true)).defaultPlatform, "vertex");
    m_model->enqueue(Format::openAi, eventScript({"data: {\"done\":true}\n"}));
    // The same step now passes, since its headers are built anew with the timestamp just fetched.
    EXPECT_EQ(await(step()).statusCode, 200);
}

} // namespace
} // namespace pellum::test
