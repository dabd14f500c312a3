// Seen working: one chunk step over a room seeded on the homeserver stand-in and synced
// into the chat store by the stand-in core, read by the record-extraction agent against
// the model-provider stand-in. The prompt the stand-in received is compared with a golden
// text; the media are read through the stand-in too, each reply after a delay.
#include "core/async/Async.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatReactionDataAccess.h"
#include "services/chat/data/tables/ChatRoomDataAccess.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/data/tables/CollectionRecordFieldValueDataAccess.h"
#include "services/database/service/WriteQueue.h"
#include "services/dorvik/agents/DorvikAgent.h"
#include "services/dorvik/agents/RecordLookups.h"
#include "services/dorvik/inference/rest/AgentLoop.h"
#include "services/dorvik/inference/rest/providers/OpenAiProvider.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmMessage.h"
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"
#include "services/extraction/data/tables/ExtractionRoomStateDataAccess.h"
#include "services/extraction/models/ContactStaging.h"
#include "services/extraction/runner/ExtractionCarryIn.h"
#include "services/extraction/runner/ExtractionKnownRecords.h"
#include "services/extraction/runner/ExtractionRunner.h"
#include "services/extraction/runner/MediaExpander.h"
#include "testing/model/ModelServer.h"
#include "tests/native/varnel_core/HomeserverFixture.h"
#include "tests/services/database/RecordingCore.h"
#include "tests/services/extraction/RunnerTestSupport.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>

