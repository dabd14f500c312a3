/*
 * Checks the streaming HTTP client against a scripted model server. A test queues a script of body
 * pieces, headers and an ending, starts a stream, and then looks at the events gathered by the
 * callback and at how the future ended. Cancel signals and a fake clock drive the endings that a
 * script alone cannot produce. Tests that cancel or move the clock first wait until the request or
 * an event has arrived, so that the stream is known to be in the intended phase.
 */
#include "core/async/Clock.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/inference/RequestHeaders.h"
#include "tests/services/dorvik/ModelStandInFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtNetwork/QTcpServer>

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using dorvik::ProviderException;
using dorvik::StreamResult;
using model::Ending;
using model::Format;

//! The failure of \a future as a ProviderException; fails the test for anything else.
ProviderException providerFailure(const Future<StreamResult>& future)
{
    // await rethrows the stream's failure here. An exception of another type leaves this function
    // and fails the test in GoogleTest.
    try {
        await(future);
    } catch (const ProviderException& e) {
        return e;
    }
    ADD_FAILURE() << "the stream did not fail with a ProviderException";
    // ADD_FAILURE does not stop the test, so a value is still needed; status -1 matches none of
    // the expected ones.
    return ProviderException("none", -1);
}

using HttpClientTest = ModelStandInTest;

TEST_F(HttpClientTest, EventsArriveAsTheBodyStreamsAndHeadersIgnoreCase)
{
    // The pieces cut across event borders: the blank line after the first event comes with the
    // second piece, and the second event is completed by the third. The closing [DONE] is not
    // handed on as an event.
    model::Script script = eventScript({"data: {\"a\":1}\n", "\ndata: {\"b\"", ":2}\n\n", "data: [DONE]\n\n"});
    script.headers.emplace_back("X-Request-ID", "req-7");
    m_model->enqueue(Format::openAi, script);
    const StreamResult result = await(streamChat());
    EXPECT_EQ(result.statusCode, 200);
    EXPECT_EQ(result.headers.value("x-request-id"), "req-7");
    EXPECT_EQ(result.headers.value("CONTENT-TYPE"), "text/event-stream");
    EXPECT_EQ(m_events, (QStringList{"{\"a\":1}", "{\"b\":2}"}));
}

TEST_F(HttpClientTest, AStatusFrom400IsAFailureWithTheWholeBody)
{
    struct Case
    {
        int status;
        bool fails;
    };
    // The cases sit on both sides of the border: 399 still ends as a result, 400 is the first
    // status to fail.
    for (const Case c : {Case{399, false}, Case{400, true}, Case{503, true}}) {
        // The cases share one fixture, so events of the previous round are dropped.
        m_events.clear();
        model::Script script = model::Script::json(c.status, {{"error", {{"message", "nope"}}}});
        script.headers.emplace_back("Retry-After", "3");
        m_model->enqueue(Format::openAi, script);
        Future<StreamResult> stream = streamChat();
        if (!c.fails) {
            EXPECT_EQ(await(stream).statusCode, c.status);
            continue;
        }
        const ProviderException e = providerFailure(stream);
        EXPECT_EQ(e.statusCode(), c.status);
        EXPECT_EQ(e.message(), QStringLiteral("HTTP %1").arg(c.status));
        EXPECT_EQ(e.body(), R"({"error":{"message":"nope"}})");
        EXPECT_EQ(e.headers().value("retry-after"), "3");
    }
}

//! Runs \a script and answers whether the stream failed as interrupted (status 200, no
//! headers); a normal end gives false, any other failure fails the test.
bool interrupted(ModelStandInTest& test, Future<StreamResult> stream)
{
    try {
        await(stream);
        // A normal end is reported as false without failing the test, which lets a caller accept
        // both outcomes.
        return false;
    } catch (const dorvik::StreamInterruptedException& e) {
        EXPECT_EQ(e.statusCode(), 200);
        EXPECT_EQ(e.message(), "Response stream ended before the reply finished");
        EXPECT_TRUE(e.headers().isEmpty());
        return true;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected failure: " << e.what();
        return false;
    }
    (void)test;
}

