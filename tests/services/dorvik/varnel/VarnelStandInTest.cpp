// The assistant controller over the real AI service, in the routing mode, against the
// model stand-in behind the backend stand-in's proxy: a status question answered through
// extraction_status, a stop mid-stream, a refused request and its retry, and declined
// consent.
#include "services/dorvik/data/DorvikRoutingRepository.h"
#include "services/dorvik/services/DorvikServices.h"
#include "services/dorvik/varnel/VarnelController.h"
#include "services/dorvik/varnel/VarnelDesign.h"
#include "services/dorvik/varnel/tools/VarnelMediaTools.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "testing/model/DemoModel.h"
#include "testing/model/ModelServer.h"
#include "testing/model/WireEncoding.h"
#include "tests/services/dorvik/varnel/VarnelStandInFixture.h"
#include "tests/services/dorvik/varnel/FakeStatusSource.h"
#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::varnel::test {
namespace varnel_stand_in_test {

using ::pellum::test::await;
using ::pellum::test::spinUntil;


// Two scripted replies make one turn: the first calls the tool, then the service sends the tool's
// output in a second request, which is answered with text.
TEST_F(VarnelStandInTest, AStatusQuestionIsAnsweredThroughTheStatusTool)
{
    model::ScriptedReply call;
    call.toolCalls.push_back(model::ToolCallReply{"call_status", "extraction_status", {R"({"about":"runs"})"}, ""});
    // 900 differs from the 1200 of textReply, so the lastPromptTokens check below shows that the
    // count of the last request is kept, not the first one and not the sum of 2100.
    call.inputTokens = 900;
    // Replies are queued before the message is sent, because the service asks as soon as
    // sendMessage runs. They are taken in queue order under the span name.
    m_model->enqueueReply(model::Format::openAi, call, {}, "ask_ai");
    m_model->enqueueReply(model::Format::openAi, textReply({"One ", "run ", "drafted ", "4 ", "invoices."}), {}, "ask_ai");

    await(controller().sendMessage(QStringLiteral("What has the autopilot done?")));

    const auto requests = askRequests();
    // Fatal, because the lines below index both requests.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].rawBody.find("<user_message>What has the autopilot done?</user_message>"), std::string::npos);
    EXPECT_NE(requests[0].rawBody.find("\"extraction_status\""), std::string::npos) << "the tool is offered";
    // Built from the run of the fixture: the scheduled trigger gives "on a schedule", the
    // collection JSON gives Invoices, draftsCreated gives 4 and chunksDone gives 3.
    const std::string expected = "Started 2025-03-09 on a schedule for Invoices: finished, 4 draft(s) from 3 stretch(es).";
    EXPECT_NE(requests[1].rawBody.find(expected), std::string::npos) << "the status text goes back to the model";
    EXPECT_EQ(lastAssistantText(), "One run drafted 4 invoices.");
    EXPECT_FALSE(controller().sendError());
    EXPECT_EQ(controller().compaction().lastPromptTokens(), 1200);
    // Two model requests still count as one turn, so a single event is expected, and it lists the
    // tool that was used along the way.
    const auto turns = m_harness.analytics->named("ai_turn_ended");
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0]["outcome"], "answered");
    EXPECT_EQ(turns[0]["tool_names"], Json::parse(R"(["extraction_status"])"));
}

// Stops a reply while it is still streaming and checks all sides: the text kept in the
// conversation, the absence of an error, the recorded outcome and the closed connection at the
// model server.
TEST_F(VarnelStandInTest, AStopMidStreamKeepsThePartialTextWithoutASendError)
{
    model::StreamShape slow;
    // 30 pieces at 400 ms each take about 12 seconds, which leaves ample time to stop after the
    // second piece and long before the last.
    slow.pieceDelayMs = 400;
    std::vector<std::string> words;
    for (int i = 0; i < 30; ++i)
        words.push_back("word" + std::to_string(i) + " ");
    m_model->enqueueReply(model::Format::openAi, textReply(words), slow, "ask_ai");

    // The future is kept rather than awaited here, since the stop has to arrive while the send is
    // still running.
    Future<void> sent = controller().sendMessage(QStringLiteral("Tell me a long story"));
    // Waits until the second piece has reached the conversation. The null and empty checks matter
    // because the first looks can come before any message exists, and the role check because the
    // user's own message is at the back until the reply starts.
    ASSERT_TRUE(spinUntil([&] {
        const ConversationPtr conversation = controller().conversation();
        return conversation && !conversation->messages.empty()
               && conversation->messages.back()->role() == DorvikLlmMessageRole::assistant
               && textOf(conversation->messages.back()).find("word1") != std::string::npos;
    }));
    // Both futures are awaited, the stop and then the send it ends, so the state read below is
    // final.
    await(controller().stopConversation());
    await(sent);
    EXPECT_FALSE(controller().isRunning());
    EXPECT_FALSE(controller().sendError());
    const std::string partial = lastAssistantText();
    // rfind with position 0 matches only at the start, so this is a prefix check: the text begins
    // with the first two pieces and nothing was lost from its front.
    EXPECT_EQ(partial.rfind("word0 word1", 0), 0u) << partial;
    // word29 is the last of the 30 pieces, so its absence shows that the reply was cut and not
    // merely finished.
    EXPECT_EQ(partial.find("word29"), std::string::npos);
    EXPECT_EQ(m_harness.analytics->named("ai_turn_ended").back()["outcome"], "stopped");
    // The server notices the closed connection on its own time, after the controller has already
    // stopped, so the flag is polled instead of being read once.
    ASSERT_TRUE(spinUntil([&] { return !askRequests().empty() && askRequests().back().clientClosedEarly; }));
}