namespace pellum::test {
// Named after the file: unity builds compile the tests of this binary side by side.
namespace extraction_prompt_seen_test {

using collection::Collection;
using collection::Record;
using database::Value;
using dorvik::ConversationPtr;
using extraction::ExtractionChunk;
using extraction::ExtractionRunner;
using extraction::ExtractionRunResult;
using extraction::ExtractionWindow;
using WireJson = nlohmann::json;

// Epoch milliseconds. Every other time in the fixture is an offset from here, and chunk() asks the
// store for the range that begins exactly at this instant, so the intro message is the first one
// inside it.
constexpr std::int64_t kStart = 1714550400000; // 2024-05-01T08:00:00Z
constexpr std::int64_t kMinute = 60 * 1000;
// Milliseconds the model server waits before a piece of a media reading. The steps are waited for
// in real time, so raising this lengthens the test.
constexpr int kReadingDelayMs = 120;

//! Alice's group with Bob: an order asked two days before, then the stretch to read: a
//! text, four photos in a row, a voice note, a PDF and Alice's reply to the old order.
WireJson roomFixture()
{
    // Two days are 2 * 24 * 60 minutes, which puts the order at 08:00 UTC on 29 April. That is
    // outside the range chunk() fetches, so the order can reach the prompt only as something
    // carried in.
    const std::int64_t earlier = kStart - 2 * 24 * 60 * kMinute;
    WireJson events = {
        {{"id", "order"}, {"kind", "text"}, {"sender", "bob"}, {"ts", earlier},
         {"body", "Could you bake a lemon cake for Friday, 3 May?"}},
        {{"id", "intro"}, {"kind", "text"}, {"sender", "bob"}, {"ts", kStart},
         {"body", "Here is how the cake should look, and what to write on it"}},
    };
    // The offsets from kStart are 60, 65, 70 and 75 seconds. The distinct times give the photos a
    // definite order in the chat store.
    for (int i = 1; i <= 4; ++i)
        events.push_back({{"id", "photo" + std::to_string(i)}, {"kind", "image"}, {"sender", "bob"},
                          {"ts", kStart + kMinute + (i - 1) * 5000}});
    events.push_back({{"id", "voice"}, {"kind", "voice"}, {"sender", "bob"}, {"ts", kStart + 3 * kMinute}});
    events.push_back({{"id", "pdf"}, {"kind", "file"}, {"sender", "bob"}, {"ts", kStart + 3 * kMinute + 20000}});
    // This reply points at an event older than the stretch, so the chunk holds the answer but not
    // the message it answers. It is also the newest event, which is why seed() waits for it.
    events.push_back({{"id", "answer"}, {"kind", "reply"}, {"sender", "alice"}, {"target", "order"},
                      {"ts", kStart + 10 * kMinute}, {"body", "Yes, the lemon cake is on for Friday."}});
    // The "id" values are names local to the fixture. The homeserver hands back its own event ids
    // under these names, and seed() keeps the mapping.
    return {{"creator", "alice"}, {"name", "Cakes with Bob"}, {"members", {"bob"}}, {"events", events}};
}

//! Reads one medium with the stand-in: a conversation of its own, named after the event,
//! whose reply is the reading.
Future<QString> readWithModel(std::shared_ptr<dorvik::OpenAiProvider> provider, chat::ChatEvent event)
{
    // The parameters of this coroutine are taken by value because its frame outlives the call:
    // references to the caller's arguments could dangle once it has suspended at co_await.
    auto conversation = dorvik::DorvikLlmConversation::withSystemPrompt("Describe the medium of the message.");
    // This name has to equal the one scriptModel() queues the reading under, "read " plus the
    // event id. The test also counts readings by this prefix in the x-span-name header.
    conversation->spanName = "read " + event.id().toStdString();
    conversation->addMessage(dorvik::DorvikLlmMessage::user("Read the medium of " + event.id().toStdString()));
    Future<dorvik::StepResult> step = provider->callModel(conversation, {});
    const dorvik::StepResult result = co_await step;
    // A reply without content becomes an empty reading rather than an error.
    co_return QString::fromStdString(result.message()->content().value_or(""));
}

//! The chat as the model reads it: every message's role and text, system prompt left out.
std::string promptText(const nlohmann::ordered_json& body)
{
    // The result is one block per message in request order. A user message "Hi" becomes "===
    // user", a line break, "Hi" and another line break.
    std::string out;
    for (const auto& message : body.at("messages")) {
        const std::string role = message.value("role", "");
        if (role == "system")
            continue;
        // Content may be a plain string or an array of parts, whose texts are joined without a
        // separator. A part without text adds nothing, and content of another kind, such as null,
        // leaves the block with its role line alone.
        std::string content;
        if (message.contains("content") && message["content"].is_string())
            content = message["content"].get<std::string>();
        else if (message.contains("content") && message["content"].is_array())
            for (const auto& part : message["content"])
                content += part.value("text", "");
        out += "=== " + role + "\n" + content + "\n";
    }
    return out;
}

// Reading goes through real table classes on the core's database and a real provider talking to a
// local model server. Drafting and committing are replaced in ports(), so a step's outcome lands
// in m_committedCoverage and m_committedStates and the tables stay as seeded. A test calls seed(),
// seedWhatCameBefore() and scriptModel() in that order before step(), because each uses ids or
// rows from the one before.
class ExtractionPromptSeenTest : public CoreSyncTest
{
protected:
    // The zone is changed before the base class starts the core, so nothing the base sets up sees
    // the old one.
    void SetUp() override
    {
        // Prompts write local times: pin the zone so the golden text holds anywhere.
        if (const char* zone = std::getenv("TZ"))
            m_zone = zone;
        setenv("TZ", "UTC", 1);
        // The C library keeps the zone it has already read, so a changed TZ takes effect for local
        // times after tzset().
        tzset();
        CoreSyncTest::SetUp();
        // A fatal assertion in the base SetUp() returns from that function alone. Without this
        // check the code below would go on to use an app that may not have started.
        if (HasFatalFailure())
            return;
        auto& c = app->connection();
        // The uid 'org-1' is the organisation used by the seeded record, the coverage, the room
        // state and the run context. They must agree for the lookups to find what was seeded.
        await(c.execute("INSERT INTO organisations (id, uid, name, country, superadmin_uid) "
                        "VALUES (1, 'org-1', 'Lemon Tree Bakery', 'KE', 'u1')"));
        // The uid 'c1' is the one m_orders is built with, so rows written for m_orders.uid()
        // belong to this collection.
        await(c.execute("INSERT INTO collections (uid, organisation, prefix, name, description) "
                        "VALUES ('c1', 'org-1', 'OR', 'Collection c1', '')"));
        // The shared pointer is made with an empty owner, so it points at the app's connection
        // without keeping it alive or deleting it. The tables built from this provider must
        // therefore be gone before the app is.
        const database::ConnectionProvider provider(
            [this] { return std::shared_ptr<database::Connection>(std::shared_ptr<void>(), &app->connection()); }, m_writes);
        // The table classes reach each other through callbacks that look up the member when
        // called, so one can be built before its sibling is assigned. The callbacks capture this
        // and are valid only as long as the fixture.
        m_members = std::make_unique<chat::ChatRoomMemberDataAccess>(c, [] { return QStringLiteral("org-1"); });
        m_events = std::make_unique<chat::ChatEventDataAccess>(c, [this]() -> chat::ChatRoomMemberDataAccess& { return *m_members; });
        m_reactions = std::make_unique<chat::ChatReactionDataAccess>(
            c, [this]() -> chat::ChatRoomMemberDataAccess& { return *m_members; });
        chat::ChatRoomDataAccess::Siblings siblings{[this]() -> chat::ChatRoomMemberDataAccess& { return *m_members; },
                                                    [this]() -> chat::ChatEventDataAccess& { return *m_events; },
                                                    [this]() -> chat::ChatReactionDataAccess& { return *m_reactions; }};
        // The user id is asked for through a callback because m_me is still empty here; seed()
        // fills it in once the senders are stored.
        m_rooms = std::make_unique<chat::ChatRoomDataAccess>(c, siblings, [this] { return m_me; }, nullptr);
        m_coverage = std::make_unique<extraction::ExtractionCoverageDataAccess>(provider);
        m_states = std::make_unique<extraction::ExtractionRoomStateDataAccess>(provider);
        // The schema lookup answers null for every field uid. That is enough here because the one
        // record the test stores has no field values.
        m_values = std::make_unique<collection::CollectionRecordFieldValueDataAccess>(
            provider, [](const QString&) { return collection::SchemaFieldPtr(); }, *m_environment);
        // The record table is given the value table by reference, so m_values has to be created
        // first and released last.
        m_records = std::make_unique<collection::CollectionRecordDataAccess>(provider, *m_values);

        model::ModelOptions options;
        // Port 0 lets the operating system pick a free port, so parallel test runs don't collide.
        // The address is therefore read from url() after start().
        options.port = 0;
        m_model = std::make_unique<model::ModelServer>(options);
        m_model->start();
        // The provider is pointed at the local server's address, so requests go over real HTTP and
        // the server can show the headers and body it received.
        m_provider = std::make_shared<dorvik::OpenAiProvider>(dorvik::ProviderContext{},
                                                              dorvik::LanguageModel{QStringLiteral("demo")},
                                                              QString::fromStdString(m_model->url()) + "/v1",
                                                              QStringLiteral("sk-local"));
        // The session's reader: a medium read in one step is not read again in the next.
        const auto read = [provider = m_provider](const chat::ChatEvent& event) { return readWithModel(provider, event); };
        // One function serves all three kinds of media. The reader belongs to the fixture and not
        // to ports(), which is called anew for each step, so its cached readings survive into the
        // second step.
        m_reader = std::make_shared<extraction::CachingMediaReader>(read, read, read);
    }
    void TearDown() override
    {
        // Pending work is settled first, while the model server and the tables it may still use
        // exist.
        settle();
        // GoogleTest runs TearDown() even after a fatal failure in SetUp(), so the server may
        // never have been created.
        if (m_model)
            m_model->stop();
        // The tables are released in the reverse order of their creation, each before the ones it
        // refers to, and all of them before the base class takes down the app that owns the
        // connection.
        m_records.reset();
        m_values.reset();
        m_states.reset();
        m_coverage.reset();
        m_rooms.reset();
        m_reactions.reset();
        m_events.reset();
        m_members.reset();
        CoreSyncTest::TearDown();
        // An empty m_zone means TZ was not set at all, which differs from being set to an empty
        // text, so the variable is removed instead of being written back.
        if (m_zone)
            setenv("TZ", m_zone->c_str(), 1);
        else
            unsetenv("TZ");
        // Makes the C library take up the restored zone, so later tests in the same process don't
        // keep running in UTC.
        tzset();
    }

