// Scope resolution and chunking over a room that reached the chat store through the
// stand-in core's sync with the homeserver stand-in.
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"
#include "services/database/service/WriteQueue.h"
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"
#include "services/extraction/runner/ChunkBudget.h"
#include "services/extraction/runner/ChunkBuilder.h"
#include "services/extraction/runner/ExtractionScopeResolver.h"
#include "tests/native/varnel_core/HomeserverFixture.h"
#include "tests/services/database/RecordingCore.h"
#include "tests/services/extraction/CoverageStoreFixture.h"
#include "tests/services/extraction/ExtractionTestSupport.h"
#include "tests/services/extraction/RunnerTestSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <future>
#include <map>

namespace pellum::test {
// Named after the file: unity builds compile the tests of this binary side by side.
namespace scope_synced_room_test {

using database::Value;
using extraction::ChunkBuilder;
using extraction::ExtractionChunk;
using extraction::ExtractionCoverage;
using extraction::ExtractionPlan;
using extraction::ExtractionRange;
using extraction::ExtractionScopeResolver;
using extraction::ExtractionWindow;
using extraction::Json;

constexpr std::int64_t kStart = 1714550400000; // 2024-05-01T08:00:00Z
constexpr std::int64_t kMinute = 60 * 1000;

//! A group chat of alice, bob and carol: long texts, an album, a PDF, a voice note, a
//! location, a two-hour pause, twenty messages of one time and two short replies.
nlohmann::json roomFixture()
{
    nlohmann::json events = nlohmann::json::array();
    // Labels count up from m1 in call order, 46 in all: m1-m12 long texts, m13-m16 the album, m17
    // the PDF, m18 the voice note, m19 the location, m20-m24 after the pause, m25-m44 of one time,
    // m45 and m46 the replies. Inserting an event in the middle renumbers those behind it, which
    // the test's wait for m46 and the golden file depend on.
    int n = 0;
    const auto add = [&](const char* kind, const char* sender, std::int64_t ts, std::optional<std::string> body = {}) {
        nlohmann::json e = {{"id", "m" + std::to_string(++n)}, {"kind", kind}, {"sender", sender}, {"ts", ts}};
        // Events without text, such as the images, get no body key at all rather than an empty
        // string.
        if (body)
            e["body"] = *body;
        events.push_back(e);
    };
    for (int i = 0; i < 12; ++i)
        add("text", "bob", kStart + i * kMinute, std::string(1880, char('a' + i)));
    // The four images are 5 seconds apart, at 08:12:00, 08:12:05, 08:12:10 and 08:12:15.
    for (int i = 0; i < 4; ++i)
        add("image", "carol", kStart + 12 * kMinute + i * 5000);
    add("file", "carol", kStart + 13 * kMinute);
    add("voice", "bob", kStart + 14 * kMinute);
    add("location", "alice", kStart + 15 * kMinute, std::string("Office"));
    // The location is sent at minute 15, so the next message comes at minute 15 + 120 = 135, which
    // is 10:15:00Z.
    const std::int64_t afterPause = kStart + 15 * kMinute + 2 * 60 * kMinute;
    for (int i = 0; i < 5; ++i)
        add("text", "bob", afterPause + i * kMinute, std::string(1880, 'p'));
    // All twenty carry minute 145, so time alone cannot order them; even turns are bob's and odd
    // ones alice's, ten each.
    for (int i = 0; i < 20; ++i)
        add("text", i % 2 ? "alice" : "bob", afterPause + 10 * kMinute, std::string(1880, 't'));
    add("text", "carol", afterPause + 15 * kMinute, std::string("ok"));
    add("text", "alice", afterPause + 16 * kMinute, std::string("thanks"));
    return {{"creator", "alice"}, {"name", "Suppliers"}, {"members", {"bob", "carol"}}, {"events", events}};
}

// Puts the chat and coverage data access objects on the synced app's own database, so that a test
// can plan, load and mark stretches of a room as read without a running extraction service. A test
// fills m_room and calls readSpan() before it resolves anything, because request() takes both the
// room and its range from the members.
class ScopeSyncedRoomTest : public CoreSyncTest
{
protected:
    void SetUp() override
    {
        CoreSyncTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so it has to be
        // checked here before app is used.
        if (HasFatalFailure())
            return;
        auto& c = app->connection();
        // The collection row names org-1 as its organisation, so the organisation goes in first.
        // Both uids come back in request() and markRead().
        await(c.execute("INSERT INTO organisations (id, uid, name, country, superadmin_uid) "
                        "VALUES (1, 'org-1', 'Workspace', 'KE', 'u1')"));
        await(c.execute("INSERT INTO collections (uid, organisation, prefix, name, description) "
                        "VALUES ('c1', 'org-1', 'DL', 'Deals', '')"));
        m_members = std::make_unique<chat::ChatRoomMemberDataAccess>(c, [] { return QStringLiteral("org-1"); });
        // The event access asks for the member access through this callback, which dereferences
        // m_members. That is why m_members is made first and released last.
        m_events = std::make_unique<chat::ChatEventDataAccess>(c, [this]() -> chat::ChatRoomMemberDataAccess& {
            return *m_members;
        });
        // The shared_ptr has an empty owner and only points at the connection, so dropping it
        // never deletes what app owns. The provider fetches the connection anew on each call, and
        // app must outlive m_coverage.
        m_coverage = std::make_unique<extraction::ExtractionCoverageDataAccess>(database::ConnectionProvider(
            [this] { return std::shared_ptr<database::Connection>(std::shared_ptr<void>(), &app->connection()); },
            m_writes));
    }
    void TearDown() override
    {
        // Pending work is settled while the data access objects still exist; they then go before
        // the base class tears down the app whose connection they use.
        settle();
        m_coverage.reset();
        m_events.reset();
        m_members.reset();
        CoreSyncTest::TearDown();
    }