TEST_F(HttpClientTest, MalformedUtf8InterruptsTheStreamAfterWhatCameBefore)
{
    // The byte c3 opens a two-byte character, but 28 is a plain "(" and cannot continue it. The
    // event before it stays delivered, and the intact one after it is not read.
    m_model->enqueue(Format::openAi, eventScript({"data: {\"a\":1}\n", "data: {\"t\":\"\xc3\x28\"}\n", "data: {\"c\":3}\n"}));
    EXPECT_TRUE(interrupted(*this, streamChat()));
    EXPECT_EQ(m_events, QStringList{"{\"a\":1}"});
}

TEST_F(HttpClientTest, AConnectionResetMidBodyIsNeverTakenForMore)
{
    // The second event is cut off before its line ends, so it must not show up among the events.
    m_model->enqueue(Format::openAi, eventScript({"data: {\"a\":1}\n", "data: {\"b\""}, Ending::abort));
    // Qt 6.4 reports a reset between two chunks as an error most of the time, and now
    // and then as the normal end of the body; either way the reply read so far is kept,
    // and the provider's missing finish reason makes the normal end an interruption.
    interrupted(*this, streamChat());
    EXPECT_EQ(m_events, QStringList{"{\"a\":1}"});
}

TEST_F(HttpClientTest, ACharacterSplitBetweenPiecesIsOneCharacter)
{
    // Both characters are cut inside their bytes: c3 | a9 for the accented e, and f0 9f | 98 80
    // for the emoji. Decoding each piece alone would break them, so the unfinished bytes have to
    // be carried over to the next piece.
    m_model->enqueue(Format::openAi, eventScript({"data: {\"t\":\"caf\xc3", "\xa9 \xf0\x9f", "\x98\x80\"}\n"}));
    await(streamChat());
    EXPECT_EQ(m_events, QStringList{QString::fromUtf8("{\"t\":\"caf\xc3\xa9 \xf0\x9f\x98\x80\"}")});
}