    //! Seeds the room and waits until the core has stored its last message.
    void seed()
    {
        // The reply carries the room id and an object from fixture names to the event ids the
        // server gave. Both are needed by the rest of the set-up.
        const WireJson seeded = hs->seedRoom(roomFixture());
        m_room = QString::fromStdString(seeded.at("room_id").get<std::string>());
        // m_labels maps what the server chose to a fixed text, which labelled() later puts into
        // the prompt. A server-made id left out of this map would reach the golden comparison as
        // it is.
        m_labels[seeded.at("room_id").get<std::string>()] = "!cakes";
        for (const auto& [name, id] : seeded.at("events").items()) {
            // The two maps run in opposite directions: m_ids goes from the fixture name to the
            // real id, m_labels from the real id to the readable label.
            m_ids[name] = QString::fromStdString(id.get<std::string>());
            m_labels[id.get<std::string>()] = "$" + name;
        }
        startSync();
        waitUntilSynced();
        // The assertion leaves seed() but not the test that called it, so the test checks
        // HasFatalFailure() straight afterwards.
        ASSERT_TRUE(countBecomes(1, "SELECT COUNT(*) FROM chat_events WHERE id = ?", {Value(m_ids.at("answer"))}))
            << "the core never stored the reply";
        for (const auto& row : rows("SELECT id, media_url FROM chat_events WHERE room_id = ? AND media_url IS NOT NULL",
                                    {Value(m_room)}))
            m_labels[row.at(1).toQString().toStdString()] = "mxc://pellum.test/" + m_labels.at(row.at(0).toQString().toStdString()).substr(1);
        // The senders are read from the stored events, since the fixture knows only their short
        // names and not the full ids.
        const database::Rows senders = rows("SELECT DISTINCT sender_id FROM chat_events WHERE room_id = ?", {Value(m_room)});
        for (const auto& row : senders) {
            const std::string id = row.at(0).toQString().toStdString();
            // The part before the colon is kept and the server's name replaced, so "@bob:host" is
            // shown as "@bob:pellum.test".
            m_labels[id] = id.substr(0, id.find(':')) + ":pellum.test";
            // A match at position 0 is a prefix test. Alice's id becomes the chat user of the run,
            // which m_rooms and the ports read from m_me.
            if (id.rfind("@alice", 0) == 0)
                m_me = QString::fromStdString(id);
        }
    }