    //! Seeds \a fixture and waits until the core has stored its event \a label.
    void seedAndSync(const nlohmann::json& fixture, const std::string& label)
    {
        const nlohmann::json seeded = hs->seedRoom(fixture);
        // The homeserver answers with label to id; the map is kept the other way round, because
        // windows hold ids and the golden file needs labels. New entries join those of earlier
        // seedings.
        for (const auto& [name, id] : seeded.at("events").items())
            m_labels[QString::fromStdString(id.get<std::string>())] = QString::fromStdString(name);
        const std::string id = seeded.at("events").at(label).get<std::string>();
        EXPECT_TRUE(countBecomes(1, "SELECT COUNT(*) FROM chat_events WHERE id = ?", {Value(id)}))
            << "the core never stored " << id;
    }

    // Uses m_span as it was when readSpan() last ran. With planOnly set the resolver yields
    // windows that are still to be read, which windowJson() shows by their estimate.
    ExtractionScopeResolver::RoomRequest request(bool planOnly)
    {
        ExtractionScopeResolver::RoomRequest r;
        r.collections = {collectionOf(QStringLiteral("c1"))};
        r.organisation = QStringLiteral("org-1");
        r.isGroup = true;
        r.roomId = m_room;
        r.range = m_span;
        r.planOnly = planOnly;
        r.media = extraction::mediaPolicyFor(r.collections);
        return r;
    }
    ExtractionScopeResolver::RoomResolution resolve(bool planOnly)
    {
        return await(ExtractionScopeResolver::resolveRoom(*m_coverage, *m_events, request(planOnly)));
    }
    // Both futures are ready at once and lend raw pointers; the fixture keeps ownership, so the
    // stores must not be used after TearDown.
    extraction::ExtractionScopeStores stores()
    {
        return {[this] { return Future<extraction::ExtractionCoverageDataAccess*>::ready(m_coverage.get()); },
                [this] { return Future<chat::ChatEventDataAccess*>::ready(m_events.get()); }};
    }

