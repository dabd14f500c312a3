// One chunk read end to end by the record-extraction agent: a customer's chat on the
// homeserver stand-in, rendered as the model reads it, drafted by the demo model of the
// model-provider stand-in behind the backend's proxy, and resolved into records whose
// photos come from the chat download.
#include "DraftLookupsStore.h"
#include "DraftingFixtures.h"
#include "FakeRecordLookups.h"
#include "HomeserverEvents.h"

#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/dorvik/agents/AgentExtractRecords.h"
#include "services/dorvik/agents/DorvikRoomMessageExtended.h"
#include "services/dorvik/drafting/AttachmentResolver.h"
#include "services/dorvik/drafting/DraftRecordsTool.h"
#include "services/dorvik/inference/rest/AgentLoop.h"
#include "services/dorvik/inference/rest/providers/AnthropicProvider.h"
#include "services/dorvik/inference/rest/providers/OpenAiProvider.h"
#include "services/dorvik/inference/rest/providers/VertexProvider.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikRoomMessage.h"
#include "services/files/paths/FilePaths.h"
#include "services/supabase/HttpClient.h"
#include "services/supabase/SecretStore.h"
#include "services/supabase/SupabaseClient.h"
#include "testing/backend/BackendServer.h"
#include "testing/model/DemoModel.h"
#include "testing/model/ModelServer.h"
#include "tests/services/contact/FakeContactService.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/RealMediaLibrary.h"
#include "tests/testing/homeserver/SignedInHomeserver.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace pellum::dorvik::test {
namespace agent_extract_records_seen_test {

using collection::Record;
using pellum::test::await;
using WireJson = nlohmann::json;

// Runs one seeded chat through AgentExtractRecords once per provider and checks that each run
// drafts the same single record. SetUp builds a chain in which each link needs an address from the
// one before: the model server, the backend that forwards to it, a signed-in client, the
// homeserver, and lastly the seeded room. readChunk then carries the chat from rendered messages
// to the agent loop, while collect copies the drafted records out of the tool's answers on their
// way back. The servers, the seeded events and m_records are shared by the runs of a test; the
// budget, the staging area and the conversation belong to one run.
const QString kAnn = QStringLiteral("@ann:pellum.test");

class AgentExtractRecordsSeenTest : public DraftLookupsStore
{
protected:
    void SetUp() override
    {
        DraftLookupsStore::SetUp();
        // An ASSERT that fails inside the base SetUp leaves only that function, so without this
        // check the servers would be started on a half-built store.
        if (HasFatalFailure())
            return;
        files::FilePaths& paths = m_paths;
        const QString temporary = m_dir.filePath(QStringLiteral("tmp-root"));
        const QString permanent = m_dir.filePath(QStringLiteral("support-root"));
        // The directories are set before initialize() is awaited. The callbacks own copies of the
        // two strings, so they don't depend on these locals after SetUp returns.
        paths.setDirectories({[temporary] { return temporary; }, [permanent] { return permanent; }});
        await(paths.initialize());

        // The model stand-in's demo model behind the backend's proxy, reached signed in.
        model::ModelOptions modelOptions;
        // Port 0 lets the system pick a free port, so parallel runs don't collide. The real number
        // is known only from what start() returns.
        modelOptions.port = 0;
        modelOptions.demo = false;
        m_model = std::make_unique<model::ModelServer>(modelOptions);
        // Every request is answered here by demoAnswer, so the replies depend on what the agent
        // sent and not on a script written for this test.
        m_model->setHandler([](const model::CapturedRequest& request) -> std::optional<model::Script> {
            return model::demoAnswer(request, 0);
        });
        auto options = backend::BackendOptions::inProcess(m_dir.filePath(QStringLiteral("backend")).toStdString());
        // The model server is started inside this expression because the backend takes its options
        // at construction: the address must be complete before BackendServer is made.
        options.modelUrl = "http://127.0.0.1:" + std::to_string(m_model->start());
        m_backend = std::make_unique<backend::BackendServer>(options);
        m_backendPort = m_backend->start();
        m_client = await(supabase::SupabaseClient::create(
            {m_backend->url(), "", std::make_shared<supabase::InMemorySecretStore>(), "supabase.session"}));
        await(m_client->auth().signInWithOtp("ann@example.com"));
        // The one-time code is read straight from the backend, so it has to be asked for after
        // signInWithOtp. The assertion guards the dereference on the next line.
        const auto code = m_backend->codeFor("ann@example.com");
        ASSERT_TRUE(code.has_value());
        // token() later dereferences the current session without a check, so a sign-in that gives
        // no session has to end the test here.
        ASSERT_TRUE(await(m_client->auth().verifyOtp("ann@example.com", *code)).session.has_value());

        m_home = std::make_unique<pellum::test::SignedInHomeserver>(m_dir.filePath(QStringLiteral("home")).toStdString());
        // These callbacks hold copies of the address and the token, not a pointer to m_home. The
        // third one captures the shared pointer to the HTTP client, so the raw pointer it returns
        // stays valid as long as the callback exists.
        m_access.homeserver = [base = QUrl(QString::fromStdString(m_home->url()))] { return base; };
        m_access.bearerToken = [token = QString::fromStdString(m_home->token())] { return std::optional<QString>(token); };
        m_access.http = [http = m_http] { return http.get(); };

        // The test reads values back by keys made from these labels, such as customer_name for
        // "Customer name", so renaming a label breaks its lookups. Photos has to allow multiple
        // files, as the chat holds two.
        m_orders = collectionOf("orders", "Orders",
                                {{"text", "Customer name"},
                                 {"text", "Phone"},
                                 {"text", "Email"},
                                 {"price", "Amount"},
                                 {"date", "Delivery date"},
                                 {"file", "Photos", Json::parse(R"({"fileType":"image","multiple":true})")}},
                                0);
        storeCollection(*m_orders);
        // seedChat contains an assertion that leaves only seedChat itself. It is the last step of
        // SetUp, so nothing runs on a half-seeded room, and the test body is skipped after such a
        // failure.
        seedChat();
    }

    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, which is why the two servers are tested for
        // null. They go down in the reverse of their start order: the backend stops before the
        // model server it forwards to, and the base store goes last.
        pellum::test::settle();
        m_home.reset();
        if (m_backend)
            m_backend->stop();
        if (m_model)
            m_model->stop();
        DraftLookupsStore::TearDown();
    }