    //! The record made from Bob's old order, the stretch before this one read and told,
    //! and what that stretch left open.
    void seedWhatCameBefore()
    {
        // Needs the ids seed() collected: m_ids.at() throws if the order is not known yet.
        Record::Make make;
        make.uid = QStringLiteral("rec-lemon");
        make.collection = m_orders.uid();
        make.organisationId = QStringLiteral("org-1");
        make.reviewed = true;
        // One minute after the order, so the record is younger than the message it was made from
        // and older than the stretch to read.
        make.createdAt = utils::Instant(std::chrono::milliseconds(kStart - 2 * 24 * 60 * kMinute + kMinute));
        // This link ties the record to the order by room and event id. It carries the record's own
        // creation time, so createdAt has to be set above before it is dereferenced.
        make.chats.push_back(collection::RecordChat{m_room, m_ids.at("order"), QStringLiteral("u1"), *make.createdAt,
                                                    std::nullopt});
        await(m_records->insert(Record::make(std::move(make))));

        // The earlier segment starts and ends at the same event and instant: it covers the single
        // old order. The gap between it and kStart holds no messages.
        const utils::Instant orderAt(std::chrono::milliseconds(kStart - 2 * 24 * 60 * kMinute));
        extraction::ExtractionCoverage::Make segment;
        segment.collection = m_orders.uid();
        segment.organisation = QStringLiteral("org-1");
        segment.roomId = m_room;
        segment.fromTs = orderAt;
        segment.fromEventId = m_ids.at("order");
        segment.toTs = orderAt;
        segment.toEventId = m_ids.at("order");
        segment.summary = QStringLiteral("Bob asked for a lemon cake for Friday 3 May; no price yet.");
        await(m_coverage->insert(extraction::ExtractionCoverage(std::move(segment))));

        // The room state repeats the segment's bounds. The two must tell the same story, since
        // carryIn reads the coverage and the state side by side for one prompt.
        extraction::ExtractionRoomState::Make state;
        state.collection = m_orders.uid();
        state.organisation = QStringLiteral("org-1");
        state.roomId = m_room;
        state.coveredFromTs = orderAt;
        state.coveredFromEventId = m_ids.at("order");
        state.coveredToTs = orderAt;
        state.coveredToEventId = m_ids.at("order");
        state.digest = QStringLiteral("Bob orders cakes for his café, usually a few days ahead.");
        // The open item cites the order by its event id, a message outside the chunk, which gives
        // the carriedEvents port something to fetch from the chat store.
        state.openItems.push_back(extraction::ExtractionOpenItem{std::nullopt, m_orders.name(),
                                                                 QStringLiteral("The lemon cake's price is not agreed"),
                                                                 {m_ids.at("order")}});
        await(m_states->insert(extraction::ExtractionRoomState(std::move(state))));
    }

