// One chunk read through the AI service as the program runs it: the routing mode, the
// backend stand-in's proxy and the model stand-in scripted to fail after the first
// drafts. Each failure reaches the step as the AI layer words it, the drafts made before
// it are still committed with failed coverage; a stop while the model is slow commits
// nothing.
#include "services/collection/models/CollectionEnvironment.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/services/DorvikServices.h"
#include "services/extraction/runner/ExtractionRunner.h"
#include "services/extraction/runner/MediaExpander.h"
#include "testing/model/ModelServer.h"
#include "tests/services/dorvik/ProxiedModelFixture.h"
#include "tests/services/extraction/RunnerTestSupport.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>

namespace pellum::test {
namespace provider_failures_stand_in_test {

using collection::Collection;
using collection::Record;
using dorvik::ConversationPtr;
using dorvik::Json;
using extraction::ExtractionChunk;
using extraction::ExtractionCoverageStatus;
using extraction::ExtractionRunner;
using extraction::ExtractionRunResult;
using extraction::ExtractionWindow;

//! A commit as the runner asked for it.
struct Commit
{
    // Keeps the three lists the runner hands over, so a test can look at drafts, coverage and room
    // states after the run has ended.
    std::vector<extraction::ExtractionDraftedRecord> drafts;
    std::vector<extraction::ExtractionCoverage> coverage;
    std::vector<extraction::ExtractionRoomState> states;
};

class ProviderFailuresStandInTest : public ProxiedModelTest
{
protected:
    void SetUp() override
    {
        ProxiedModelTest::SetUp();
        // The base SetUp may have stopped at a fatal assertion, and the lines below use the store,
        // routing and client it prepares.
        if (HasFatalFailure())
            return;
        dorvik::DorvikRepositoryPorts repository;
        // The store and the routing are passed as raw pointers that the base fixture owns, so the
        // services have to be gone before the base class is torn down.
        repository.store = m_store.get();
        repository.inferenceMode = [] { return config::InferenceMode::routing; };
        repository.shippedBuild = false;
        // One retry, soon: each failure below is answered on every attempt.
        repository.inference.conversationRetry.maxRetries = 1;
        // Both delays are cut, so the 429 case retries as quickly as the others.
        repository.inference.conversationRetry.baseDelay = std::chrono::milliseconds(10);
        repository.inference.conversationRetry.rateLimitDelay = std::chrono::milliseconds(10);
        repository.inference.context.routingUpdatedAt = [this] { return m_routing->routingUpdatedAt(); };
        repository.routing = m_routing.get();
        // The token is looked up at each call, so it follows the client's current session. The
        // client must be signed in, because the session is used without a check.
        repository.sessionToken = [this] {
            return std::optional<QString>(QString::fromStdString(m_client->auth().currentSession()->accessToken));
        };
        repository.projectUrl = QStringLiteral("http://127.0.0.1:%1").arg(m_port);
        repository.userId = [] { return QStringLiteral("@me:x.org"); };
        dorvik::DorvikServicePorts service;
        service.initializeChat = [] { return Future<void>::ready(); };
        // Copied while repository still holds it; both structs are moved away in the next
        // statement.
        service.inferenceMode = repository.inferenceMode;
        m_services = std::make_unique<dorvik::DorvikServices>(std::move(service), std::move(repository));
        await(m_services->service().initialize());

        // Gives $a1, $a2 and $a3 at 1000, 2000 and 3000 ms in room !a. The scripted draft cites
        // $a1, so that id has to exist here.
        for (int i = 1; i <= 3; ++i)
            m_room.push_back(message({.id = QStringLiteral("$a%1").arg(i), .ms = 1000 * i,
                                      .text = QStringLiteral("Two cakes for Anna, order %1").arg(i), .room = QStringLiteral("!a")}));
    }
    void TearDown() override
    {
        // Work still running may use the services, so it is settled before they are destroyed, and
        // they go before the store and routing they point to.
        settle();
        m_services.reset();
        ProxiedModelTest::TearDown();
    }