// One turn fails with a 400 and a second one, started by retryLastMessage, succeeds. The request
// count tells the two kinds of retry apart: it stays at 1 after the failure and reaches 2 only
// when the user tries again.
TEST_F(VarnelStandInTest, ARefusedRequestIsNotRetriedShowsItsErrorAndTryAgainAnswers)
{
    m_model->enqueueFor(model::Format::openAi, "ask_ai",
                        model::ModelServer::errorScript(model::Format::openAi, 400, "The request names an unknown tool."));
    await(controller().sendMessage(QStringLiteral("Hello")));
    ASSERT_EQ(askRequests().size(), 1u) << "a 400 is not retried";
    // Fatal, because the optional is dereferenced on the next line.
    ASSERT_TRUE(controller().sendError());
    const QString error = *controller().sendError();
    // The shown error has three parts that are checked separately: the exception's prefix, the
    // status code and the provider's own message. The wording between them is left open.
    EXPECT_TRUE(error.startsWith(QStringLiteral("ProviderException: "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("400"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("The request names an unknown tool."))) << error.toStdString();
    EXPECT_EQ(m_harness.analytics->named("ai_turn_ended").back()["error_type"], "rejected");

    // Queued only now, so an automatic retry in the first turn could not have been answered by it
    // and hidden the failure.
    m_model->enqueueReply(model::Format::openAi, textReply({"Hello ", "again."}), {}, "ask_ai");
    await(controller().retryLastMessage());
    EXPECT_EQ(askRequests().size(), 2u);
    EXPECT_FALSE(controller().sendError());
    EXPECT_EQ(lastAssistantText(), "Hello again.");
    // The second turn's event is marked as following an error, which a first successful turn has
    // no reason to be.
    EXPECT_EQ(m_harness.analytics->named("ai_turn_ended").back()["after_error"], true);
}

// The terms are not accepted yet and the user says no when asked. Sending and retrying each ask
// again, which gives the count of 2: a refusal is not remembered as an answer for the next
// attempt.
TEST_F(VarnelStandInTest, DeclinedConsentSendsNothingToTheProvider)
{
    m_harness.termsAccepted = false;
    m_harness.termsAnswer = false;
    await(controller().sendMessage(QStringLiteral("Summarise my chats with Bob")));
    await(controller().retryLastMessage());
    ::pellum::test::settle();
    // Looks at every captured request rather than askRequests(), so a request under another span
    // name would fail the test too. settle() comes before it to give a late request the chance to
    // show up.
    EXPECT_TRUE(m_model->requests().empty());
    EXPECT_EQ(m_harness.termsAsked, 2);
}

// A reply that consists of a single tool call. The arguments are raw JSON sent as one piece, and
// the id is what the tool's result is later filed under, so ids should differ within a
// conversation.
model::ScriptedReply toolReply(const std::string& id, const std::string& name, const std::string& arguments)
{
    model::ScriptedReply call;
    call.toolCalls.push_back(model::ToolCallReply{id, name, {arguments}, ""});
    call.inputTokens = 900;
    return call;
}

// Follows one schema change through four stages: the model reads the collection, proposes the
// edit, the user applies it on a card, and the result is reported back. The request counts of 2
// and then 3 mark where the turn waits for the user.
TEST_F(VarnelStandInTest, AChangeOfACollectionIsConfirmedOnTheCardAppliedAndReportedToTheModel)
{
    FakeCollections collections;
    collections.local = {ordersCollection()};
    // Both copies start equal, so the comparison at the end shows that the change reached each of
    // them.
    collections.remote = collections.local;
    // Blue is in use 3 times, so removing it concerns stored values and not just an unused label.
    collections.optionHolding[QStringLiteral("o-blue")] = 3;
    // Set before the first call of controller(), which is the only time the ports are adjusted.
    m_adjust = [&collections](VarnelControllerPorts& ports) {
        ports.text = tableText;
        ports.plural = tablePlural;
        ports.collections = collections.ports();
    };
    m_model->enqueueReply(model::Format::openAi, toolReply("call_inspect", "inspect_collection", R"({"collection":"Orders"})"),
                          {}, "ask_ai");
    // The second reply asks for the edit. The adjacent raw literals join into one JSON text, with
    // one edit that both adds a field and removes an option, so a single card has to cover both.
    m_model->enqueueReply(
        model::Format::openAi,
        toolReply("call_update", "update_collection",
                  R"({"edits":[{"collection":"Orders","rule_unchanged_because":"Orders stay orders.",)"
                  R"("add_fields":[{"name":"Due date","type":"datetime","description":"The day the customer was promised."}],)"
                  R"("update_fields":[{"field":"Colour","remove_options":["Blue"]}]}]})"),
        {}, "ask_ai");
    await(controller().sendMessage(QStringLiteral("add a Due date field and drop the Blue option of Colour")));

    // sendMessage completes while the question is still open; the turn is parked on the card and
    // goes on only through answer().
    ASSERT_TRUE(controller().conversationState().pendingQuestion);
    const VarnelQuestion& card = *controller().conversationState().pendingQuestion->question;
    EXPECT_EQ(card.title, QStringLiteral("Apply changes to Orders?")) << "a removed option keeps its values as text";
    // The first request carried the message and the second the output of inspect_collection. The
    // update has no output yet, because that depends on what the user picks.
    ASSERT_EQ(askRequests().size(), 2u);
    EXPECT_NE(askRequests()[1].rawBody.find("One order a customer places for painted furniture"), std::string::npos)
        << "the schema was read";
    EXPECT_EQ(collections.writes, 0) << "nothing is written before the user applies";

    // Applying the change resumes the parked turn and sends a third request, so its reply has to
    // be in the queue before answer() is called.
    m_model->enqueueReply(model::Format::openAi, textReply({"Orders ", "now has a Due date."}), {}, "ask_ai");
    // Index 0 picks the card's first option, the one that applies the change.
    await(controller().answer(VarnelPicked{0}));
    ASSERT_EQ(askRequests().size(), 3u);
    const std::string& body = askRequests()[2].rawBody;
    EXPECT_NE(body.find("The user applied these changes to Orders, and they are saved:"), std::string::npos) << body;
    const collection::Collection& stored = collections.stored(QStringLiteral("orders"));
    // Eight fields means seven before plus the added one. Removing an option alters Colour in
    // place and leaves the count alone, and the new field goes to the end, which is why back()
    // finds it.
    ASSERT_EQ(stored.fields().size(), 8u);
    EXPECT_EQ(stored.fields().back()->name(), QStringLiteral("Due date"));
    const auto due = std::dynamic_pointer_cast<const collection::DateSchemaField>(stored.fields().back());
    // The cast gives null for any other field type, so the check is fatal before dateType() is
    // read.
    ASSERT_TRUE(due) << "a \"datetime\" type is repaired into a date field";
    EXPECT_EQ(due->dateType(), collection::DateType::datetime);
    const auto colour = std::dynamic_pointer_cast<const collection::OptionsSchemaField>(stored.fields()[1]);
    for (const collection::FieldSelectOption& option : colour->options())
        EXPECT_NE(option.label, QStringLiteral("Blue"));
    EXPECT_EQ(collections.remote.front(), stored) << "the backend's row and this device's copy agree";
    EXPECT_EQ(lastAssistantText(), "Orders now has a Due date.");
}

// Setting up how collections read chats, saved into the backend stand-in's tables.

//! A workspace with Orders and Leads on the backend stand-in, the set-up's saves going to its
//! `extraction_agents` and `collections` rows.
class VarnelSetupStandInTest : public VarnelStandInTest
{
protected:
    void SetUp() override
    {
        // The base part signs the client in and builds the services; everything below uses that
        // client.
        VarnelStandInTest::SetUp();
        m_user = QString::fromStdString(m_client->auth().currentSession()->user.id);
        // The backend assigns the organisation's uid, so it is read from the returned row. The
        // rows, ports and queries of these tests all use this value.
        const nlohmann::json org = await(
            m_client->schema("public").from("organisations").insert({{"name", "Acme"}, {"country", "DE"}}).single().execute());
        m_org = QString::fromStdString(org["uid"].get<std::string>());
        nlohmann::json rows = nlohmann::json::array();
        // Each collection is made twice under the same uid, once as a backend row and once as an
        // object in m_collections, so that a save by uid finds both. The object gets only uid,
        // organisation and name; the Name field is in the row's config alone.
        for (const auto& [uid, name] : {std::pair{"c0000000-0000-4000-8000-00000000000a", "Orders"},
                                        std::pair{"c0000000-0000-4000-8000-00000000000b", "Leads"}}) {
            rows.push_back({{"uid", uid}, {"organisation", m_org.toStdString()}, {"prefix", "OR"}, {"name", name},
                            {"icon", nullptr}, {"description", "What customers order"},
                            {"config", {{"share_format", ""},
                                        {"fields", nlohmann::json::array({{{"uid", "f-name"}, {"index", 0},
                                                                          {"name", "Name"}, {"type", "text"}}})}}}});
            collection::Collection::Make make;
            make.uid = QString::fromLatin1(uid);
            make.organisation = m_org;
            make.name = QString::fromLatin1(name);
            m_collections.push_back(collection::Collection::make(std::move(make)));
        }
        // The rows have to exist before a test saves a set-up, because updateCollection issues an
        // update by uid and not an insert.
        await(m_client->schema("public").rpc("collections_create_bulk", {{"p_collections", rows}}));
        // Only stored here and run by the first controller() call, so a test can still wrap it to
        // add more ports. The types port reads m_collections at each call and so returns
        // collections as last saved.
        m_adjust = [this](VarnelControllerPorts& ports) {
            ports.text = tableText;
            ports.collections.types = [this] { return m_collections; };
            ports.setup = setupPorts();
        };
    }

    // Ports over the fixture's own members. They are read at call time, so an agent or collection
    // saved by one turn is what the next turn starts from.
    VarnelSetupPorts setupPorts()
    {
        VarnelSetupPorts p;
        // One direct chat and two groups, so a choice of direct or group chats leads to different
        // rooms.
        p.visibleRoomIds = [](bool direct) {
            return Future<std::vector<QString>>::ready(direct ? std::vector<QString>{"!d1:pellum.test"}
                                                              : std::vector<QString>{"!g1:pellum.test", "!g2:pellum.test"});
        };
        p.agent = [this] { return m_agent; };
        p.organisation = [this] { return std::optional<QString>(m_org); };
        p.backendUser = [this] { return std::optional<QString>(m_user); };
        // The collection is taken by value so that it lives on in the coroutine while the request
        // is under way. Only the config column is written, and the copy in m_collections is
        // replaced after the backend has answered; if the await throws, the old copy stays.
        p.updateCollection = [this](collection::Collection c) -> Future<void> {
            // Goes through text to turn the app's JSON value into the type the backend client
            // takes.
            const nlohmann::json config = nlohmann::json::parse(c.configToJson().dump());
            Future<nlohmann::json> updating =
                m_client->schema("public").from("collections").update({{"config", config}}).eq("uid", c.uid().toStdString()).execute();
            co_await updating;
            for (collection::Collection& stored : m_collections) {
                if (stored.uid() == c.uid())
                    stored = c;
            }
            co_return;
        };
        p.saveAgent = [this](extraction::ExtractionAgent agent) -> Future<extraction::ExtractionAgent> {
            const nlohmann::json body = nlohmann::json::parse(agent.toRemoteSettingsJson(m_user).dump());
            // The conflict key is organisation plus user, so a second save updates the user's row
            // instead of adding another. That is what keeps agentRows() at one entry after
            // repeated saves.
            Future<nlohmann::json> saving =
                m_client->schema("public").from("extraction_agents").upsert(body, "organisation,user_uid").single().execute();
            const nlohmann::json row = co_await saving;
            // Rebuilt from the row the backend returned, not from the argument, so m_agent holds
            // what was really stored. If the save fails, this line is not reached and the previous
            // agent remains.
            m_agent = extraction::ExtractionAgent::fromJson(Json::parse(row.dump()), extraction::systemWallClock());
            co_return *m_agent;
        };
        return p;
    }

    // Queries the backend anew at each call, past the controller and m_agent, so an empty array
    // means that no agent row of this organisation was stored.
    nlohmann::json agentRows()
    {
        return await(m_client->schema("public").from("extraction_agents").select("*").eq("organisation", m_org.toStdString()).execute());
    }

    // Queues one tool call for the assistant's next request. Call it before the message or answer
    // that triggers that request.
    void scriptCall(const char* tool, const char* arguments, const char* id)
    {
        model::ScriptedReply call;
        call.toolCalls.push_back(model::ToolCallReply{id, tool, {arguments}, ""});
        call.inputTokens = 900;
        m_model->enqueueReply(model::Format::openAi, call, {}, "ask_ai");
    }

    // Null when no question waits, so tests check this before they read the title or step.
    VarnelQuestionPtr pending()
    {
        const auto& state = controller().conversationState();
        return state.pendingQuestion ? state.pendingQuestion->question : nullptr;
    }

    //! The tool result of \a callId as the model reads it.
    std::string resultOf(const std::string& callId)
    {
        for (const MessagePtr& message : controller().conversation()->messages) {
            for (const MessagePartPtr& part : message->parts()) {
                const auto* result = partAs<ToolResultPart>(part);
                if (result && result->id() == callId)
                    return result->output().readText();
            }
        }
        return "<none>";
    }

    QString m_org;
    QString m_user;
    // Orders is at index 0 and Leads at index 1, in the order SetUp makes them; the tests rely on
    // this.
    std::vector<collection::Collection> m_collections;
    // Empty until the first successful saveAgent, so the set-up starts with no agent at all.
    std::optional<extraction::ExtractionAgent> m_agent;
};

// Two turns in one conversation, each with a card to confirm. The first writes the schedule to the
// agent's row and the second writes the media choice to the collection's config, so the two checks
// read different tables.
TEST_F(VarnelSetupStandInTest, KeepingOrdersUpToDateAndReadingItsVoiceNotesLandInTheBackendRows)
{
    scriptCall("set_keep_up_to_date", R"({"changes":[{"collection":"Orders","keep_up_to_date":true}],"every_hours":3})",
               "call_keep");
    await(controller().sendMessage(QStringLiteral("keep Orders up to date every 3 hours")));
    ASSERT_NE(pending(), nullptr);
    EXPECT_EQ(pending()->title, "Apply this change?");
    EXPECT_TRUE(agentRows().empty()) << "a draft until applied";

    // Queued after the card was checked: this text answers the request that follows the user's
    // choice, not the one that raised the card.
    m_model->enqueueReply(model::Format::openAi, textReply({"Orders is kept up to date."}), {}, "ask_ai");
    await(controller().answer(VarnelPicked{0}));
    const nlohmann::json rows = agentRows();
    ASSERT_EQ(rows.size(), 1u);
    // The tool takes hours and the row keeps minutes: every_hours 3 becomes 3 x 60 = 180.
    EXPECT_EQ(rows[0]["cadence_minutes"], 180);
    EXPECT_EQ(rows[0]["enabled"], true);
    ASSERT_EQ(rows[0]["collections"].size(), 1u);
    EXPECT_EQ(rows[0]["collections"][0]["collection"], m_collections[0].uid().toStdString());
    EXPECT_EQ(rows[0]["collections"][0]["active"], true);
    EXPECT_NE(resultOf("call_keep").find("New messages are checked every 3 hours"), std::string::npos)
        << resultOf("call_keep");

    // The tool's names differ from the stored ones: photos is kept as image, voice_notes as audio
    // and documents as pdf under config.media, as the checks below show.
    scriptCall("set_file_reading", R"({"changes":[{"collection":"Orders","photos":false,"voice_notes":true,"documents":false}]})",
               "call_files");
    await(controller().sendMessage(QStringLiteral("read the voice notes for Orders")));
    ASSERT_NE(pending(), nullptr);
    m_model->enqueueReply(model::Format::openAi, textReply({"Orders reads voice notes now."}), {}, "ask_ai");
    await(controller().answer(VarnelPicked{0}));
    // Read from the backend and not from m_collections, so the check covers the written row
    // itself.
    const nlohmann::json orders = await(m_client->schema("public").from("collections").select("config")
                                            .eq("uid", m_collections[0].uid().toStdString()).single().execute());
    EXPECT_EQ(orders["config"]["media"]["audio"], true);
    EXPECT_EQ(orders["config"]["media"]["image"], false);
    EXPECT_EQ(orders["config"]["media"]["pdf"], false);
    // Only the kind that is switched on is named; photos and documents, both off, do not appear in
    // the text.
    EXPECT_EQ(resultOf("call_files"), "The user applied the change. Saved now:\n- Orders: looks inside voice notes.");
}

// Covers a set-up step that is answered in words, then fails to save, and is then skipped. The
// steps form a chain through earlier: the first step, the one changed by the words, and the one
// shown again after the failed save.
TEST_F(VarnelSetupStandInTest, WordsToAStepAreSettledAndACutConnectionSavesNothing)
{
    await(controller().initialize());
    // The step is built through the set-up flow itself, so no model turn is needed to reach it.
    // ask() then parks its question in the conversation under the id call_setup.
    VarnelSetupPtr setup = await(controller().setupFlow().newSetup({m_collections[0]}, true, {m_collections[0].uid()}));
    VarnelSetupStepPtr step = controller().setupFlow().firstStep(setup);
    controller().ask("call_setup", controller().setupFlow().stepQuestion(step, nullptr, {}), controller().conversation());

    // The user writes instead of tapping; the model changes the parked step's chats.
    scriptCall("set_keep_up_to_date", R"({"changes":[{"collection":"Orders","chats":"groups"}]})", "call_groups");
    m_model->enqueueReply(model::Format::openAi, textReply({"It reads only the group chats now."}), {}, "ask_ai");
    await(controller().sendMessage(QStringLiteral("only the group chats")));
    ASSERT_NE(pending(), nullptr);
    // The question carries its step as std::any, and the cast throws unless the named type is
    // exactly the stored one.
    const auto shown = std::any_cast<VarnelSetupStepPtr>(pending()->step);
    // Compares pointers: the new step refers back to the very step that was parked, not to an
    // equal copy.
    EXPECT_EQ(shown->earlier, step);
    EXPECT_EQ(shown->setup->watchOf(m_collections[0].uid()).rule(), extraction::ExtractionWatchRule::groups);
    // The words were dealt with by the new step, so the earlier question is not left on the list
    // of heard ones.
    EXPECT_TRUE(controller().conversationState().heardQuestions.empty());

    // Start with the connection cut: the offline text and the step again, nothing saved.
    backend::Fault cut;
    // Limited to the agent's table, so sign-in, model requests and the collections table go on
    // working and only saving the agent fails.
    cut.pathPrefix = "/rest/v1/extraction_agents";
    cut.status = 503;
    m_backend->addFault(cut);
    await(controller().answer(VarnelPicked{0}));
    ASSERT_NE(pending(), nullptr);
    // A failed save does not end the question. The same choices come back in a new step whose
    // reply tells the user about the connection, and the model is not involved.
    const auto again = std::any_cast<VarnelSetupStepPtr>(pending()->step);
    EXPECT_EQ(again->reply, tableText("varnel.setup.offline"));
    EXPECT_EQ(again->earlier, shown);

    // "Not now" then says the choices were not saved.
    m_model->enqueueReply(model::Format::openAi, textReply({"They could not be saved."}), {}, "ask_ai");
    // Skipping closes the question and lets the turn finish. The result is filed under
    // call_groups, the call that raised the latest step, and it mentions the failed save so that
    // the model can pass it on.
    await(controller().answer(VarnelSkipped{}));
    EXPECT_EQ(pending(), nullptr);
    EXPECT_EQ(resultOf("call_groups"), "The user chose not to start now. Nothing was read, and nothing runs on its own. "
                                      "The choices of chats and files for Orders could not be saved: the app could not "
                                      "reach the server. Tell the user.");
    // Cleared before the check, because agentRows() reads through the same path that the fault
    // blocks.
    m_backend->clearFaults();
    EXPECT_TRUE(agentRows().empty());
}

//! The design ports of the organise runs: the AI service under test, two rooms with one
//! chat read, one linked account, the collections made by \a create.
VarnelDesignPorts organisePorts(DorvikServices& services, QString workspace,
                                std::function<Future<std::vector<collection::Collection>>(std::vector<collection::Collection>)> create)
{
    // The lambda below keeps a reference to services, so the services have to outlive the designer
    // that receives these ports.
    VarnelDesignPorts ports;
    ports.completeConversation = [&services](ConversationPtr conversation, std::function<void()> onStep) {
        return services.service().completeConversation(std::move(conversation), std::move(onStep));
    };
    // Answers with the path itself, so the helper's instructions need no asset files.
    ports.loadAsset = [](const std::string& path) { return Future<std::string>::ready("Design helper: " + path); };
    ports.text = tableText;
    ports.plural = tablePlural;
    // The scripted calls refer to chats by short names, with c1 standing for the first room listed
    // here, so changing the order changes which chat read_chat opens. The flag at the end is true
    // for the group.
    ports.research.rooms = [] {
        return std::vector<VarnelResearchRoom>{{QStringLiteral("!orders"), QStringLiteral("Omar orders"), false},
                                               {QStringLiteral("!shop"), QStringLiteral("Shop group"), true}};
    };
    // Every room answers with the same single order message, stamped with the room that was asked
    // for.
    ports.research.timeline = timelineOver([](const QString& roomId) {
        chat::ChatEvent::Fields f;
        f.id = QStringLiteral("$linen");
        f.roomId = roomId;
        f.senderId = QStringLiteral("@omar:example.org");
        f.content = QStringLiteral("Send 3 rolls of blue linen, I pay 200 tomorrow");
        f.serverTs = QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);
        return std::vector<chat::ChatEvent>{chat::ChatEvent(std::move(f))};
    });
    // One linked account is enough for the set-up step to follow once the collections are created.
    ports.linkedAccounts = [] { return std::vector<VarnelLinkedAccount>{{QStringLiteral("WhatsApp (+971500000001)"), false}}; };
    ports.owner = [] { return Future<VarnelOwner>::ready(VarnelOwner{QStringLiteral("Ada"), QStringLiteral("Mills"), {}, {}}); };
    ports.workspaceUid = [workspace] { return workspace; };
    ports.createCollections = std::move(create);
    return ports;
}

//! Offers the organise tool of \a designer (once made) among the assistant's tools.
void offerOrganise(VarnelControllerPorts& ports, const std::shared_ptr<VarnelDesigner*>& designer)
{
    ports.text = tableText;
    ports.plural = tablePlural;
    // The designer needs the controller's design links, while the controller takes its ports when
    // it is made. The shared slot breaks this circle: it holds null while the controller is built,
    // and the tool list is worked out at each call, so it is empty until the designer is put in
    // the slot.
    ports.moreTools = [designer](const std::shared_ptr<VarnelRepeatCounts>&) {
        return *designer ? std::vector<DorvikLlmTool>{(*designer)->organiseTool()} : std::vector<DorvikLlmTool>{};
    };
}

//! "organise my chats" through the scripted design: the understanding's question answered
//! with Yes, up to the plan card of Customer orders and Payments.
void organiseUntilThePlanCard(model::ModelServer& model, VarnelController& assistant)
{
    // The assistant and the design helper are scripted in separate queues, told apart by span
    // name. This reply makes the assistant hand over to the helper; those under ask_ai_design are
    // then used by the helper in order.
    model.enqueueReply(model::Format::openAi, toolReply("call_org", "organise", R"({"wants":"new","chats":"none","request":"organise my chats"})"), {},
                       "ask_ai");
    model::ScriptedReply reading = toolReply("call_read", "read_chat", R"({"chat":"c1"})");
    // The reasoning is split in the middle of a bold heading, so the two pieces have to be joined
    // before it reads as one.
    reading.reasoning = {"**Reading ", "your order chats**"};
    model.enqueueReply(model::Format::openAi, reading, {}, "ask_ai_design");
    model.enqueueReply(
        model::Format::openAi,
        toolReply("call_seen", "present_understanding",
                  R"({"message":"Your chats hold **orders** and payments.","questions":[{"header":"Payments",)"
                  R"("question":"Track payments too?","options":[{"label":"Yes"},{"label":"No"}]}]})"),
        {}, "ask_ai_design");
    await(assistant.sendMessage(QStringLiteral("organise my chats")));
    // A fatal check here returns only from this helper, not from the calling test, so each caller
    // looks at HasFatalFailure() afterwards.
    ASSERT_TRUE(assistant.conversationState().pendingQuestion);
    const VarnelQuestionPtr asked = assistant.conversationState().pendingQuestion->question;
    ASSERT_EQ(asked->asks.size(), 1u);
    EXPECT_EQ(asked->asks[0].question, QStringLiteral("Track payments too?"));

    // The backslashes are meant to stay: in a raw literal \n and \" are two characters each, which
    // is what the rule needs in order to sit inside a JSON string. The JSON parser turns them into
    // line breaks and quotes.
    const std::string rule = R"(One order a customer places in a chat.\nAdd when: a customer asks for goods.\nSkip when: )"
                             R"(they only ask a price.\nWhen unsure: leave it out.\nExamples:\nAdd: \"Send 3 rolls\"\n)"
                             R"(Skip: \"How much is linen?\")";
    // Builds the JSON of one planned collection by joining strings. Nothing is escaped here, so
    // name and rule have to be valid JSON string content already.
    auto planned = [&rule](const std::string& name) {
        return R"({"name":")" + name + R"(","extraction_rule":")" + rule
               + R"(","fields":[{"name":"Customer","type":"text","description":"Who.","primary":true},)"
                 R"({"name":"Amount","type":"price","prefix":"AED","description":"How much."}],"setup":{"chats":"all"}})";
    };
    // Queued before the answer below, since answering sends the helper's next request at once.
    model.enqueueReply(model::Format::openAi,
                       toolReply("call_plan", "propose_plan",
                                 R"({"collections":[)" + planned("Customer orders") + "," + planned("Payments")
                                     + R"(],"how_far_back":100})"),
                       {}, "ask_ai_design");
    VarnelAskAnswer yes;
    // Index 0 is Yes, the first option in the scripted question.
    yes.picked = {0};
    // Holds one answer for each question on the card, here a single one, as checked above.
    await(assistant.answer(VarnelAnswered{{yes}}));
    ASSERT_TRUE(assistant.conversationState().pendingQuestion);
    EXPECT_EQ(assistant.conversationState().pendingQuestion->question->title, QStringLiteral("Create 2 collections?"));
}