    //! A reading for each medium of the stretch, each sent after a pause; then the agent's
    //! report and its closing words.
    void scriptModel()
    {
        // The delay is given per piece, and each reading below is one piece of text. The runner
        // therefore has to wait for the readings before the prompt can contain them.
        model::StreamShape slow;
        slow.pieceDelayMs = kReadingDelayMs;
        // The keys are fixture names and must match roomFixture(), because m_ids.at() below throws
        // for an unknown one. There are six, one for each medium of the stretch.
        const std::map<std::string, std::string> readings = {
            {"photo1", "A round lemon cake with white icing."},
            {"photo2", "The same cake from above, with lemon slices in a ring."},
            {"photo3", "A hand-written note: 'Happy 40th, Mara'."},
            {"photo4", "A cake box with the café's logo."},
            {"voice", "Make it big enough for twenty people, please."},
            {"pdf", "Order form: lemon cake, 2 kg, pick-up Friday 3 May at 10:00."},
        };
        for (const auto& [label, text] : readings) {
            model::ScriptedReply reply;
            reply.id = "read-" + label;
            reply.text = {text};
            // Each reading is queued under its own span name, so the answers fit their media
            // whatever order the six requests arrive in.
            m_model->enqueueReply(model::Format::openAi, reply, slow, "read " + m_ids.at(label).toStdString());
        }
        model::ScriptedReply report;
        report.id = "chatcmpl-report";
        // The extra pair of braces makes "summaries" an array with one object. Without it the JSON
        // library would read the three pairs as the object itself. The room is given by its real
        // id, not by its label.
        const WireJson arguments = {
            {"outcome", "done"},
            {"summaries", {{{"room", m_room.toStdString()},
                            {"summary", "Alice confirmed Bob's lemon cake for twenty, Friday 3 May."},
                            {"digest", "Bob orders cakes for his café."}}}}};
        // Tool arguments travel as a JSON text inside the reply, hence dump() instead of the JSON
        // value.
        report.toolCalls = {{"call_report", "report", {arguments.dump()}, ""}};
        // The report and the closing words share one span name, so their order in the queue
        // matters: the report has to be queued first.
        m_model->enqueueReply(model::Format::openAi, report, {}, dorvik::agent_templates::kExtractRecordsSpan);
        closingReply();
    }
    //! The agent's words after its report.
    void closingReply()
    {
        // Carries text and no tool call. Both steps of the test need one of these after their
        // report.
        model::ScriptedReply closing;
        closing.id = "chatcmpl-closing";
        closing.text = {"Read the whole stretch."};
        m_model->enqueueReply(model::Format::openAi, closing, {}, dorvik::agent_templates::kExtractRecordsSpan);
    }