TEST_F(HttpClientTest, NoHeadWithinSixtySecondsOfTheAsyncClockIsATimeout)
{
    async::FakeClock clock;
    m_model->enqueue(Format::openAi, silentScript());
    Future<StreamResult> stream = streamChat();
    // The request must be out before time moves, so that the wait for the head is what gets
    // measured.
    ASSERT_TRUE(requestsArrived(1));
    // 59,999 ms leave the stream pending, and one more millisecond reaches the limit of 60,000.
    clock.advance(std::chrono::milliseconds(59'999));
    // Gives a timeout that fired too early the chance to show before the check.
    settle();
    EXPECT_FALSE(stream.isReady());
    clock.advance(std::chrono::milliseconds(1));
    const ProviderException e = providerFailure(stream);
    EXPECT_EQ(e.statusCode(), 408);
    EXPECT_EQ(e.message(), "Request timeout after 60s");
    EXPECT_TRUE(e.isRetryable());
    EXPECT_TRUE(clientLeft(0));
}

TEST_F(HttpClientTest, ABodyMayStreamLongAfterSixtySeconds)
{
    async::FakeClock clock;
    m_model->enqueue(Format::openAi, eventScript({"data: {\"a\":1}\n"}, Ending::hang));
    Future<StreamResult> stream = streamChat();
    // The first event proves that the head has arrived, so the limit on waiting for it no longer
    // applies. The single newline is enough to deliver the event.
    ASSERT_TRUE(spinUntil([&] { return m_events.size() == 1; }));
    clock.advance(std::chrono::minutes(10));
    settle();
    EXPECT_FALSE(stream.isReady());
    // Ends the hanging stream. Once the head is there, a cancel yields a normal result with the
    // status, not an exception.
    m_cancel->cancel();
    EXPECT_EQ(await(stream).statusCode, 200);
}

TEST_F(HttpClientTest, CancelBeforeTheHeadIsRequestCancelled)
{
    m_model->enqueue(Format::openAi, silentScript());
    Future<StreamResult> stream = streamChat();
    ASSERT_TRUE(requestsArrived(1));
    // The server has the request but has sent no head, so there is no status to answer with and
    // the cancel surfaces as an exception.
    m_cancel->cancel();
    EXPECT_THROW(await(stream), dorvik::RequestCancelledException);
    EXPECT_TRUE(clientLeft(0));
}

TEST_F(HttpClientTest, AnAlreadyCancelledSignalSendsNothing)
{
    m_cancel->cancel();
    EXPECT_THROW(await(streamChat()), dorvik::RequestCancelledException);
    // Leaves time for a stray request to arrive; without it the empty list would prove little.
    settle();
    EXPECT_TRUE(m_model->requests().empty());
}

TEST_F(HttpClientTest, CancelMidBodyAnswersWhatArrivedAndTheStandInSeesTheClientLeave)
{
    m_model->enqueue(Format::openAi, eventScript({"data: {\"a\":1}\n\n", "data: {\"b\""}, Ending::hang));
    Future<StreamResult> stream = streamChat();
    // Cancelling before this event would risk hitting the phase before the head, which ends in an
    // exception instead.
    ASSERT_TRUE(spinUntil([&] { return m_events.size() == 1; }));
    m_cancel->cancel();
    const StreamResult result = await(stream);
    EXPECT_EQ(result.statusCode, 200);
    // The half-received second event is dropped, not passed on as a fragment.
    EXPECT_EQ(m_events, QStringList{"{\"a\":1}"});
    EXPECT_TRUE(clientLeft(0));
}

TEST_F(HttpClientTest, ATransportFailureBeforeTheHeadHasStatusZero)
{
    // Listening briefly lets the system choose a free port; after the close nothing is expected to
    // answer there, so the connection is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    const QUrl closed(QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(port));
    Future<StreamResult> stream = dorvik::LlmHttpClient::stream(m_cancel, kChatBody, {}, closed,
                                                                dorvik::StreamReading::events([](const QString&) {}));
    const ProviderException e = providerFailure(stream);
    EXPECT_EQ(e.statusCode(), 0);
    EXPECT_TRUE(e.message().startsWith("Network error: ")) << e.message().toStdString();
    // Unlike the timeout with status 408, this failure is not marked as retryable.
    EXPECT_FALSE(e.isRetryable());
}

TEST_F(HttpClientTest, AnErrorBodyEchoingTheCredentialHasItMasked)
{
    const std::string key = "sk-live-0123456789abcdef";
    m_model->enqueue(Format::openAi, model::Script::json(401, {{"error", {{"message", "Incorrect API key: " + key}}}}));
    // The header carries the key behind "Bearer ", while the error body repeats it without that
    // prefix, so masking has to match the bare key.
    const ProviderException e = providerFailure(streamChat({{"Authorization", QString::fromStdString("Bearer " + key)}}));
    EXPECT_EQ(e.statusCode(), 401);
    EXPECT_FALSE(e.text().contains(QString::fromStdString(key)));
    EXPECT_FALSE(QString::fromStdString(e.what()).contains(QString::fromStdString(key)));
    // The rest of the message survives, which keeps the failure readable.
    EXPECT_TRUE(e.body()->contains("Incorrect API key: ***"));
}

TEST_F(HttpClientTest, TheRequestCarriesTheSharedHeadersInOrder)
{
    m_model->enqueue(Format::openAi, eventScript({"data: {\"a\":1}\n"}));
    dorvik::RequestHeaderSources sources;
    sources.providerHeaders = dorvik::bearerHeaders(QStringLiteral("token-1"));
    sources.organisationUid = QStringLiteral("org-1");
    sources.routingUpdatedAt = QStringLiteral("2026-12-16T08:00:00.000Z");
    dorvik::RequestTelemetry telemetry;
    telemetry.conversationId = "conv-1";
    telemetry.traceId = "trace-1";
    telemetry.spanId = "span-1";
    await(streamChat(dorvik::requestHeaders(sources, telemetry)));
    // Stops the test here if nothing arrived, since front() on an empty list is undefined.
    ASSERT_EQ(m_model->requests().size(), 1u);
    const model::CapturedRequest request = m_model->requests().front();
    const std::vector<std::string> ours = {"content-type", "accept",       "user-agent",  "authorization",
                                           "x-org-uid",    "x-routing-updated-at", "x-session-id", "x-trace-id",
                                           "x-span-id",    "x-autopilot"};
    std::vector<std::string> seen;
    // Headers outside the list, such as those the network library adds, are skipped. Comparing the
    // remaining names as a sequence catches a wrong order as well as a missing or repeated header.
    for (const auto& [name, value] : request.headers)
        if (std::find(ours.begin(), ours.end(), name) != ours.end())
            seen.push_back(name);
    EXPECT_EQ(seen, ours);
    EXPECT_EQ(request.header("user-agent"), "Varnel-App/1.0");
    // The session header takes its value from the conversation id.
    EXPECT_EQ(request.header("x-session-id"), "conv-1");
    // Nothing above sets this one, so false is what is sent by default.
    EXPECT_EQ(request.header("x-autopilot"), "false");
    EXPECT_EQ(request.rawBody, kChatBody);
}

TEST_F(HttpClientTest, AGeminiArrayIsReadAsObjectsWhateverItsTextSays)
{
    // The text holds "metadata: " and the next piece begins with "data: ", which a reader of event
    // lines could take for a field. The first object is also split inside that string, and the
    // closing bracket comes in a piece of its own.
    model::Script script = eventScript({"[{\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"metadata: ",
                                        "data: x\"}]}}]}\r\n,\r\n{\"candidates\":[{\"finishReason\":\"STOP\"}]}", "\r\n]"});
    // Assigning replaces the script's headers, so the reply is declared as JSON and not as an
    // event stream.
    script.headers = {{"Content-Type", "application/json; charset=UTF-8"}};
    m_model->enqueue(Format::gemini, script);
    QStringList objects;
    const QUrl url(QString::fromStdString(m_model->url()) + "/v1beta/models/demo:streamGenerateContent");
    const char* body = R"({"contents":[{"role":"user","parts":[{"text":"hi"}]}]})";
    const StreamResult result = await(dorvik::LlmHttpClient::stream(
        m_cancel, body, {{"Content-Type", "application/json"}}, url,
        dorvik::StreamReading::objects([&](const QString& o) { objects << o; })));
    EXPECT_EQ(result.statusCode, 200);
    // Two objects come out: the array's brackets, the comma and the line breaks around it belong
    // to neither.
    ASSERT_EQ(objects.size(), 2);
    EXPECT_TRUE(objects[0].contains("metadata: data: x"));
    EXPECT_EQ(objects[1], "{\"candidates\":[{\"finishReason\":\"STOP\"}]}");
}

TEST_F(HttpClientTest, SeveralStreamsRunAtOnce)
{
    model::ModelServer& server = *m_model;
    server.enqueue(Format::openAi, eventScript({"data: {\"n\":1}\n"}, Ending::hang));
    server.enqueue(Format::openAi, eventScript({"data: {\"n\":2}\n"}));
    QStringList first;
    Future<StreamResult> hanging = dorvik::LlmHttpClient::stream(
        m_cancel, kChatBody, {{"Content-Type", "application/json"}}, chatUrl(),
        dorvik::StreamReading::events([&](const QString& e) { first << e; }));
    // Waiting for the first event makes sure the hanging script has gone to the first stream
    // before the second request is sent.
    ASSERT_TRUE(spinUntil([&] { return first.size() == 1; }));
    // Each stream has its own cancel signal and its own list, so an event landing in the wrong
    // stream would be noticed.
    auto other = std::make_shared<async::CancelSignal>();
    QStringList second;
    Future<StreamResult> finishing = dorvik::LlmHttpClient::stream(
        other, kChatBody, {{"Content-Type", "application/json"}}, chatUrl(),
        dorvik::StreamReading::events([&](const QString& e) { second << e; }));
    EXPECT_EQ(await(finishing).statusCode, 200);
    EXPECT_EQ(second, QStringList{"{\"n\":2}"});
    // The second stream ran to its end while the first was still open, so neither had to wait for
    // the other.
    EXPECT_FALSE(hanging.isReady());
}

} // namespace
} // namespace pellum::test