    //! Mira's one-to-one chat: who she is, how to reach her, what she orders for when,
    //! and two photos of the cake she wants.
    void seedChat()
    {
        const std::string mira = "whatsapp_447700900123";
        const std::string first = m_home->upload(kOnePixelPng, "image/png");
        // Sixteen extra bytes make the second upload differ from the first in content and in size,
        // so the two photos can't be taken for one file. The same 16 is added to the size given in
        // the cake2 event.
        const std::string second = m_home->upload(kOnePixelPng + std::string(16, '\0'), "image/png");
        auto photo = [&](const std::string& id, const std::string& uri, std::size_t size) {
            return WireJson{{"id", id}, {"kind", "event"}, {"sender", mira}, {"type", "m.room.message"},
                            {"content", {{"msgtype", "m.image"}, {"body", id + ".png"}, {"url", uri},
                                         {"info", {{"mimetype", "image/png"}, {"size", size}}}}}};
        };
        // The member event gives the sender a display name, and its state_key has to be the full
        // user id, so the bare name in mira is wrapped in "@" and the server part here.
        const WireJson room = m_home->post(
            "/_test/rooms",
            {{"creator", "ann"},
             {"name", "Mira Jones"},
             {"members", {mira}},
             {"events",
              {{{"kind", "event"}, {"sender", mira}, {"type", "m.room.member"},
                {"state_key", "@" + mira + ":pellum.test"},
                {"content", {{"membership", "join"}, {"displayname", "Mira Jones"}}}},
               photo("cake1", first, kOnePixelPng.size()),
               photo("cake2", second, kOnePixelPng.size() + 16),
               {{"id", "order"},
                {"sender", mira},
                {"body", "Hi, I am Mira Jones. I would like this cake for €45.50, delivered on 12 June 2026. "
                         "Phone +44 7700 900123, email mira@example.com"}},
               {{"id", "thanks"}, {"sender", "ann"}, {"body", "Thank you, noted!"}}}}});
        m_roomId = QString::fromStdString(room.at("room_id").get<std::string>());
        for (const auto& [label, eventId] : room.at("events").items())
            m_ids[label] = QString::fromStdString(eventId.get<std::string>());
        std::map<std::string, std::string> names;
        // The range expression is evaluated once, before the first pass, so the names roomTimeline
        // collects are already there for every chatEventOf call.
        for (const WireJson& event : roomTimeline(*m_home, m_roomId.toStdString(), names))
            m_events.push_back(chatEventOf(event, names));
        // Five events were posted, but the membership change is not among the chat events: two
        // photos, the order and the thank-you leave four.
        ASSERT_EQ(m_events.size(), 4u);
    }