    // The ports that read go to the seeded stores, the ones that would write are replaced.
    // Everything captured through this is borrowed from the fixture, so a run must finish before
    // TearDown().
    extraction::ExtractionRunnerPorts ports()
    {
        extraction::ExtractionRunnerPorts made;
        made.fetchRange = [this](QString room, QDateTime from, QDateTime to) {
            return m_events->getRange(std::move(room), std::move(from), std::move(to));
        };
        made.environment = m_environment;
        made.media = m_reader;
        made.rooms = [this](QSet<QString> ids) { return roomsById(std::move(ids)); };
        // Two identities are in play: this is Alice's id on the chat server, while the port below
        // answers the app's user uid.
        made.chatUserId = [this] { return m_me.value_or(QString()); };
        made.me = [] { return std::optional<QString>(QStringLiteral("u1")); };
        made.knownRecords = [this](ExtractionChunk chunk, std::optional<QString> me, std::vector<Collection> collections) {
            // The stores are passed as plain pointers and stay owned by the fixture. Two of them
            // are left null.
            extraction::ExtractionKnownRecords::Stores stores{m_records.get(), m_events.get(), nullptr, nullptr,
                                                              m_environment};
            return extraction::ExtractionKnownRecords::build(std::move(chunk), std::move(me), QStringLiteral("org-1"),
                                                             m_me, stores, std::move(collections));
        };
        // Both sources are tables filled by seedWhatCameBefore(), so the earlier summary, digest
        // and open item come to the prompt through the real queries.
        made.carryIn = [this](ExtractionChunk chunk, std::set<QString> setAside) {
            return extraction::ExtractionCarryIn::build(
                extraction::ExtractionCarryIn::adjacentIn(*m_coverage, QStringLiteral("org-1")), std::move(chunk),
                extraction::ExtractionCarryIn::statesIn(*m_states), std::move(setAside));
        };
        made.carriedEvents = [this](ExtractionChunk chunk) {
            return extraction::ExtractionCarryIn::carriedEventsFrom(std::move(chunk),
                                                                    extraction::ExtractionCarryIn::eventsIn(*m_events),
                                                                    extraction::ExtractionCarryIn::statesIn(*m_states));
        };
        made.workspaceCollections = [this] { return std::vector<Collection>{m_orders}; };
        made.recordLookups = std::make_shared<NoLookups>();
        // The tool answers at once and drafts nothing. The scripted replies don't call it; it is
        // there because the agent is offered it.
        made.draftTool = [](dorvik::DraftRecordsTool::Inputs) {
            return dorvik::DorvikLlmTool("draft_records", "Drafts records from the messages.",
                                         [](const std::string&, const std::optional<dorvik::Json>&,
                                            const dorvik::ToolPreviewCallback&, const ConversationPtr&) {
                                             return Future<dorvik::ToolAnswer>::ready(dorvik::ToolAnswer{"Nothing drafted.", {}});
                                         });
        };
        dorvik::AgentLoopPorts loopPorts;
        loopPorts.provider = m_provider;
        auto loop = std::make_shared<dorvik::AgentLoop>(std::move(loopPorts));
        // The lambda holds the loop by shared pointer, which keeps it alive for as long as the
        // port is, beyond the end of this function.
        made.complete = [loop](ConversationPtr conversation, std::function<void()>) { return loop->run(conversation); };
        // Nothing is written to the tables. The second step therefore starts from the same earlier
        // coverage and state as the first, and the test can compare the two.
        made.commit = [this](const QString&, extraction::ContactStaging&, std::vector<extraction::ExtractionDraftedRecord>,
                             std::vector<extraction::ExtractionCoverage> coverage,
                             std::vector<extraction::ExtractionRoomState> states, const extraction::ExtractionRefillTarget*,
                             std::function<bool()>) {
            // Assigned and not appended: each commit replaces what the one before left, so the
            // test sees the latest step's result.
            m_committedCoverage = std::move(coverage);
            m_committedStates = std::move(states);
            return Future<extraction::ExtractionCommitOutcome>::ready({});
        };
        return made;
    }

    //! One chunk step over the stretch for a run of \a trigger, waited for in real time.
    ExtractionRunResult step(extraction::ExtractionTrigger trigger)
    {
        // The chunk is fetched afresh for each step, because the context is moved into the run and
        // can't be used twice.
        extraction::ExtractionRunContext context;
        context.chunk = chunk();
        context.commitStaging = std::make_shared<NoStaging>();
        context.stopped = [] { return false; };
        context.organisationUid = QStringLiteral("org-1");
        context.organisationName = QStringLiteral("Lemon Tree Bakery");
        context.runUid = QStringLiteral("run-1");
        context.trigger = trigger;
        Future<ExtractionRunResult> running = ExtractionRunner::runOverChunk(std::move(context), ports());
        // The wait is bounded, so a run that hangs fails after a minute. EXPECT is used because a
        // fatal assertion can't stand in a function that returns a value.
        EXPECT_TRUE(spinUntil([&] { return running.isReady(); }, std::chrono::seconds(60)));
        // A run that timed out or failed gives an empty result instead of a throw from result(),
        // and the test's own checks on counts then report it.
        return running.isReady() && !running.hasError() ? running.result() : ExtractionRunResult{};
    }