// Runs the whole design with scripted replies. The helper's three requests are counted apart from
// the assistant's two, which shows who received the user's answers: the question goes back to the
// helper, the created collections to the assistant.
TEST_F(VarnelStandInTest, OrganisingChatsShowsTheUnderstandingAQuestionAndThePlanAndCreatesBothCollections)
{
    std::vector<collection::Collection> created;
    auto designer = std::make_shared<VarnelDesigner*>(nullptr);
    // The slot is captured by value as a shared pointer, so the ports and this test see the same
    // designer once it is set.
    m_adjust = [designer](VarnelControllerPorts& ports) { offerOrganise(ports, designer); };
    VarnelController& assistant = controller();
    *designer = new VarnelDesigner(assistant.designLinks(),
                                   organisePorts(*m_services, QStringLiteral("org"),
                                                 [&created](std::vector<collection::Collection> made) {
                                                     // Copied before made is moved into the future; the
                                                     // other way round the test would record an empty
                                                     // list.
                                                     created = made;
                                                     return Future<std::vector<collection::Collection>>::ready(std::move(made));
                                                 }),
                                   &assistant);
    organiseUntilThePlanCard(*m_model, assistant);
    // Without the plan card there is nothing to pick, so the test ends here and does not go on
    // with a missing question.
    if (HasFatalFailure())
        return;

    m_model->enqueueReply(model::Format::openAi, textReply({"Both ", "collections ", "are ", "ready."}), {}, "ask_ai");
    await(assistant.answer(VarnelPicked{0}));
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0].name(), QStringLiteral("Customer orders"));
    EXPECT_EQ(created[1].name(), QStringLiteral("Payments"));
    std::vector<std::string> designBodies;
    for (const model::CapturedRequest& request : m_model->requests()) {
        if (request.spanName == "ask_ai_design")
            designBodies.push_back(request.rawBody);
    }
    // One request each for reading the chat, presenting the understanding and proposing the plan.
    // The answer to the payments question can only be in the third, which is why index 2 is
    // searched.
    ASSERT_EQ(designBodies.size(), 3u);
    EXPECT_NE(designBodies[0].find("organise my chats</what_they_asked>"), std::string::npos);
    EXPECT_NE(designBodies[2].find("Track payments too?"), std::string::npos) << "the answer went to the helper";
    const auto requests = askRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].rawBody.find("The user created these collections, which now exist:"), std::string::npos);
    EXPECT_EQ(lastAssistantText(), "Both collections are ready.");
}

