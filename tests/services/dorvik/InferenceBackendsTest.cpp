// The inference backends against the backend stand-in's routing proxy and the model
// stand-in behind it, and the placeholders' texts.
#include "core/errors/Errors.h"
#include "services/dorvik/data/BackendProcedures.h"
#include "services/dorvik/data/DorvikRoutingRepository.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/inference/backends/DorvikCloudInference.h"
#include "services/dorvik/inference/backends/DorvikLocalInference.h"
#include "services/dorvik/inference/backends/DorvikRoutingInference.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/supabase/AuthClient.h"
#include "testing/model/RequestChecks.h"
#include "tests/services/dorvik/ProxiedModelFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/testing/model/ModelClient.h"

#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

namespace pellum::dorvik::test {
namespace inference_backends_test {

using ::pellum::test::await;

// Starts from the conversation preset and shortens only the two waits, to 20 ms each, so a test
// that triggers a retry costs milliseconds. Everything else in the preset still applies.
RetryOptions quickRetries()
{
    RetryOptions options = RetryOptions::conversation();
    options.baseDelay = std::chrono::milliseconds(20);
    options.rateLimitDelay = std::chrono::milliseconds(20);
    return options;
}

// A scripted reply made of a single piece of text with fixed token counts. It names no wire
// format: the caller picks that when queueing it, and it has to match the platform the routing
// points to at that moment.
model::ScriptedReply textReply(std::string text)
{
    model::ScriptedReply reply;
    reply.text = {std::move(text)};
    reply.inputTokens = 10;
    reply.outputTokens = 2;
    return reply;
}

// Builds a new conversation on each call. A run writes into the conversation it is given,
// appending the reply and setting modelUse, so a test that checks either one keeps its own pointer
// instead of passing a temporary.
ConversationPtr hello()
{
    auto conversation = DorvikLlmConversation::withSystemPrompt("Be brief.");
    conversation->addMessage(DorvikLlmMessage::user("Hello"));
    return conversation;
}

// Turns a failure into its text so that a test can compare the exact wording. The callable has to
// await inside itself, because that is where a failed future throws. A run that succeeds gives the
// marker below, which then shows up as a readable mismatch.
template<typename F>
std::string failureOf(F&& run)
{
    try {
        run();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no failure>";
}

//! The routing backend over the proxy, its routing access counting the backend's calls.
class RoutingBackendTest : public ::pellum::test::ProxiedModelTest
{
protected:
    // The base fixture goes first, since the lines after it already use the client and its
    // session. The session is dereferenced unchecked, so the client must be signed in by then.
    void SetUp() override
    {
        ProxiedModelTest::SetUp();
        m_token = QString::fromStdString(m_client->auth().currentSession()->accessToken);
        DorvikRoutingPorts ports;
        ports.initializeBackend = [] { return Future<void>::ready(); };
        // The client is fetched through a callback rather than captured by itself, so the
        // procedures reach whatever m_client holds when the callback runs.
        auto procedures = backendProcedures([this]() -> supabase::SupabaseClient& { return *m_client; });
        ports.callProcedure = [this, procedures](QString name, QString schema) {
            ++m_calls;
            if (m_answer)
                return Future<QJsonValue>::ready(*m_answer);
            return procedures(std::move(name), std::move(schema));
        };
        ports.store = m_store.get();
        m_counted = std::make_unique<DorvikRoutingRepository>(std::move(ports));
    }

    // Each backend made here shares m_counted, and with it the cached routing and the call count.
    // That is how one test can compare a start on a warm cache with a start on an expired one.
    std::unique_ptr<DorvikRoutingInference> makeBackend()
    {
        DorvikInferencePorts ports;
        ports.context.routingUpdatedAt = [this] { return m_counted->routingUpdatedAt(); };
        ports.conversationRetry = quickRetries();
        ports.mediaRetry = quickRetries();
        DorvikRoutingInferencePorts routing;
        routing.routing = m_counted.get();
        // Reads m_token at the time of asking, so assigning a new token in a test reaches a
        // backend that already exists.
        routing.sessionToken = [this] { return std::optional<QString>(m_token); };
        routing.projectUrl = QStringLiteral("http://127.0.0.1:%1").arg(m_port);
        return std::make_unique<DorvikRoutingInference>(std::move(ports), std::move(routing));
    }

    void moveRouting(const std::string& platform, const std::string& modelName = "demo")
    {
        ASSERT_EQ(::pellum::test::postOnce(m_port, "/__test/ai-routing",
                                           R"({"platform":")" + platform + R"(","model":")" + modelName + R"("})")
                      .status,
                  200);
    }

    std::unique_ptr<DorvikRoutingRepository> m_counted;
    int m_calls = 0;
    std::optional<QJsonValue> m_answer;
    QString m_token;
};

// Loading the routing once beforehand puts the count at 1. The warm start must leave it there, and
// the start after the expiry must raise it to exactly 2.
TEST_F(RoutingBackendTest, AStartOnAWarmCacheMakesNoCallAndOnAnExpiredOneOne)
{
    await(m_counted->initialize());
    await(m_counted->getRoutingAccess());
    ASSERT_EQ(m_calls, 1);
    auto warm = makeBackend();
    await(warm->initialize());
    EXPECT_EQ(m_calls, 1);
    EXPECT_EQ(warm->provider()->name(), QStringLiteral("openai"));
    // The provider talks to the proxy's functions path, and its API key is the session token, not
    // a key of the model platform.
    EXPECT_EQ(warm->provider()->baseUrl, QStringLiteral("http://127.0.0.1:%1/functions/v1").arg(m_port));
    EXPECT_EQ(warm->provider()->apiKey, std::optional<QString>(m_token));

    // One second in the past is enough to make the stored routing count as expired for the next
    // initialize.
    local().setRoutingExpiry(QDateTime::currentDateTimeUtc().addSecs(-1));
    auto cold = makeBackend();
    await(cold->initialize());
    EXPECT_EQ(m_calls, 2);
}

// The shared loop and provider are tied to the platform of the default route. Three runs follow
// one backend through a model change, which keeps both objects, and a platform change, which
// replaces them.
TEST_F(RoutingBackendTest, APlatformChangeGetsANewSharedLoopAndAModelChangeAloneDoesNot)
{
    auto backend = makeBackend();
    await(backend->initialize());
    m_model->enqueueReply(model::Format::openAi, textReply("One."));
    await(backend->completeConversation(hello(), {}, {}));
    // Holding shared pointers, not raw ones, keeps the first loop and provider alive. Otherwise a
    // replacement could land at the freed address and the later comparisons would mean nothing.
    const std::shared_ptr<AgentLoop> first = backend->loop();
    const std::shared_ptr<LlmProvider> firstProvider = backend->provider();

    // Only the model moves: the shared provider keeps the model it was made with.
    moveRouting("openai", "demo-2");
    // The forced reload brings the cached routing up to date before the run. Without it the proxy
    // would answer 412 and the run would take the reload path, which is tested separately.
    await(m_counted->getRoutingAccess(true));
    m_model->enqueueReply(model::Format::openAi, textReply("Two."));
    ConversationPtr second = hello();
    await(backend->completeConversation(second, {}, {}));
    EXPECT_EQ(backend->loop(), first);
    EXPECT_EQ(backend->provider(), firstProvider);
    // hello() sets no use, so the value found here was written by the run itself.
    EXPECT_EQ(second->modelUse, std::optional<std::string>("default"));

    moveRouting("anthropic", "demo-3");
    await(m_counted->getRoutingAccess(true));
    // Queued in the other wire format, because the rebuilt provider now speaks to the anthropic
    // platform.
    m_model->enqueueReply(model::Format::anthropic, textReply("Three."));
    ConversationPtr third = hello();
    await(backend->completeConversation(third, {}, {}));
    EXPECT_NE(backend->loop(), first);
    EXPECT_EQ(backend->provider()->name(), QStringLiteral("anthropic"));
    EXPECT_EQ(third->messages.back()->content(), "Three.");

    const std::vector<model::CapturedRequest> requests = m_model->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].model, "demo");
    EXPECT_EQ(requests[1].model, "demo") << "the stale model stays until the provider is rebuilt";
    EXPECT_EQ(requests[2].model, "demo-3");
    EXPECT_TRUE(requests[2].path.ends_with("/messages")) << requests[2].path;
    for (const auto& request : requests)
        EXPECT_EQ(request.header("x-model-use"), "default");
}

// Covers both ends of the reload rule: one 412 is absorbed by a reload and a repeat, while a
// second one in the same run is passed on.
TEST_F(RoutingBackendTest, AnOutdatedRoutingIsReloadedOnceAndTheStepRepeatedOnItsNewRoute)
{
    auto backend = makeBackend();
    await(backend->initialize());
    // Initialisation may load the routing too, so the checks below count from this point rather
    // than from zero.
    const int callsBefore = m_calls;
    moveRouting("openai", "demo-4"); // the cached copy is outdated now: the proxy answers 412
    // One queued reply is enough: the first attempt is turned away at the proxy and never takes
    // it, so it is still there for the repeat.
    m_model->enqueueReply(model::Format::openAi, textReply("Rerouted."));
    ConversationPtr conversation = hello();
    await(backend->completeConversation(conversation, {}, {}));
    EXPECT_EQ(conversation->messages.back()->content(), "Rerouted.");
    EXPECT_EQ(m_calls, callsBefore + 1);
    const std::vector<model::CapturedRequest> requests = m_model->requests();
    ASSERT_EQ(requests.size(), 1u) << "the outdated request stopped at the proxy";
    EXPECT_EQ(requests[0].model, "demo-4") << "the repeat ran on a provider for the new default route";

    // A second 412 in one run reaches the caller.
    m_model->enqueue(model::Format::openAi, model::ModelServer::errorScript(model::Format::openAi, 412, "ROUTING_CONFIG_OUTDATED"));
    // Two scripts are needed, one for the first attempt and one for its repeat. A single reload
    // happens between them, which takes the count from callsBefore + 1 to callsBefore + 2.
    m_model->enqueue(model::Format::openAi, model::ModelServer::errorScript(model::Format::openAi, 412, "ROUTING_CONFIG_OUTDATED"));
    try {
        await(backend->completeConversation(hello(), {}, {}));
        ADD_FAILURE() << "the second 412 did not fail the run";
    } catch (const ProviderException& e) {
        EXPECT_EQ(e.statusCode(), 412);
    }
    EXPECT_EQ(m_calls, callsBefore + 2);
}

// A 401 is worth repeating only if the session token has changed since the provider was built. The
// first half changes it before the run, the second half leaves it alone.
TEST_F(RoutingBackendTest, AnUnauthorisedStepIsRepeatedOnceWithARefreshedTokenAndFailsWithAnUnchangedOne)
{
    auto backend = makeBackend();
    await(backend->initialize());
    m_model->enqueue(model::Format::openAi, model::ModelServer::errorScript(model::Format::openAi, 401, "expired"));
    m_model->enqueueReply(model::Format::openAi, textReply("Welcome back."));
    const QString oldToken = m_token;
    m_backend->setClockOffset(std::chrono::seconds(5)); // a token issued at another second
    // The backend was initialised with the old token, and refreshing now means the 401 is met by a
    // provider whose key is out of date. The clock has to move before this call, or both tokens
    // could come out equal.
    m_token = QString::fromStdString(await(m_client->auth().refreshSession()).accessToken);
    ASSERT_NE(m_token, oldToken);
    ConversationPtr conversation = hello();
    await(backend->completeConversation(conversation, {}, {}));
    EXPECT_EQ(conversation->messages.back()->content(), "Welcome back.");
    std::vector<model::CapturedRequest> requests = m_model->requests();
    ASSERT_EQ(requests.size(), 2u);
    // The proxy keeps the credential to itself; the rebuilt provider carries the new one.
    EXPECT_EQ(backend->provider()->apiKey, std::optional<QString>(m_token));

    // The provider already carries m_token, so there is nothing newer to try. The run ends after
    // one request, taking the total from 2 to 3.
    m_model->enqueue(model::Format::openAi, model::ModelServer::errorScript(model::Format::openAi, 401, "expired"));
    try {
        await(backend->completeConversation(hello(), {}, {}));
        ADD_FAILURE() << "the 401 with an unchanged token did not reach the caller";
    } catch (const ProviderException& e) {
        EXPECT_EQ(e.statusCode(), 401);
    }
    EXPECT_EQ(m_model->requests().size(), 3u);
}

// The route is chosen in steps: a use already set on the conversation wins, then the type of the
// first media part, then the default route.
TEST_F(RoutingBackendTest, MediaConversationsTakeTheRouteOfTheirUseOrOfTheirFirstMediaPart)
{
    auto backend = makeBackend();
    const auto media = [](std::optional<std::string> use, const char* mime) {
        auto conversation = DorvikLlmConversation::withSystemPrompt("Read it.");
        conversation->modelUse = std::move(use);
        std::vector<MessagePartPtr> parts;
        // A null type leaves the parts empty, giving a media call without media, which is the case
        // that falls back to the default route.
        if (mime)
            parts.push_back(MediaPart::make(QByteArray("bytes"), mime));
        conversation->addMessage(DorvikLlmMessage::userMedia(std::move(parts), "What is it?"));
        return conversation;
    };
    // The first row sets the use against the type: an image part marked as audio still goes to
    // audio. The second shows that a parameter after the type, such as charset, does not hide that
    // it is a document.
    const struct
    {
        ConversationPtr conversation;
        const char* route;
    } cases[] = {
        {media("audio", "image/png"), "audio"},
        {media(std::nullopt, "application/pdf; charset=binary"), "document"},
        {media(std::nullopt, "image/jpeg"), "image"},
        {media(std::nullopt, nullptr), "default"},
    };
    for (const auto& c : cases) {
        m_model->enqueueReply(model::Format::openAi, textReply("Read."));
        await(backend->completeMediaConversation(c.conversation, {}));
        EXPECT_EQ(c.conversation->modelUse, std::optional<std::string>(c.route));
        EXPECT_EQ(m_model->requests().back().header("x-model-use"), c.route);
    }
    EXPECT_EQ(backend->loop()->provider(), backend->provider()) << "media calls leave the shared loop alone";
}

TEST_F(RoutingBackendTest, MediaSupportFollowsTheRoutesAndTheirProviders)
{
    auto backend = makeBackend();
    EXPECT_EQ(await(backend->resolveMediaSupport()),
              (MediaModalities{MediaModality::image, MediaModality::audio, MediaModality::document}));
    // With openai all three kinds are readable; on anthropic audio drops out. The reload that
    // follows is needed because no request passes the proxy here to report the move.
    moveRouting("anthropic");
    await(m_counted->getRoutingAccess(true));
    EXPECT_EQ(await(backend->resolveMediaSupport()), (MediaModalities{MediaModality::image, MediaModality::document}));
}

// Builds a routing answer in which two platforms can be chosen. The default route reads no media,
// audio has an empty model and document has no entry. The names are pasted in unescaped, so they
// must be plain words.
QJsonValue routingAnswer(const char* defaultPlatform, const char* imagePlatform)
{
    const QByteArray json = QByteArray(R"({"default":{"platform":")") + defaultPlatform
                            + R"(","model":"demo","modalities":[]},"small":{"platform":"openai","model":"demo"},)"
                              R"("large":{"platform":"openai","model":"demo"},"image":{"platform":")"
                            + imagePlatform + R"(","model":"demo","modalities":["image"]},)"
                              R"("audio":{"platform":"openai","model":"","modalities":["audio"]},)"
                              R"("updated_at":"2026-01-02T03:04:05.000Z"})";
    return QJsonDocument::fromJson(json).object();
}