    Future<std::map<QString, chat::ChatRoom>> roomsById(QSet<QString> ids)
    {
        Future<std::vector<chat::ChatRoom>> asked = m_rooms->getRoomsByIds(std::move(ids));
        const std::vector<chat::ChatRoom> found = co_await asked;
        // Rooms the store doesn't know are simply absent from the map; there is no entry with an
        // empty room.
        std::map<QString, chat::ChatRoom> byId;
        for (const chat::ChatRoom& room : found)
            byId.emplace(room.id(), room);
        co_return byId;
    }

    //! The stretch to read: the room's messages from the intro on, as the chat store holds them.
    ExtractionChunk chunk()
    {
        // The range runs to eleven minutes after kStart, one minute past Alice's reply, so the
        // last message lies well inside it. The order two days earlier stays out.
        std::vector<chat::ChatEvent> events = await(m_events->getRange(
            m_room, QDateTime::fromMSecsSinceEpoch(kStart, Qt::UTC), QDateTime::fromMSecsSinceEpoch(kStart + 11 * kMinute, Qt::UTC)));
        // The intro, four photos, the voice note, the PDF and the reply make eight. A different
        // number means the store is not complete or the range has changed.
        EXPECT_EQ(events.size(), 8u);
        return ExtractionChunk({ExtractionWindow(m_room, {m_orders}, std::move(events), /*isGroup=*/true)});
    }

    std::string labelled(std::string text) const
    {
        // The search goes on behind the label just written, so a label that contained its own id
        // could not be replaced forever. A seven-letter label put in at position 10 makes the
        // search resume at 17.
        for (const auto& [id, label] : m_labels)
            for (std::size_t at = text.find(id); at != std::string::npos; at = text.find(id, at + label.size()))
                text.replace(at, id.size(), label);
        return text;
    }

    //! Compares \a actual with the golden text \a name (PELLUM_UPDATE_GOLDENS=1 writes it).
    static void expectGoldenText(const std::string& name, const std::string& actual)
    {
        const QString path = QStringLiteral(PELLUM_EXTRACTION_GOLDEN_DIR "/") + QString::fromStdString(name);
        QFile file(path);
        // The presence of the variable decides, whatever its value. Updating returns without
        // comparing, so the golden file has to be looked at by hand afterwards.
        if (qEnvironmentVariableIsSet("PELLUM_UPDATE_GOLDENS")) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray::fromStdString(actual));
            return;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no golden " << name << "; PELLUM_UPDATE_GOLDENS=1 writes it";
        // The file is opened without text translation, so the comparison is byte for byte and
        // includes line endings.
        EXPECT_EQ(actual, file.readAll().toStdString());
    }

