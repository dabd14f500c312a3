/*
 * Checks the rules around one model request: reading the finish reason, deciding on a retry,
 * wording failures, building headers, masking credentials and spotting empty replies. Tables of
 * cases print part of the failing row. Header tests flatten the result to a list of texts, so
 * order and spelling count as much as values. The last two tests reach the header rules through
 * headersFor, which combines the provider's context and key with the conversation.
 */
#include "services/dorvik/inference/FinishReason.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/inference/RequestHeaders.h"
#include "services/dorvik/inference/SecretMask.h"
#include "services/dorvik/inference/StepContract.h"
#include "services/dorvik/models/DorvikLlmToolCall.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace pellum::dorvik {
namespace {

// Case matters: stop and STOP are both known spellings, yet Stop ends as other. A missing text
// gives unknown whatever the flag says.
TEST(FinishReasonTest, NormalisesEveryProviderText)
{
    struct Case
    {
        std::optional<QString> text;
        // Changes the outcome for tool_use alone in this table: true gives toolCalls, false gives
        // other. The text tool_calls maps to toolCalls even when this is false.
        bool toolCalls;
        FinishReason expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, false, FinishReason::unknown},
        {std::nullopt, true, FinishReason::unknown},
        {"stop", false, FinishReason::stop},
        {"end_turn", false, FinishReason::stop},
        {"stop_sequence", false, FinishReason::stop},
        {"STOP", false, FinishReason::stop},
        {"FINISH_REASON_UNSPECIFIED", false, FinishReason::stop},
        {"length", false, FinishReason::length},
        {"max_tokens", false, FinishReason::length},
        {"MAX_TOKENS", false, FinishReason::length},
        {"model_context_window_exceeded", false, FinishReason::length},
        {"tool_calls", false, FinishReason::toolCalls},
        {"content_filter", false, FinishReason::contentFilter},
        {"SAFETY", false, FinishReason::contentFilter},
        {"refusal", false, FinishReason::contentFilter},
        {"malformed_function_call", false, FinishReason::malformedToolCall},
        {"MALFORMED_FUNCTION_CALL", true, FinishReason::malformedToolCall},
        {"tool_use", true, FinishReason::toolCalls},
        {"tool_use", false, FinishReason::other},
        {"Stop", false, FinishReason::other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizeFinishReason(c.text, c.toolCalls), c.expected) << c.text.value_or("<none>").toStdString();
    EXPECT_EQ(finishReasonName(FinishReason::malformedToolCall), "malformedToolCall");
}

// The header outranks the status both ways: 503 with false is final, 400 with True is retried, and
// case is ignored in its name and value. Without it, 408, 409, 429 and 500 to 599 are retried, but
// 499 is not.
TEST(ProviderExceptionTest, RetryableByHeaderOrStatus)
{
    struct Case
    {
        int status;
        HttpHeaders headers;
        bool retryable;
    };
    const std::vector<Case> cases = {
        {503, {{"x-should-retry", "false"}}, false},
        {400, {{"X-Should-Retry", "True"}}, true},
        {429, {}, true},
        {408, {}, true},
        {409, {}, true},
        {500, {}, true},
        {599, {}, true},
        {499, {}, false},
        {401, {}, false},
        {0, {}, false},
        {200, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProviderException("HTTP", c.status, std::nullopt, c.headers).isRetryable(), c.retryable) << c.status;
    EXPECT_FALSE(StreamInterruptedException(200).isRetryable());
    EXPECT_FALSE(EmptyReplyException().isRetryable());
    EXPECT_FALSE(OutputLimitException().isRetryable());
}

TEST(ProviderExceptionTest, TextShowsTheFirst500CharactersOfTheBody)
{
    // 600 characters are 100 past the limit, so the text must end in three dots.
    const QString body(600, QLatin1Char('x'));
    const ProviderException long_("HTTP 500", 500, body);
    EXPECT_EQ(long_.text(), "ProviderException(500): HTTP 500 - " + QString(500, QLatin1Char('x')) + "...");
    EXPECT_EQ(QString::fromStdString(long_.what()), long_.text());
    EXPECT_EQ(ProviderException("HTTP 400", 400, QString()).text(), "ProviderException(400): HTTP 400");
    EXPECT_EQ(ProviderException("Network error: refused", 0).text(), "ProviderException(0): Network error: refused");
    EXPECT_EQ(StreamInterruptedException(200).text(),
              "ProviderException(200): Response stream ended before the reply finished");
}

TEST(ProviderExceptionTest, TextFormsOfTheOtherFailures)
{
    EXPECT_STREQ(UnsupportedMediaException("video/mp4", "anthropic").what(),
                 "UnsupportedMediaException: anthropic cannot send video/mp4");
    EXPECT_STREQ(RequestCancelledException::instance().what(), "RequestCancelledException: Request was cancelled");
    EXPECT_STREQ(RetryExhaustedException({}).what(), "RetryExhaustedException: no underlying errors");
    // The order of the list matters: the last entry, the 400, supplies the text after "Last", and
    // the 503 shows up only in the count of 2.
    const RetryExhaustedException two({std::make_exception_ptr(ProviderException("HTTP 503", 503)),
                                       std::make_exception_ptr(ProviderException("HTTP 400", 400, "bad"))});
    EXPECT_STREQ(two.what(), "RetryExhaustedException: 2 attempts failed. Last: ProviderException(400): HTTP 400 - bad");
}

// The event's status sets both statusCode and the number in the message, with 500 when no usable
// number is given. The error value becomes the body, a string as it is and an object as compact
// JSON.
TEST(StreamErrorExceptionTest, BuildsTheFailureOfAnErrorEvent)
{
    const HttpHeaders headers{{"Request-Id", "r1"}};
    const ProviderException withStatus =
        streamErrorException(R"({"type":"error","status":429,"error":"Too many requests"})", headers);
    EXPECT_EQ(withStatus.statusCode(), 429);
    EXPECT_EQ(withStatus.message(), "Model error (429)");
    EXPECT_EQ(withStatus.body(), "Too many requests");
    EXPECT_EQ(withStatus.headers(), headers);

    const ProviderException objectError =
        streamErrorException(R"({"type":"error","error":{"type":"overloaded_error","message":"busy"}})", {});
    EXPECT_EQ(objectError.statusCode(), 500);
    EXPECT_EQ(objectError.message(), "Model error (500)");
    // Key order survives from the event, type before message; a serialiser that sorts keys, as
    // QJsonDocument does, would fail this check.
    EXPECT_EQ(objectError.body(), R"({"type":"overloaded_error","message":"busy"})");

    // A fraction is cut, not rounded: 503.7 gives 503, where rounding would give 504.
    EXPECT_EQ(streamErrorException(R"({"type":"error","status":503.7})", {}).statusCode(), 503);
    // A status in quotes is not converted, so it counts as missing.
    EXPECT_EQ(streamErrorException(R"({"type":"error","status":"503"})", {}).statusCode(), 500);
}

// Keeps the order of fields(), so a single comparison catches a moved, renamed, doubled or surplus
// header.
QStringList fieldTexts(const HttpHeaders& headers)
{
    QStringList texts;
    for (const auto& [name, value] : headers.fields())
        texts << name + ": " + value;
    return texts;
}

// Fixed headers come first, then the provider's, the workspace's, the routing time and the
// telemetry. Both ids are set, and the session id wins over the conversation id for x-session-id.
TEST(RequestHeadersTest, SharedHeadersInTheirOrder)
{
    RequestHeaderSources sources;
    sources.providerHeaders = bearerHeaders(QStringLiteral("token-1"));
    sources.organisationUid = QStringLiteral("org-1");
    sources.routingUpdatedAt = QStringLiteral("2026-12-16T10:00:00.000Z");
    RequestTelemetry telemetry;
    telemetry.conversationId = "conv-1";
    telemetry.sessionId = "session-1";
    telemetry.traceId = "trace-1";
    telemetry.spanId = "span-1";
    telemetry.spanName = "extraction";
    telemetry.isAutopilot = true;
    telemetry.modelUse = "default";
    const HttpHeaders headers = requestHeaders(sources, telemetry);
    EXPECT_EQ(fieldTexts(headers), (QStringList{"Content-Type: application/json", "Accept: application/json",
                                  "User-Agent: Varnel-App/1.0", "Authorization: Bearer token-1", "x-org-uid: org-1",
                                  "x-routing-updated-at: 2026-12-16T10:00:00.000Z", "x-session-id: session-1",
                                  "x-trace-id: trace-1", "x-span-id: span-1", "x-span-name: extraction",
                                  "x-autopilot: true", "x-model-use: default"}));
}

TEST(RequestHeadersTest, OptionalHeadersStayAwayAndTheProviderMayReplaceDefaults)
{
    RequestHeaderSources sources;
    // Names match without regard to case: accept overwrites the value of Accept, which keeps its
    // spelling and its second place. The new x-api-key is added after the fixed headers.
    sources.providerHeaders = HttpHeaders{{"accept", "text/event-stream"}, {"x-api-key", "k"}};
    RequestTelemetry telemetry;
    telemetry.conversationId = "conv-1";
    const HttpHeaders headers = requestHeaders(sources, telemetry);
    // With no session id, conv-1 fills x-session-id. The autopilot flag is sent even when false,
    // unlike the optional ids, which vanish when unset.
    EXPECT_EQ(fieldTexts(headers), (QStringList{"Content-Type: application/json", "Accept: text/event-stream",
                                  "User-Agent: Varnel-App/1.0", "x-api-key: k", "x-session-id: conv-1",
                                  "x-autopilot: false"}));
    EXPECT_TRUE(bearerHeaders(std::nullopt).isEmpty());
}

TEST(SecretMaskTest, MasksEveryCredentialOfTheRequest)
{
    const HttpHeaders headers{{"Authorization", "Bearer tok-secret-123"}, {"x-api-key", "key-abc-987"}};
    // Both the whole Authorization value and the token inside it count as secrets. The longer one
    // has to be replaced first: otherwise the end of the sample would read "Bearer ***" in place
    // of "***".
    const QStringList secrets = credentialsOf(headers);
    EXPECT_EQ(maskSecrets("invalid token tok-secret-123 and key-abc-987; Bearer tok-secret-123", secrets),
              "invalid token *** and ***; ***");
    // A one-letter secret is left alone; masking it would riddle ordinary words with stars.
    EXPECT_EQ(maskSecrets("short a", {"a"}), "short a");
}

MessagePtr assistantSaying(std::optional<std::string> text, bool withCall = false)
{
    DorvikLlmMessage::AssistantParts parts;
    parts.content = std::move(text);
    if (withCall)
        parts.toolCalls = std::make_shared<ToolCallList>(ToolCallList{std::make_shared<DorvikLlmToolCall>("c1", "report", "{}")});
    return DorvikLlmMessage::assistant(std::move(parts));
}

// Whitespace counts as no words, so " \n " with other is an empty abnormal stop. Running into the
// length limit is reported by isEmptyLengthStop and not as abnormal. A normal stop is neither,
// even with an empty text.
TEST(StepResultTest, EmptyStopsNeedNoCallsNoFinishMessageAndNoWords)
{
    struct Case
    {
        const char* name;
        StepResult result;
        bool abnormal;
        bool length;
    };
    const std::vector<Case> cases = {
        {"blank text, other", StepResult(assistantSaying(" \n "), FinishReason::other, {}), true, false},
        {"no text, length", StepResult(assistantSaying(std::nullopt), FinishReason::length, {}), false, true},
        {"words", StepResult(assistantSaying("hi"), FinishReason::other, {}), false, false},
        {"a tool call", StepResult(assistantSaying("", true), FinishReason::other, {}), false, false},
        {"a finish message", StepResult(assistantSaying(""), FinishReason::other, {}, QStringLiteral("call(x)")), false, false},
        {"stopped normally", StepResult(assistantSaying(""), FinishReason::stop, {}), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.isEmptyAbnormalStop(), c.abnormal) << c.name;
        EXPECT_EQ(c.result.isEmptyLengthStop(), c.length) << c.name;
    }
}

//! A provider that only builds headers.
class HeaderOnlyProvider : public LlmProvider
{
public:
    explicit HeaderOnlyProvider(ProviderContext context) : LlmProvider(std::move(context)) {}
    QString name() const override { return QStringLiteral("openai"); }
    Future<StepResult> callModel(ConversationPtr, CallOptions) override
    {
        // The failure travels inside the Future, not as a throw from the call itself. The tests
        // below use only headersFor and never reach this.
        return Future<StepResult>::failed(std::make_exception_ptr(UnimplementedError("headers only")));
    }
};

TEST(LlmProviderTest, HeadersComeFromTheConversationTheWorkspaceAndTheRouting)
{
    ProviderContext context;
    context.organisationUid = [] { return std::optional<QString>("org-9"); };
    context.routingUpdatedAt = [] { return std::optional<QString>("2026-12-16T08:00:00.000Z"); };
    HeaderOnlyProvider provider(context);
    // Set after construction and still sent as the bearer token, so the key must not be captured
    // when the provider is built.
    provider.apiKey = QStringLiteral("tok");
    DorvikLlmConversation conversation("conv-1", "system");
    conversation.traceId = "trace-1";
    conversation.spanId = "span-1";
    conversation.parentId = "parent-1";
    conversation.spanName = "ask_ai";
    conversation.modelUse = "small";
    EXPECT_EQ(fieldTexts(provider.headersFor(conversation)),
              (QStringList{"Content-Type: application/json", "Accept: application/json", "User-Agent: Varnel-App/1.0",
                           "Authorization: Bearer tok", "x-org-uid: org-9",
                           "x-routing-updated-at: 2026-12-16T08:00:00.000Z", "x-session-id: conv-1",
                           "x-trace-id: trace-1", "x-span-id: span-1", "x-parent-id: parent-1", "x-span-name: ask_ai",
                           "x-autopilot: false", "x-model-use: small"}));
}

TEST(LlmProviderTest, WithoutWorkspaceRoutingOrKeyOnlyTheFixedHeadersGo)
{
    ProviderContext none;
    // This getter answers with no value, while routingUpdatedAt is never assigned; headersFor has
    // to cope with both and leave the header out.
    none.organisationUid = [] { return std::optional<QString>(); };
    HeaderOnlyProvider provider(none);
    DorvikLlmConversation conversation("conv-2", "system");
    conversation.sessionId = "session-2";
    conversation.isAutopilot = true;
    EXPECT_EQ(fieldTexts(provider.headersFor(conversation)),
              (QStringList{"Content-Type: application/json", "Accept: application/json", "User-Agent: Varnel-App/1.0",
                           "x-session-id: session-2", "x-autopilot: true"}));
}

} // namespace
} // namespace pellum::dorvik