TEST_F(VarnelStandInTest, TheDemoModelCarriesANewUserThroughAShortDesign)
{
    // Replies are worked out from each request instead of being taken from a queue, so this test
    // scripts nothing and does not fix the number of turns beforehand.
    m_model->setHandler([](const model::CapturedRequest& request) { return model::demoAnswer(request, 0); });
    std::vector<collection::Collection> created;
    auto designer = std::make_shared<VarnelDesigner*>(nullptr);
    m_adjust = [designer](VarnelControllerPorts& ports) {
        ports.text = tableText;
        ports.plural = tablePlural;
        ports.moreTools = [designer](const std::shared_ptr<VarnelRepeatCounts>&) {
            return *designer ? std::vector<DorvikLlmTool>{(*designer)->organiseTool()} : std::vector<DorvikLlmTool>{};
        };
    };
    // Made before the designer, which needs its design links; the tool list stays empty until
    // then.
    VarnelController& assistant = controller();
    VarnelDesignPorts ports;
    ports.completeConversation = [this](ConversationPtr conversation, std::function<void()> onStep) {
        return m_services->service().completeConversation(std::move(conversation), std::move(onStep));
    };
    ports.loadAsset = [](const std::string& path) { return Future<std::string>::ready("Design helper: " + path); };
    ports.text = tableText;
    ports.plural = tablePlural;
    ports.research.rooms = [] {
        return std::vector<VarnelResearchRoom>{{QStringLiteral("!orders"), QStringLiteral("Omar orders"), false}};
    };
    // The chat: an order, then a photo of it.
    std::vector<chat::ChatEvent> chat;
    for (const auto& [id, type, content] : {std::tuple{"$order", chat::ChatContentType::text, "An order of 3 cakes"},
                                            std::tuple{"$photo", chat::ChatContentType::image, "cake.jpg"}}) {
        chat::ChatEvent::Fields f;
        f.id = QString::fromLatin1(id);
        f.roomId = QStringLiteral("!orders");
        f.senderId = QStringLiteral("@omar:example.org");
        f.content = QString::fromLatin1(content);
        f.contentType = type;
        // The size is read before the event is added, so the order gets 12:00:00 and the photo
        // 12:00:01, which keeps the chat in a definite order.
        f.serverTs = QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC).addSecs(chat.size());
        chat.emplace_back(std::move(f));
    }
    ports.research.timeline = timelineOver([&chat](const QString&) { return chat; });
    // Gives the same single hit on the order message for any search and echoes the first word, so
    // the list of words must not be empty.
    ports.research.searchHits = [](std::vector<QString> words, int, std::optional<QSet<QString>>) {
        return Future<std::vector<chat::MessageSearchHit>>::ready(
            {{words.front(), QStringLiteral("$order"), QStringLiteral("!orders"), {}, 1.0}});
    };
    // Two events exist, so any id other than that of the order gives the photo.
    ports.research.eventById = [&chat](QString, QString id) {
        return Future<std::optional<chat::ChatEvent>>::ready(id == chat[0].id() ? chat[0] : chat[1]);
    };
    std::vector<QString> looked;
    // Reports the kind of file, derived from the event, and no further detail; what the photo
    // shows comes from lookAt.
    ports.research.fileOf = [](const chat::ChatEvent& event) {
        return Future<VarnelMessageFile>::ready(VarnelMessageFile{VarnelMediaTools::kindOf(event), std::nullopt});
    };
    ports.research.lookAt = [&looked](const chat::ChatEvent& event) {
        // The ids are recorded so that the check below catches a second look at the same photo as
        // well as a missing one.
        looked.push_back(event.id());
        return Future<std::string>::ready("Three cakes with pink icing.");
    };
    ports.linkedAccounts = [] { return std::vector<VarnelLinkedAccount>{{QStringLiteral("WhatsApp (+971500000001)"), false}}; };
    ports.owner = [] { return Future<VarnelOwner>::ready(VarnelOwner{QStringLiteral("Ada"), QStringLiteral("Mills"), {}, {}}); };
    ports.workspaceUid = [] { return QStringLiteral("org"); };
    ports.createCollections = [&created](std::vector<collection::Collection> made) {
        created = made;
        return Future<std::vector<collection::Collection>>::ready(std::move(made));
    };
    *designer = new VarnelDesigner(assistant.designLinks(), ports, &assistant);
    QStringList progress;
    // The changed signal covers more than progress, so a line equal to the last one recorded is
    // dropped. The list then shows each step of the progress once in a row.
    QObject::connect(&assistant, &VarnelController::changed, [&] {
        const std::optional<QString>& line = assistant.runState().progressText;
        if (line && (progress.isEmpty() || progress.back() != *line))
            progress << *line;
    });

    // This one await covers the reader's work and the design up to its first question, where the
    // turn waits for the user.
    await(assistant.sendMessage(QStringLiteral("organise my chats")));
    // The design first sends one reader, whose four requests search, read, look and report.
    std::vector<model::CapturedRequest> designRequests;
    // Readers have a span name of their own, which keeps their requests apart from those of the
    // design that sent them.
    std::vector<model::CapturedRequest> readerRequests;
    for (const model::CapturedRequest& request : m_model->requests()) {
        if (request.spanName == "ask_ai_design")
            designRequests.push_back(request);
        if (request.spanName == "ask_ai_design_reader")
            readerRequests.push_back(request);
    }
    ASSERT_EQ(readerRequests.size(), 4u) << "search, read, look and the report";
    // A request repeats the conversation so far, so the last one holds the results of the search,
    // the reading and the look, and a single body is enough to check all three.
    const std::string& reported = readerRequests.back().rawBody;
    for (const char* result : {"Messages mentioning order, best first:", "Omar orders (c1) · one-to-one · ",
                               "(5 Mar 2025, in Omar orders): Three cakes with pink icing."})
        EXPECT_NE(reported.find(result), std::string::npos) << result << "\n" << reported;
    EXPECT_EQ(looked, std::vector<QString>{QStringLiteral("$photo")}) << "the photo was looked inside once";
    // At least two, because index 1 is read next; the exact number is left to the demo model.
    ASSERT_GE(designRequests.size(), 2u);
    const std::string afterReaders = designRequests[1].rawBody;
    // The body is raw JSON, so a quote inside the text appears as a backslash and a quote, and a
    // line break as a backslash and an n. The doubled backslashes in this literal produce exactly
    // those characters.
    EXPECT_NE(afterReaders.find("Reader 1 (Search \\\"order\\\", read c1 and look inside its first file.):\\nRead c1 "
                                "and looked inside m"),
              std::string::npos)
        << afterReaders;
    EXPECT_TRUE(progress.contains(QStringLiteral("Looked inside a file in Omar orders"))) << progress.join(" | ").toStdString();
    EXPECT_TRUE(progress.contains(QStringLiteral("Reading your order chats…"))) << progress.join(" | ").toStdString();
    ASSERT_TRUE(assistant.conversationState().pendingQuestion) << lastAssistantText();
    const VarnelQuestionPtr asked = assistant.conversationState().pendingQuestion->question;
    ASSERT_EQ(asked->asks.size(), 1u);
    EXPECT_EQ(asked->asks[0].question, QStringLiteral("Should I keep track of payments as well?"));

    VarnelAskAnswer yes;
    yes.picked = {0};
    await(assistant.answer(VarnelAnswered{{yes}}));
    ASSERT_TRUE(assistant.conversationState().pendingQuestion);
    EXPECT_EQ(assistant.conversationState().pendingQuestion->question->title, QStringLiteral("Create 2 collections?"));

    await(assistant.answer(VarnelPicked{0}));
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0].name(), QStringLiteral("Customer orders"));
    EXPECT_EQ(created[1].name(), QStringLiteral("Payments"));
}