    // Must stay above m_writes, which is constructed from it: members are initialised in the order
    // they are declared.
    RecordingCore m_turns;
    database::WriteQueue m_writes{m_turns};
    // TZ as it was before SetUp(), empty when the variable was not set.
    std::optional<std::string> m_zone;
    std::unique_ptr<chat::ChatRoomMemberDataAccess> m_members;
    std::unique_ptr<chat::ChatEventDataAccess> m_events;
    std::unique_ptr<chat::ChatReactionDataAccess> m_reactions;
    std::unique_ptr<chat::ChatRoomDataAccess> m_rooms;
    std::unique_ptr<extraction::ExtractionCoverageDataAccess> m_coverage;
    std::unique_ptr<extraction::ExtractionRoomStateDataAccess> m_states;
    std::unique_ptr<collection::CollectionRecordFieldValueDataAccess> m_values;
    std::unique_ptr<collection::CollectionRecordDataAccess> m_records;
    //! The collection model's defaults.
    std::shared_ptr<const collection::CollectionEnvironment> m_environment = std::make_shared<const collection::CollectionEnvironment>();
    std::unique_ptr<model::ModelServer> m_model;
    std::shared_ptr<dorvik::OpenAiProvider> m_provider;
    std::shared_ptr<extraction::CachingMediaReader> m_reader;
    // Alice's full chat id, empty until seed() has found it among the stored senders.
    std::optional<QString> m_me;
    QString m_room;
    std::map<std::string, QString> m_ids;
    std::map<std::string, std::string> m_labels;
    Collection m_orders = collectionOf(QStringLiteral("c1"));
    // What the latest commit handed over; overwritten by each step.
    std::vector<extraction::ExtractionCoverage> m_committedCoverage;
    std::vector<extraction::ExtractionRoomState> m_committedStates;
};

TEST_F(ExtractionPromptSeenTest, TheChunksPromptAsTheModelReceivedIt)
{
    seed();
    ASSERT_FALSE(HasFatalFailure());
    seedWhatCameBefore();
    scriptModel();

    const ExtractionRunResult result = step(extraction::ExtractionTrigger::scheduled);

    EXPECT_EQ(result.error, std::nullopt);
    // All eight messages count, the two plain texts included; six of them carry media.
    EXPECT_EQ(result.messages, 8);
    EXPECT_EQ(result.mediaRead, 6) << "four photos, the voice note and the PDF";
    EXPECT_EQ(result.filesNotRead, 0);
    // Fatal, because the next line indexes the vector.
    ASSERT_EQ(m_committedCoverage.size(), 1u);
    EXPECT_EQ(m_committedCoverage[0].status(), extraction::ExtractionCoverageStatus::done);
    EXPECT_EQ(m_committedStates.size(), 1u);

    std::optional<model::CapturedRequest> asked;
    int readings = 0;
    for (const model::CapturedRequest& request : m_model->requests()) {
        // The first request under the agent's span is kept, since later ones also contain the
        // report call and its answer. Those fall through to the prefix test and are not counted.
        if (request.header("x-span-name") == dorvik::agent_templates::kExtractRecordsSpan && !asked)
            asked = request;
        else if (request.header("x-span-name").rfind("read ", 0) == 0)
            ++readings;
    }
    EXPECT_EQ(readings, 6) << "each medium is read once";
    ASSERT_TRUE(asked) << "the agent never asked the model";
    // The header follows the trigger: "true" for this scheduled run, "false" for the agent-started
    // one below.
    EXPECT_EQ(asked->header("x-autopilot"), "true");
    EXPECT_EQ(asked->body.value("reasoning_effort", ""), "low");
    // promptText() leaves the system prompt out, so the golden text says nothing about it. This
    // check covers the one part the test cares for.
    const std::string system = asked->body.at("messages").at(0).value("content", "");
    EXPECT_NE(system.find(m_orders.name().toStdString()), std::string::npos) << "the collection is in the system prompt";
    expectGoldenText("chunk_prompt.txt", labelled(promptText(asked->body)));

    // The same stretch read again by a run the assistant started, which the model calls
    // blocked: not marked as autopilot work, failed coverage, no room state, and the media
    // answered from the session's readings.
    m_model->reset();
    model::ScriptedReply blocked;
    blocked.id = "chatcmpl-blocked";
    // This report has a note and no summaries, so there is no digest from which a room state could
    // be made.
    blocked.toolCalls = {{"call_report", "report", {R"({"outcome":"blocked","note":"The messages are unreadable."})"}, ""}};
    m_model->enqueueReply(model::Format::openAi, blocked, {}, dorvik::agent_templates::kExtractRecordsSpan);
    closingReply();
    const ExtractionRunResult again = step(extraction::ExtractionTrigger::agent);
    EXPECT_EQ(again.error, std::nullopt);
    // The count covers media whose reading is in the prompt, including those answered from the
    // cache, so it stays at six although no reading was requested.
    EXPECT_EQ(again.mediaRead, 6);
    ASSERT_EQ(m_committedCoverage.size(), 1u);
    // A blocked stretch is still committed, as failed coverage, so there is a trace that it was
    // tried.
    EXPECT_EQ(m_committedCoverage[0].status(), extraction::ExtractionCoverageStatus::failed);
    EXPECT_TRUE(m_committedStates.empty());
    const std::vector<model::CapturedRequest> second = m_model->requests();
    // Without this the loop below would pass over an empty list and prove nothing.
    ASSERT_FALSE(second.empty());
    for (const model::CapturedRequest& request : second)
        EXPECT_EQ(request.header("x-span-name"), dorvik::agent_templates::kExtractRecordsSpan) << "no medium read twice";
    EXPECT_EQ(second[0].header("x-autopilot"), "false");
}

} // namespace extraction_prompt_seen_test
} // namespace pellum::test