    // An absent id gives an empty string, and an id that was never seeded is returned as it is, so
    // an unexpected event shows up in the golden comparison instead of vanishing.
    QString label(const std::optional<QString>& id) const
    {
        if (!id)
            return {};
        const auto it = m_labels.find(*id);
        return it == m_labels.end() ? *id : it->second;
    }
    static std::string timeText(const std::optional<utils::Instant>& t)
    {
        return t ? utils::isoTimeText(*t) : std::string();
    }
    // Describes a window without anything that changes between runs: the room id is replaced by a
    // placeholder and event ids by their labels.
    Json windowJson(const ExtractionWindow& w) const
    {
        Json j = {{"text", w.toString().replace(m_room, QStringLiteral("<room>")).toStdString()},
                  {"messages", w.messageCount()},
                  {"from", timeText(w.from())},
                  {"to", timeText(w.to())}};
        // A window still to be read has no events to list, so it reports its own estimate, or -1
        // when it has none. A loaded one has its estimate worked out from the events it holds.
        if (w.needsReading()) {
            j["estimate"] = w.estimate().value_or(-1);
        } else {
            // Messages of one time are in id order, and ids are the homeserver's own.
            std::vector<std::string> labels;
            for (const auto& e : w.events())
                labels.push_back(label(e.id()).toStdString());
            // The order is that of text, not of numbers: m1, m10, m11, m2. It only has to be the
            // same on each run.
            std::sort(labels.begin(), labels.end());
            j["estimate"] = extraction::ChunkBudget::estimate(w.events(), {});
            j["holds"] = labels;
        }
        return j;
    }
    Json windowsJson(const std::vector<ExtractionWindow>& windows) const
    {
        Json out = Json::array();
        for (const auto& w : windows)
            out.push_back(windowJson(w));
        return out;
    }

    //! Runs scripts/phone.sh against this test's homeserver; its answer.
    nlohmann::json phone(const QStringList& arguments)
    {
        QProcess script;
        // Setting a process environment replaces the inherited one, so the URL is added to a copy
        // of the system's; bash and the script still find PATH and the rest.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PELLUM_HOMESERVER_URL"), QString::fromStdString(hs->url()));
        script.setProcessEnvironment(env);
        script.start(QStringLiteral("bash"), QStringList{QStringLiteral(PELLUM_PHONE_SCRIPT)} + arguments);
        EXPECT_TRUE(script.waitForFinished(30000));
        EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
        // With exceptions turned off, output that is not JSON becomes a discarded value. The
        // callers' contains() checks then fail with a readable message instead of the parse
        // throwing.
        return nlohmann::json::parse(script.readAllStandardOutput().toStdString(), nullptr, false);
    }
    //! Marks every loaded window of \a plan read, as a committed chunk would, with the
    //! reading after every message of the room so far had arrived.
    std::int64_t markRead(const ExtractionPlan& plan)
    {
        // received_ts is handled in whole seconds here, unlike the millisecond times of the
        // messages. The returned value is what a test must let the clock pass before it sends a
        // late message.
        const std::int64_t lastArrival = rows("SELECT MAX(received_ts) FROM chat_events WHERE room_id = ?",
                                              {Value(m_room)})[0].at(0).toInt();
        for (const auto& w : plan.windows) {
            ExtractionCoverage::Make make;
            make.collection = QStringLiteral("c1");
            make.organisation = QStringLiteral("org-1");
            make.roomId = m_room;
            // The bounds are dereferenced unchecked, so the plan has to come from resolveChunk()
            // with events in each window.
            make.fromTs = *w.from();
            make.fromEventId = *w.fromEventId();
            make.toTs = *w.to();
            make.toEventId = *w.toEventId();
            // One second past the last arrival puts the reading after each stored message: with a
            // last arrival at second 100 the stretch counts as read at 101.
            make.processedAt = utils::Instant(std::chrono::seconds(lastArrival + 1));
            await(m_coverage->insert(ExtractionCoverage(std::move(make))));
        }
        return lastArrival;
    }
    // Returns void because ASSERT_TRUE needs it; a failure ends only this method, so callers check
    // HasFatalFailure() before they use m_span.
    void readSpan()
    {
        const auto spans = await(m_events->getRoomSpans({m_room}, std::nullopt, std::nullopt));
        ASSERT_TRUE(spans.contains(m_room));
        m_span = {extraction::instantOf(spans[m_room].first), extraction::instantOf(spans[m_room].last)};
    }