    //! The chunk's messages as the model reads them, each with its event.
    std::vector<std::shared_ptr<DorvikRoomMessageExtended>> rendered() const
    {
        std::vector<std::shared_ptr<DorvikRoomMessageExtended>> out;
        // Each rendered message is paired with its event by id, because the extended message needs
        // both. The result follows the order of fromChatEvents, and a message whose id matches no
        // event would be left out.
        for (const DorvikRoomMessage& message : DorvikRoomMessage::fromChatEvents(m_events, kAnn, DorvikRoomMessage::Sources{}))
            for (const chat::ChatEventPtr& event : m_events)
                if (event->id() == message.id())
                    out.push_back(std::make_shared<DorvikRoomMessageExtended>(event, message.toString().toStdString()));
        return out;
    }

    //! What one chunk gave: the records drafted, the report, the counters.
    struct Chunk
    {
        std::vector<Record> records;
        std::optional<extraction::ExtractionReport> report;
        // Counts drafts, not calls of the tool: one draft_records call with two outcomes adds two.
        int draftCalls = 0;
        int draftCallsEmpty = 0;
        bool hitCap = false;
        //! The conversation as it ended, for failure messages.
        std::string transcript;
    };

    //! The chunk read by the agent over \a provider, drafting into a staging area of its own.
    Chunk readChunk(std::shared_ptr<LlmProvider> provider)
    {
        const auto messages = rendered();
        // Indexes the messages by event id, which is how the draft tool gets from an id the model
        // cites back to the message and its photos.
        DraftMessages cited;
        for (const auto& message : messages)
            cited.add(message->event()->id().toStdString(), message);

        // The tool and the agent get the same budget object. The tool spends it and the agent
        // reads from it that the limit was reached, so separate objects would hide the cap.
        auto budget = std::make_shared<DraftRecordsBudget>();
        budget->limit = 100;
        auto drafted = std::make_shared<std::vector<Record>>();
        DraftRecordsTool::Inputs drafting;
        drafting.collections = [orders = *m_orders] { return std::vector<collection::Collection>{orders}; };
        // staging() is called once, when the callback is made, so all calls in this chunk draft
        // into the same area.
        drafting.stagingOf = [staging = staging()] { return staging; };
        drafting.me = [] { return std::optional<QString>(QStringLiteral("user-ann")); };
        drafting.messagesOf = [cited](const ConversationPtr&) { return cited; };
        drafting.organisationUid = QStringLiteral("org-1");
        drafting.userId = kAnn;
        drafting.budget = budget;
        drafting.chatPartners = QHash<QString, QString>{{m_roomId, QStringLiteral("Mira Jones")}};
        // This assigns the whole resolver, so it must come before the lines that replace single
        // parts of it; placed after them it would undo them.
        drafting.resolver = resolverDeps();
        drafting.resolver.attachments = std::make_shared<AttachmentResolver>(storage(), m_access);
        drafting.resolver.contacts.contacts = std::make_shared<pellum::test::FakeContactService>();
        drafting.resolver.contacts.cards = [](const chat::ChatEvent&) -> chat::ContactCards { return std::nullopt; };
        drafting.resolver.records = m_records;
        drafting.resolver.phraseSearch = [](QString, QString) {
            return Future<std::vector<chat::PhraseHit>>::ready({});
        };
        const DorvikLlmTool inner = DraftRecordsTool::asTool(std::move(drafting));
        // The copy keeps the tool's name, schema and other settings and swaps only the handler.
        // That lets the test see the records without changing what the model or the agent sees.
        const DorvikLlmTool collecting = inner.copyWith(
            [drafted, handler = inner.handler()](const std::string& callId, const std::optional<Json>& arguments,
                                                 const ToolPreviewCallback& preview, const ConversationPtr& conversation) {
                return collect(drafted, handler, callId, arguments, preview, conversation);
            });

        AgentExtractRecords::Inputs inputs;
        inputs.budget = budget;
        inputs.chats = {extraction::ChunkChats::Chat{true, std::nullopt, QStringLiteral("Mira Jones"),
                                                     QStringLiteral("+447700900123"), m_roomId}};
        inputs.collections = {*m_orders};
        inputs.draftTool = collecting;
        inputs.organisationName = QStringLiteral("Mira's Bakery");
        inputs.mediaPolicy = collection::MediaPolicy{};
        inputs.roomIds = {m_roomId};
        inputs.lookups = m_records;
        inputs.environment = m_environment->shared();
        AgentExtractRecords agent(std::move(inputs));

        const ConversationPtr conversation = await(agent.asConversation());
        conversation->isAutopilot = true;
        conversation->reasoningEffort = "low";
        // The brief can be empty, and then no message is added for it. Otherwise it goes ahead of
        // the chat, so the model knows whose chat it is before reading it, and the request to
        // draft comes last.
        const QString brief = agent.chunkBrief();
        if (!brief.isEmpty())
            conversation->addMessage(DorvikLlmMessage::user(brief.toStdString()));
        for (const auto& message : messages)
            conversation->addMessage(message);
        conversation->addMessage(DorvikLlmMessage::user("Draft the records of these chats, then file the report."));
        AgentLoopPorts ports;
        ports.provider = std::move(provider);
        AgentLoop loop(std::move(ports));
        // The report and the counters are filled by tool calls during the run, so they are read
        // only after it has ended. The agent is a local of this function and outlives the loop for
        // that reason.
        await(loop.run(conversation), std::chrono::seconds(60));

        Chunk chunk;
        chunk.records = *drafted;
        chunk.report = agent.report();
        chunk.draftCalls = agent.draftCalls();
        chunk.draftCallsEmpty = agent.draftCallsEmpty();
        chunk.hitCap = agent.hitCap();
        chunk.transcript = conversation->toString();
        return chunk;
    }