    //! The model's first answer: a draft of one record from the first message.
    void draftsFirst()
    {
        // This reply is queued, so it answers the first request, and the handler set by thenAlways
        // takes the ones after it. The arguments are the raw JSON a model would send: a new record
        // r1 based on message $a1.
        model::ScriptedReply drafting;
        drafting.id = "chatcmpl-draft";
        drafting.toolCalls = {{"call_draft", "draft_records", {R"({"new":[{"uid":"r1","ids":["$a1"]}]})"}, ""}};
        m_model->enqueueReply(model::Format::openAi, drafting);
    }

    //! Every later model request is answered with \a script.
    void thenAlways(model::Script script)
    {
        // A handler, unlike a queued reply, is not used up, so the retry of a failing step meets
        // the same failure. The script is captured by value and may be a local of the caller.
        m_model->setHandler([script](const model::CapturedRequest&) { return std::optional<model::Script>(script); });
    }

    extraction::ExtractionRunContext context()
    {
        extraction::ExtractionRunContext made;
        // One window over one room with a single collection, so a run yields one coverage entry.
        made.chunk = ExtractionChunk({ExtractionWindow(QStringLiteral("!a"), {m_orders}, m_room)});
        made.commitStaging = std::make_shared<NoStaging>();
        // The runner asks through this function, so a test can raise the stop while the run is
        // under way.
        made.stopped = [this] { return m_stopped.load(); };
        // Keeps the run's conversation, which the stop test needs in order to end a request that
        // is still waiting.
        made.onConversation = [this](const ConversationPtr& conversation) { m_conversation = conversation; };
        made.organisationUid = QStringLiteral("org-1");
        made.organisationName = QStringLiteral("Mira Bakes");
        made.runUid = QStringLiteral("run-1");
        made.trigger = extraction::ExtractionTrigger::scheduled;
        made.resolver = [](ExtractionChunk chunk) { return Future<ExtractionChunk>::ready(std::move(chunk)); };
        return made;
    }

    //! The runner's ports with the AI service's conversation and a recording commit.
    extraction::ExtractionRunnerPorts ports()
    {
        extraction::ExtractionRunnerPorts made;
        // The asked range is ignored and the whole room returned, which is enough for three
        // messages.
        made.fetchRange = [this](QString, QDateTime, QDateTime) {
            return Future<std::vector<chat::ChatEvent>>::ready(m_room);
        };
        made.environment = m_environment;
        made.media = std::make_shared<extraction::CachingMediaReader>(
            [](const chat::ChatEvent&) { return Future<QString>::ready(QString()); },
            [](const chat::ChatEvent&) { return Future<QString>::ready(QString()); },
            [](const chat::ChatEvent&) { return Future<QString>::ready(QString()); });
        made.rooms = [](QSet<QString>) { return Future<std::map<QString, chat::ChatRoom>>::ready({}); };
        made.chatUserId = [] { return QStringLiteral("@me:x.org"); };
        made.me = [] { return std::optional<QString>(QStringLiteral("user-me")); };
        made.knownRecords = [](ExtractionChunk, std::optional<QString>, std::vector<Collection>) {
            return Future<extraction::ExtractionKnownRecords::Block>::ready({});
        };
        made.carryIn = [](ExtractionChunk, std::set<QString>) { return Future<QString>::ready(QString()); };
        made.carriedEvents = [](ExtractionChunk) { return Future<std::vector<chat::ChatEvent>>::ready({}); };
        made.workspaceCollections = [this] { return std::vector<Collection>{m_orders}; };
        made.recordLookups = std::make_shared<NoLookups>();
        // The tool is tied to the same collection, organisation and room as the chunk in
        // context(); the two have to be kept in step.
        made.draftTool = [collection = m_orders](dorvik::DraftRecordsTool::Inputs inputs) {
            return newRecordsTool(std::move(inputs), collection, QStringLiteral("org-1"), QStringLiteral("!a"));
        };
        // The one port that leads to the model: it hands the conversation to the AI service set up
        // in SetUp.
        made.complete = [this](ConversationPtr conversation, std::function<void()> onStep) {
            return m_services->service().completeConversation(std::move(conversation), std::move(onStep));
        };
        made.commit = [this](const QString&, extraction::ContactStaging&, std::vector<extraction::ExtractionDraftedRecord> drafts,
                             std::vector<extraction::ExtractionCoverage> coverage,
                             std::vector<extraction::ExtractionRoomState> states, const extraction::ExtractionRefillTarget*,
                             std::function<bool()>) {
            extraction::ExtractionCommitOutcome outcome;
            // The outcome takes its uids from the drafts, so it has to be built before they are
            // moved into the recorded commit.
            for (const auto& draft : drafts)
                outcome.records.push_back({QStringLiteral("c1"), false, draft.record.uid()});
            m_commits.push_back(Commit{std::move(drafts), std::move(coverage), std::move(states)});
            return Future<extraction::ExtractionCommitOutcome>::ready(outcome);
        };
        return made;
    }