TEST_F(RoutingBackendTest, AnUnknownPlatformFailsAConversationAndOnlyRemovesItsMediaKind)
{
    m_answer = routingAnswer("openai", "mystery");
    auto backend = makeBackend();
    // Image names the unknown platform; audio has no model, so its vertex fallback on the
    // default route decides, and that route reads nothing.
    EXPECT_EQ(await(backend->resolveMediaSupport()), MediaModalities{});

    m_answer = routingAnswer("mystery", "openai");
    await(m_counted->getRoutingAccess(true));
    EXPECT_EQ(failureOf([&] { await(backend->completeConversation(hello(), {}, {})); }),
              "Unsupported API platform: mystery");
    EXPECT_TRUE(m_model->requests().empty());
}

// Runs without the proxy fixture, as none of these backends gets as far as sending a request. The
// texts are compared in full, so rewording a message in a backend means changing it here.
TEST(InferencePlaceholders, TheirExactFailures)
{
    DorvikCloudInference cloud;
    await(cloud.initialize());
    ASSERT_TRUE(cloud.api());
    EXPECT_NE(cloud.api()->http, nullptr);
    EXPECT_EQ(failureOf([&] { await(cloud.completeConversation(hello(), {}, {})); }),
              "DorvikCloudInference.completeConversation is not implemented yet");
    // The media call reports the name of completeConversation, not its own.
    EXPECT_EQ(failureOf([&] { await(cloud.completeMediaConversation(hello(), {})); }),
              "DorvikCloudInference.completeConversation is not implemented yet");
    EXPECT_TRUE(await(cloud.resolveMediaSupport()).empty());

    DorvikLocalInference local;
    EXPECT_TRUE(await(local.resolveMediaSupport()).empty());
    EXPECT_EQ(failureOf([&] { await(local.initialize()); }), "DorvikLocalInference.initialize is not implemented yet");
    // A failed initialize must not leave the backend marked as initialised.
    EXPECT_FALSE(local.isInitialized());
    EXPECT_EQ(failureOf([&] { await(local.completeConversation(hello(), {}, {})); }),
              "DorvikLocalInference.completeConversation is not implemented yet");

    DorvikLiveSettings settings;
    settings.platform = QStringLiteral("openai-compat");
    // Only the platform is set, and initialize is never called. A conversation is refused, yet the
    // media kinds and the provider with its default model and address can already be read.
    DorvikLiveInference live({}, settings);
    EXPECT_EQ(failureOf([&] { await(live.completeConversation(hello(), {}, {})); }), "DorvikLiveInference is not initialized");
    EXPECT_EQ(await(live.resolveMediaSupport()),
              (MediaModalities{MediaModality::image, MediaModality::audio, MediaModality::document}));
    EXPECT_EQ(live.provider()->model.model, QStringLiteral("gpt-4o"));
    EXPECT_EQ(live.provider()->baseUrl, QStringLiteral("https://api.openai.com/v1"));
}

} // namespace inference_backends_test
} // namespace pellum::dorvik::test