    // A coroutine copies its parameters into its frame but not what they refer to. Taking them by
    // value keeps the arguments alive while the handler is awaited, even after the calling lambda
    // has returned.
    static Future<ToolAnswer> collect(std::shared_ptr<std::vector<Record>> drafted, DorvikLlmTool::Handler handler,
                                      std::string callId, std::optional<Json> arguments, ToolPreviewCallback preview,
                                      ConversationPtr conversation)
    {
        Future<ToolAnswer> answering = handler(callId, arguments, preview, conversation);
        ToolAnswer answer = co_await answering;
        // The pointer form of any_cast gives null for another payload type instead of throwing, so
        // such answers pass through untouched. Dereferencing the record relies on drafted()
        // returning only outcomes that have one.
        if (const auto* result = std::any_cast<DraftRecordsResult>(&answer.payload))
            for (const DraftOutcome* outcome : result->drafted())
                drafted->push_back(*outcome->record);
        co_return answer;
    }

    QString proxy() const { return QStringLiteral("http://127.0.0.1:%1/functions/v1").arg(m_backendPort); }
    QString token() const { return QString::fromStdString(m_client->auth().currentSession()->accessToken); }

    //! The record's values as the collection shows them, by field key, and its files' names.
    std::map<std::string, std::string> valuesOf(const Record& record) const
    {
        std::map<std::string, std::string> out;
        for (const collection::FieldValuePtr& value : record.values())
            out[value->field()->key().toStdString()] = value->display(m_environment->environment()).toStdString();
        return out;
    }

    // Declared first and so destroyed last among these members: the directory is removed only
    // after the servers and the paths that use it are gone.
    QTemporaryDir m_dir;
    std::unique_ptr<model::ModelServer> m_model;
    std::unique_ptr<backend::BackendServer> m_backend;
    int m_backendPort = 0;
    std::shared_ptr<supabase::SupabaseClient> m_client;
    std::unique_ptr<pellum::test::SignedInHomeserver> m_home;
    std::shared_ptr<supabase::HttpClient> m_http = std::make_shared<supabase::HttpClient>();
    files::ChatMediaAccess m_access;
    // storage() hands out a pointer to this member, so nothing built from it may outlive the
    // fixture.
    files::FilePaths m_paths;
    //! The test's file roots, as the chat media cache takes them.
    files::FileStorage storage() { return {&m_paths, nullptr, {}, ::pellum::test::realMediaLibrary()}; }
    std::optional<collection::Collection> m_orders;
    QString m_roomId;
    std::map<std::string, QString> m_ids;
    std::vector<chat::ChatEventPtr> m_events;
    std::shared_ptr<FakeRecordLookups> m_records = std::make_shared<FakeRecordLookups>();
};