    Collection m_orders = collectionOf(QStringLiteral("c1"));
    //! The collection model's defaults.
    std::shared_ptr<const collection::CollectionEnvironment> m_environment = std::make_shared<const collection::CollectionEnvironment>();
    std::vector<chat::ChatEvent> m_room;
    std::unique_ptr<dorvik::DorvikServices> m_services;
    std::vector<Commit> m_commits;
    // Atomic because the runner may read it from another thread than the one on which the test
    // sets it.
    std::atomic<bool> m_stopped = false;
    ConversationPtr m_conversation;
};

// Breaks off in the middle of an answer. The first piece is a whole event, closed by its blank
// line, so some text has already arrived; the second stops inside a JSON key, and the connection
// is then aborted instead of ended.
model::Script cutStream()
{
    model::Script script;
    script.headers = {{"Content-Type", "text/event-stream"}};
    script.pieces = {{"data: {\"id\":\"chatcmpl-cut\",\"object\":\"chat.completion.chunk\",\"choices\":[{\"index\":0,"
                      "\"delta\":{\"role\":\"assistant\",\"content\":\"Reading the \"}}]}\n\n",
                      0},
                     {"data: {\"id\":\"chatcmpl-cut\",\"choi", 0}};
    script.ending = model::Ending::abort;
    return script;
}

// The stream is well formed as events and ends normally with [DONE], but the JSON in it never
// closes its brackets. The failure therefore lies in reading the content, not in the connection.
model::Script garbled()
{
    model::Script script;
    script.headers = {{"Content-Type", "text/event-stream"}};
    script.pieces = {{"data: {\"choices\": [{\"delta\": {\"content\": 12, \"tool_calls\": \"none\"\n\n", 0},
                     {"data: [DONE]\n\n", 0}};
    return script;
}

// Every case takes the same path: one good drafting answer, then the case's failure for every
// later request. The run has to end with an error that says something, and with one commit that
// holds the early draft.
TEST_F(ProviderFailuresStandInTest, AFailingProviderGivesTheAiLayersOwnWordsAndTheEarlierDraftsAreCommittedAsFailed)
{
    struct Case
    {
        const char* name;
        model::Script answer;
        //! Words the step's error must hold.
        std::vector<std::string> words;
    };
    // The HTTP cases must show both the status code and the provider's text. The garbled answer
    // has no fixed words, so only the general checks on the error apply to it.
    const std::vector<Case> cases{
        {"503", model::ModelServer::errorScript(model::Format::openAi, 503, "The model is overloaded"),
         {"503", "The model is overloaded"}},
        {"500", model::ModelServer::errorScript(model::Format::openAi, 500, "Internal error in the model"),
         {"500", "Internal error in the model"}},
        {"429", model::ModelServer::errorScript(model::Format::openAi, 429, "Rate limit reached for requests"),
         {"429", "Rate limit reached for requests"}},
        {"cut stream", cutStream(), {dorvik::StreamInterruptedException::kMessage}},
        {"garbled answer", garbled(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests and commits are counted below, so nothing may remain from the case before.
        m_model->reset();
        m_commits.clear();
        draftsFirst();
        thenAlways(c.answer);

        const ExtractionRunResult result = await(ExtractionRunner::runOverChunk(context(), ports()));

        // Fatal because the error is dereferenced from here on.
        ASSERT_TRUE(result.error.has_value());
        const std::string error = result.error->toStdString();
        EXPECT_FALSE(result.error->trimmed().isEmpty());
        // A bare "failed" would tell the user nothing, so it is refused just like a blank text or
        // the fallback wording.
        EXPECT_NE(result.error->trimmed().toLower(), QStringLiteral("failed"));
        EXPECT_NE(*result.error, QStringLiteral("the model stopped without saying why")) << "the AI layer named it";
        for (const std::string& word : c.words)
            EXPECT_NE(error.find(word), std::string::npos) << error;
        // Exactly one commit: retrying the failing step must not commit the draft twice.
        ASSERT_EQ(m_commits.size(), 1u) << "the draft made before the failure is committed";
        ASSERT_EQ(m_commits[0].drafts.size(), 1u);
        EXPECT_EQ(m_commits[0].drafts[0].record.uid(), QStringLiteral("r1"));
        ASSERT_EQ(m_commits[0].coverage.size(), 1u);
        // The draft is kept, but the window is marked as failed, so the coverage does not claim
        // that the messages were fully read.
        EXPECT_EQ(m_commits[0].coverage[0].status(), ExtractionCoverageStatus::failed);
        EXPECT_TRUE(m_commits[0].states.empty()) << "nothing was reported, so no room state";
        EXPECT_EQ(result.drafted.size(), 1u);
        // Only the drafting answer called the tool; the failed attempts add nothing to the count.
        EXPECT_EQ(result.draftCalls, 1);

        // The requests went through the proxy as background work at low effort.
        const std::vector<model::CapturedRequest> requests = m_model->requests();
        // A lower bound, because retries may add requests: one draft and a step tried twice make
        // three.
        ASSERT_GE(requests.size(), 2u) << "the drafting answer, then the failing step";
        for (const model::CapturedRequest& request : requests) {
            EXPECT_EQ(request.header("x-autopilot"), "true") << request.path;
            // value() with a default gives an empty string when the field is absent, so the check
            // fails with a readable message instead of throwing.
            EXPECT_EQ(request.body.value("reasoning_effort", ""), "low") << request.path;
        }
    }
}

// The counterpart of a failure: a draft exists here too, but a stop discards it instead of
// committing it as failed.
TEST_F(ProviderFailuresStandInTest, AStopWhileTheModelIsSlowCommitsNothing)
{
    draftsFirst();
    model::Script slow = model::ModelServer::errorScript(model::Format::openAi, 503, "never seen");
    // The stand-in's pause ends as soon as the client goes away.
    slow.headDelayMs = 10 * 60 * 1000;
    thenAlways(slow);

    Future<ExtractionRunResult> running = ExtractionRunner::runOverChunk(context(), ports());
    // The first request brought the draft and the second now hangs. Stopping earlier could catch
    // the run before there was a draft to discard.
    ASSERT_TRUE(spinUntil([&] { return m_model->requests().size() >= 2; })) << "the second step reached the model";
    // What the session does when asked to stop: the flag, then the conversation's stop.
    m_stopped = true;
    // Fatal because it is dereferenced next; it was filled through onConversation while the run
    // was starting.
    ASSERT_TRUE(m_conversation);
    await(m_conversation->stopGeneration());
    const ExtractionRunResult result = await(running);

    EXPECT_EQ(result.error, QStringLiteral("cancelled"));
    EXPECT_TRUE(m_commits.empty());
    EXPECT_TRUE(result.drafted.empty());
    // The draft call did happen and is still counted, which shows that the empty commit list comes
    // from the stop and not from a run that never drafted.
    EXPECT_EQ(result.draftCalls, 1);
}

} // namespace provider_failures_stand_in_test
} // namespace pellum::test