// Joins the design with the backend: the plan is created through the bulk call, the stored rows
// are compared with what came back, and the set-up step has to appear without another request to
// the model.
TEST_F(VarnelSetupStandInTest, APlanCreatedOnTheBackendIsFollowedByTheSetUpStepCard)
{
    std::vector<collection::Collection> created;
    auto designer = std::make_shared<VarnelDesigner*>(nullptr);
    // The capture copies the adjustment made by SetUp before m_adjust is overwritten. It runs
    // first, so the set-up ports are in place and offerOrganise only adds the tool and the texts.
    m_adjust = [designer, setup = m_adjust](VarnelControllerPorts& ports) {
        setup(ports);
        offerOrganise(ports, designer);
    };
    VarnelController& assistant = controller();
    // Through the backend's bulk creation, as the collection service sends it.
    auto create = [this, &created](std::vector<collection::Collection> made) -> Future<std::vector<collection::Collection>> {
        // The collections handed back are parsed from the backend's answer and not reused from
        // made, so the uids compared below are those the backend returned.
        nlohmann::json rows = nlohmann::json::array();
        for (const collection::Collection& c : made)
            rows.push_back(nlohmann::json::parse(c.toJson().dump()));
        Future<nlohmann::json> creating = m_client->schema("public").rpc("collections_create_bulk", {{"p_collections", rows}});
        const nlohmann::json answer = co_await creating;
        std::vector<collection::Collection> out;
        for (const nlohmann::json& row : answer)
            out.push_back(collection::Collection::fromJson(Json::parse(row.dump())));
        created = out;
        co_return out;
    };
    *designer = new VarnelDesigner(assistant.designLinks(), organisePorts(*m_services, m_org, create), &assistant);
    organiseUntilThePlanCard(*m_model, assistant);
    if (HasFatalFailure())
        return;
    // Remembered before the plan is accepted, so that the last check can show that creating the
    // collections used no model request.
    const std::size_t asked = askRequests().size();

    await(assistant.answer(VarnelPicked{0}));
    ASSERT_EQ(created.size(), 2u);
    const nlohmann::json stored =
        await(m_client->schema("public").from("collections").select("*").eq("organisation", m_org.toStdString()).execute());
    // Looked up by name, because the query asks for no order and the organisation also holds the
    // Orders and Leads rows from SetUp.
    std::map<std::string, nlohmann::json> byName;
    for (const nlohmann::json& row : stored)
        byName[row.value("name", std::string())] = row;
    ASSERT_TRUE(byName.contains("Customer orders") && byName.contains("Payments")) << stored.dump();
    for (const collection::Collection& c : created) {
        const nlohmann::json& row = byName[c.name().toStdString()];
        EXPECT_EQ(row.value("uid", std::string()), c.uid().toStdString());
        QStringList fields;
        for (const nlohmann::json& field : row["config"]["fields"])
            fields << QString::fromStdString(field.value("name", std::string()));
        // Comparing the lists checks the order of the fields as well as their names.
        EXPECT_EQ(fields, (QStringList{QStringLiteral("Customer"), QStringLiteral("Amount")})) << c.name().toStdString();
    }
    // With a linked account the set-up step card follows at once, without a model turn.
    const VarnelQuestionPtr step = pending();
    ASSERT_TRUE(step);
    EXPECT_EQ(step->title, QStringLiteral("Start organising?"));
    EXPECT_EQ(askRequests().size(), asked);
}

} // namespace varnel_stand_in_test
} // namespace pellum::dorvik::varnel::test