TEST_F(AgentExtractRecordsSeenTest, ACustomersChatBecomesOneOrderWithItsValuesAndPhotosOnEveryPlatform)
{
    // The list holds factories, not providers, so each provider is made when its turn comes. All
    // three get the same model name, address and token, which leaves the wire format as the
    // difference under test.
    const std::vector<std::pair<const char*, std::function<std::shared_ptr<LlmProvider>()>>> platforms = {
        {"openai",
         [&] { return std::make_shared<OpenAiProvider>(ProviderContext{}, LanguageModel{QStringLiteral("demo")}, proxy(), token()); }},
        {"anthropic",
         [&] { return std::make_shared<AnthropicProvider>(ProviderContext{}, LanguageModel{QStringLiteral("demo")}, proxy(), token()); }},
        {"vertex",
         [&] { return std::make_shared<VertexProvider>(ProviderContext{}, LanguageModel{QStringLiteral("demo")}, proxy(), token()); }},
    };
    std::optional<std::map<std::string, std::string>> firstValues;
    for (const auto& [platform, make] : platforms) {
        const Chunk chunk = readChunk(make());
        ASSERT_EQ(chunk.records.size(), 1u) << platform << "\n" << chunk.transcript;
        const Record& order = chunk.records[0];
        const std::map<std::string, std::string> values = valuesOf(order);
        EXPECT_EQ(values.at("customer_name"), "Mira Jones") << platform;
        EXPECT_NE(values.at("phone").find("7700 900123"), std::string::npos) << platform << ": " << values.at("phone");
        EXPECT_EQ(values.at("email"), "mira@example.com") << platform;
        // Searching for "45.5" accepts both "45.5" and "45.50", with or without a currency sign.
        // The phone and the date are matched by a part for the same reason: their display form may
        // vary.
        EXPECT_NE(values.at("amount").find("45.5"), std::string::npos) << platform << ": " << values.at("amount");
        EXPECT_NE(values.at("delivery_date").find("2026"), std::string::npos) << platform << ": " << values.at("delivery_date");
        // This has to hold before the search below, whose result is dereferenced at once: without
        // a photos value that would read past the end.
        ASSERT_EQ(values.count("photos"), 1u) << platform << "\n" << chunk.transcript;
        const auto photos = std::dynamic_pointer_cast<const collection::FileValue>(
            *std::find_if(order.values().begin(), order.values().end(),
                          [](const collection::FieldValuePtr& value) { return value->field()->key() == "photos"; }));
        ASSERT_TRUE(photos) << platform;
        EXPECT_EQ(photos->files().size(), 2u) << platform << ": both photos sit on the file field";
        ASSERT_FALSE(order.chats().empty());
        EXPECT_EQ(order.chats()[0].roomId, m_roomId);

        ASSERT_TRUE(chunk.report) << platform << ": the report was filed";
        EXPECT_EQ(chunk.report->outcome(), extraction::ReportOutcome::done) << platform;
        // One draft and none empty means the model asked for a single record and got it, with no
        // failed attempt before it.
        EXPECT_EQ(chunk.draftCalls, 1) << platform;
        EXPECT_EQ(chunk.draftCallsEmpty, 0) << platform;
        EXPECT_FALSE(chunk.hitCap) << platform;
        // The first platform sets the yardstick and is compared with itself; the comparison counts
        // from the second one on.
        if (!firstValues)
            firstValues = values;
        EXPECT_EQ(values, *firstValues) << platform << ": the same chunk gives the same record everywhere";
    }
    // Every request went through the backend's proxy, marked as background work.
    ASSERT_FALSE(m_model->requests().empty());
    for (const model::CapturedRequest& request : m_model->requests())
        EXPECT_EQ(request.header("x-autopilot"), "true") << request.path;
}

} // namespace agent_extract_records_seen_test
} // namespace pellum::dorvik::test