    RecordingCore m_turns;
    // Built from m_turns, so it is declared after it. Members are destroyed in reverse order,
    // which keeps both alive longer than m_coverage, which writes through this queue.
    database::WriteQueue m_writes{m_turns};
    std::unique_ptr<chat::ChatRoomMemberDataAccess> m_members;
    std::unique_ptr<chat::ChatEventDataAccess> m_events;
    std::unique_ptr<extraction::ExtractionCoverageDataAccess> m_coverage;
    // Homeserver event id to fixture label.
    std::map<QString, QString> m_labels;
    QString m_room;
    //! The room's span, first to last message, as the run planner reads it.
    ExtractionRange m_span;
};

// Follows one room through its whole cycle: planned, packed, loaded, marked read, found covered,
// then opened again by a late message. Each stage is kept and compared with the golden file at the
// end, so the assertions in between only guard what the next stage dereferences.
TEST_F(ScopeSyncedRoomTest, PlansCutsAndReopensAStretchAMessageArrivedLateIn)
{
    const nlohmann::json seeded = hs->seedRoom(roomFixture());
    for (const auto& [name, id] : seeded.at("events").items())
        m_labels[QString::fromStdString(id.get<std::string>())] = QString::fromStdString(name);
    m_room = QString::fromStdString(seeded.at("room_id").get<std::string>());
    startSync();
    waitUntilSynced();
    // m46 is the newest message. Reading the span before it is stored would end the range too
    // early and leave part of the room out of the plan.
    ASSERT_TRUE(countBecomes(1, "SELECT COUNT(*) FROM chat_events WHERE id = ?",
                             {Value(seeded.at("events").at("m46").get<std::string>())}));
    readSpan();
    ASSERT_FALSE(HasFatalFailure());

    // Planned: one window over the whole room, packed into a chunk of its own.
    const auto planned = resolve(true);
    ASSERT_FALSE(planned.skip);
    const auto chunks = ChunkBuilder::pack(planned.windows, {});
    // Exactly one chunk is required because only chunks[0] is loaded and marked read below; a
    // second one would leave the room partly unread.
    ASSERT_EQ(chunks.size(), 1u);
    // Loaded: the chunk resolved again, cut before the pause and before the twenty of one time.
    const ExtractionPlan loaded = await(
        ExtractionScopeResolver::resolveChunk(stores(), chunks[0], QStringLiteral("org-1"), false, std::nullopt));
    ASSERT_TRUE(loaded.skips.empty());

    // Every loaded window is read and committed as done once every message is in.
    const std::int64_t lastArrival = markRead(loaded);
    // Same room and same range as the first plan; the coverage rows alone turn the answer into a
    // skip.
    const auto covered = resolve(true);
    ASSERT_TRUE(covered.skip);

    // A message sent in the first stretch reaches the store after that stretch was read
    // (a bridge delivering a phone's message late, with the phone's time).
    ASSERT_TRUE(spinUntil([&] { return QDateTime::currentSecsSinceEpoch() > lastArrival + 1; }, std::chrono::seconds(5)));
    // Its time is 08:00:30, between m1 at 08:00:00 and m2 at 08:01:00. It lies inside the span
    // read earlier, so m_span needs no second reading.
    seedAndSync({{"room_id", m_room.toStdString()},
                 {"creator", "alice"},
                 {"events", {{{"id", "late"}, {"kind", "text"}, {"sender", "bob"}, {"ts", kStart + 30 * 1000},
                              {"body", "Sent from the road: the price is 40 a crate"}}}}},
                "late");
    const auto reopened = resolve(true);

    const Json actual = {{"planned", windowsJson(planned.windows)},
                         {"chunks", chunks[0].toString().toStdString()},
                         {"loaded", windowsJson(loaded.windows)},
                         {"after_reading", covered.skip->toString().replace(m_room, QStringLiteral("<room>")).toStdString()},
                         {"after_late_arrival", windowsJson(reopened.windows)}};
    EXPECT_EQ(actual, golden("synced_room_plan.json", actual)) << actual.dump(2);
}


// The same late arrival, but through the phone bridge instead of a seeded event. The imported
// history is not a fixed fixture, so the test compares windows with each other and uses no golden
// file.
TEST_F(ScopeSyncedRoomTest, AMessageThePhoneDeliversLateReopensTheStretchItWasWrittenIn)
{
    // Alice links a small phone by QR code; its chats arrive as portal rooms with history.
    hs->call("POST", "/_test/bridge/settings", alice, {{"import_pace_ms", 0}, {"import_batch", 100}, {"read_delay_ms", 0}});
    phone({QStringLiteral("phone"), QStringLiteral("6"), QStringLiteral("3")});
    const std::string asAlice = "?user_id=" + pathSegment(alice.userId);
    const nlohmann::json start = hs->call("POST", "/_matrix/whatsapp/v3/login/start/qr" + asAlice, alice);
    const std::string step = "/_matrix/whatsapp/v3/login/step/" + start.at("login_id").get<std::string>() + "/"
                             + start.at("step_id").get<std::string>() + "/display_and_wait" + asAlice;
    // The call is sent before the scan it waits for, so it runs on a thread of its own while this
    // one scans. It borrows step by reference; get() below joins it before anything else happens.
    auto waited = std::async(std::launch::async, [&] { return hs->call("POST", step, alice); });
    phone({QStringLiteral("scan")});
    ASSERT_EQ(waited.get().at("type"), "complete");
    const nlohmann::json hello = phone({QStringLiteral("say"), QStringLiteral("a"), QStringLiteral("Morning!")});
    ASSERT_TRUE(hello.contains("room_id")) << hello.dump();
    m_room = QString::fromStdString(hello.at("room_id").get<std::string>());
    // The sync starts only once the history import has ended, so that the span and the plan are
    // not taken from a half-filled room.
    ASSERT_TRUE(spinUntil([&] {
        const auto bridge = hs->call("GET", "/_test/bridge", alice);
        return !bridge.at("users").at(alice.userId).at("logins").at(0).at("importing").get<bool>();
    }));

    startSync();
    waitUntilSynced();
    ASSERT_TRUE(countBecomes(1, "SELECT COUNT(*) FROM chat_events WHERE id = ?",
                             {Value(hello.at("event_id").get<std::string>())}));
    readSpan();
    ASSERT_FALSE(HasFatalFailure());
    const auto planned = resolve(true);
    ASSERT_FALSE(planned.skip);
    const auto chunks = ChunkBuilder::pack(planned.windows, {});
    ASSERT_FALSE(chunks.empty());
    const ExtractionPlan loaded = await(
        ExtractionScopeResolver::resolveChunk(stores(), chunks[0], QStringLiteral("org-1"), false, std::nullopt));
    ASSERT_FALSE(loaded.windows.empty());
    // A reference into loaded, which stays unchanged to the end of the test and serves as the
    // measure for the reopened window.
    const ExtractionWindow& first = loaded.windows.front();
    // With a single message the stretch would have no inside for the late one to fall into.
    ASSERT_GE(first.messageCount(), 2);
    const std::int64_t lastArrival = markRead(loaded);
    // Only the windows of chunks[0] were marked read, so a skip also proves that the first chunk
    // held everything there was to read.
    ASSERT_TRUE(resolve(true).skip);

    // The contact's phone delivers, now, a message it wrote inside that first stretch.
    ASSERT_TRUE(spinUntil([&] { return QDateTime::currentSecsSinceEpoch() > lastArrival + 1; }, std::chrono::seconds(5)));
    // Rounds the start down to whole milliseconds and adds one: a stretch from 08:00:00.000 gets a
    // message written at 08:00:00.001, just behind its first one.
    const std::int64_t written = (std::chrono::floor<std::chrono::milliseconds>(first.from()->time_since_epoch())
                                  + std::chrono::milliseconds(1)).count();
    const nlohmann::json late = phone({QStringLiteral("say"), QStringLiteral("a"),
                                       QStringLiteral("Sorry, my phone was off: 40 crates"), QString::number(written)});
    ASSERT_TRUE(late.contains("event_id")) << late.dump();
    // Matching server_ts as well shows that the store kept the time of writing and not that of
    // delivery, without which the message would fall outside the old stretch.
    ASSERT_TRUE(countBecomes(1, "SELECT COUNT(*) FROM chat_events WHERE id = ? AND server_ts = ?",
                             {Value(late.at("event_id").get<std::string>()), Value(written)}));

    const auto reopened = resolve(true);
    ASSERT_FALSE(reopened.skip);
    ASSERT_EQ(reopened.windows.size(), 1u);
    // The late message comes after the first one, so the start must not move, while the count
    // grows by exactly that one message.
    EXPECT_EQ(reopened.windows[0].from(), first.from());
    EXPECT_GE(*reopened.windows[0].to(), *first.to());
    EXPECT_EQ(reopened.windows[0].messageCount(), first.messageCount() + 1);
}

} // namespace scope_synced_room_test
} // namespace pellum::test
