/*
 * Drives ChatImports through a fake clock, fake connectivity and chat counts set by the test, and
 * reads the outcome from the analytics events it sends and the text it stores. A test links an
 * account in bridges, calls start() and then begin(), moves time or chats on, and checks when and
 * why the import ends. The fixture's members back the callbacks given to build(), so a second
 * ChatImports sees the same store, counts and clock, as after a restart. New chats take two steps:
 * change the count in chats, then call roomsChanged().
 */
#include "services/chat/import/ChatImports.h"

#include "core/async/Clock.h"
#include "core/network/FakeConnectivitySource.h"
#include "core/network/NetworkUtils.h"
#include "services/chat/data/repository/Bridges.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace pellum::test {
namespace {

using namespace chat;

// The id doubles as bridgeId, so setting an account with the same id again stands for a change of
// its state.
ChatBridge account(const QString& id, BridgeState state = BridgeState::connected)
{
    ChatBridge b;
    b.id = id;
    b.network = QStringLiteral("whatsapp");
    b.bridgeId = id;
    b.state = state;
    return b;
}

//! The tracker over a fake clock, fake connectivity, a chat count per account and a
//! bridges model of its own.
class ChatImportsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The connection kind is set before initialize(), so the tests begin online; offline time
        // would hold back the quiet end.
        connectivity->kinds = {network::ConnectionKind::wifi};
        await(network->initialize());
        // Instant zero of the fake clock: deps.now adds the clock's milliseconds to it, so second
        // n of a test is start + n.
        start = QDateTime::currentDateTimeUtc();
        imports = build();
    }

    // The callbacks capture the fixture and read its members when called, so a test can change
    // counts, failures or the stored text after building.
    std::unique_ptr<ChatImports> build()
    {
        ChatImports::Dependencies deps;
        deps.countChats = [this](QString id) {
            // Asked first, so held counts win over failing ones. Each call adds its own completer,
            // which lets a test answer overlapping counts in an order of its choice.
            if (holdCounts) {
                heldCounts.emplace_back();
                return heldCounts.back().future();
            }
            if (failCounts)
                return Future<std::int64_t>::failed(std::make_exception_ptr(std::runtime_error("db gone")));
            // An account without an entry counts as zero chats, because operator[] creates it with
            // 0.
            return Future<std::int64_t>::ready(chats[id]);
        };
        deps.readStored = [this] { return stored; };
        deps.writeStored = [this](std::optional<QString> text) { stored = std::move(text); };
        deps.track = [this](analytics::AnalyticsEvent e, const analytics::AnalyticsProperties& p) {
            events.emplace_back(analytics::wireName(e).toStdString(), p);
        };
        deps.setRoomsCallback = [this](const std::string& key, std::function<void(const QStringList&)> cb) {
            roomCallbacks[key] = std::move(cb);
        };
        deps.disposeRoomsCallback = [this](const std::string& key) { roomCallbacks.erase(key); };
        deps.bridges = [this] { return &bridges; };
        deps.network = network.get();
        // Local time, converted at each call: a change of zone keeps the instant.
        deps.now = [this] { return start.addMSecs(clock.now().count()).toLocalTime(); };
        return std::make_unique<ChatImports>(std::move(deps));
    }

    void roomsChanged()
    {
        // The callback must have been registered, so start() has to run before this helper. The
        // room ids passed are of no weight here; the new number of chats comes from countChats.
        ASSERT_TRUE(roomCallbacks.contains("chat_imports"));
        roomCallbacks["chat_imports"]({QStringLiteral("!r")});
        settle();
    }
    //! Seconds of fake time, one at a time.
    void advanceTo(int second)
    {
        // The target is an absolute second, so a call for one already reached does nothing.
        // Settling after each step lets the work due in that second finish before time moves
        // again, which is what makes the exact end seconds below meaningful.
        while (clock.now().count() < second * 1000LL) {
            clock.advance(std::chrono::milliseconds(1000));
            settle();
        }
    }
    // Gathers the completion events in the order they were sent; an empty result means that no
    // import has been reported as ended.
    std::vector<analytics::AnalyticsProperties> ends() const
    {
        std::vector<analytics::AnalyticsProperties> out;
        for (const auto& [name, props] : events)
            if (name == "chat_network_sync_completed")
                out.push_back(props);
        return out;
    }
    void setOnline(bool online)
    {
        connectivity->emitChange({online ? network::ConnectionKind::wifi : network::ConnectionKind::none});
        // The change reaches NetworkUtils through the event loop, so the helper waits until it is
        // visible before the test moves the clock.
        spinUntil([&] { return network->isConnected() == online; });
        settle();
    }

    async::FakeClock clock;
    std::shared_ptr<network::FakeConnectivitySource> connectivity = std::make_shared<network::FakeConnectivitySource>();
    // Built from connectivity, which therefore has to be declared above it: members are
    // initialised in order of declaration.
    std::unique_ptr<network::NetworkUtils> network = std::make_unique<network::NetworkUtils>(connectivity);
    Bridges bridges{Bridges::Dependencies{}};
    std::map<QString, std::int64_t> chats;
    bool failCounts = false;
    //! Counts answer only when the test completes them.
    bool holdCounts = false;
    std::vector<Completer<std::int64_t>> heldCounts;
    // Stands in for persistent storage and outlives a ChatImports, so one built later can read
    // what an earlier one wrote.
    std::optional<QString> stored;
    std::vector<std::pair<std::string, analytics::AnalyticsProperties>> events;
    std::map<std::string, std::function<void(const QStringList&)>> roomCallbacks;
    QDateTime start;
    // Declared last so that it is destroyed first, while the clock, network, bridges and maps its
    // callbacks reach are still alive.
    std::unique_ptr<ChatImports> imports;
};

struct EndCase
{
    const char* name;
    std::int64_t chatsAtLink;
    int newChatEvery; // seconds; 0: none come
    int burstAt;      // second at which 100 new chats show at once; 0: none
    bool offline;
    const char* endedBy;
    int endsAt; // the second of fake time at which the end is reported
};

class ChatImportEndTest : public ChatImportsTest, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(ChatImportEndTest, AnImportEndsForItsReasonAtItsCheck)
{
    const auto& c = GetParam();
    bridges.set(account("A"));
    // Set before begin(), which takes the current count as the number of chats at link time; more
    // than zero makes it a relink.
    chats["A"] = c.chatsAtLink;
    imports->start();
    if (c.offline)
        setOnline(false);
    await(imports->begin(account("A")));
    int endedAt = -1;
    // The bound of 2000 lies past the latest expected end at 1801, so an import that never ends
    // fails the check below instead of looping on.
    for (int second = 1; second <= 2000 && endedAt < 0; ++second) {
        // Time moves first and chats come after, so a chat of second n is seen once that second's
        // own check is done.
        advanceTo(second);
        if ((c.newChatEvery && second % c.newChatEvery == 0) || second == c.burstAt) {
            chats["A"] += second == c.burstAt ? 100 : 1;
            roomsChanged();
        }
        if (!ends().empty())
            endedAt = second;
    }
    ASSERT_EQ(ends().size(), 1u);
    EXPECT_EQ(ends()[0].value("completed_by"), c.endedBy);
    EXPECT_EQ(endedAt, c.endsAt);
    EXPECT_EQ(ends()[0].value("network"), "whatsapp");
    EXPECT_EQ(ends()[0].value("is_relink"), c.chatsAtLink > 0);
    EXPECT_EQ(ends()[0].value("room_count"), static_cast<long long>(chats["A"]));
    // Only chats beyond those present at link time count as new: the steady case gains one every
    // 250 s up to 1750, which makes 7.
    EXPECT_EQ(ends()[0].value("new_room_count"), static_cast<long long>(chats["A"] - c.chatsAtLink));
    EXPECT_EQ(ends()[0].keys(), (std::vector<QString>{"network", "is_relink", "duration_ms", "room_count",
                                                      "new_room_count", "completed_by"}))
        << "the network and relink first, then the import's own keys";
    EXPECT_TRUE(imports->imports().empty());
    // After the last import ends, an empty object is stored, not an absent value.
    EXPECT_EQ(stored, QString("{}"));
}

// An end by time is reported in the first second after its window: 900 s without any chat, 300 s
// of quiet, 1800 s in all. Chats every 250 s keep restarting the 300 s window, so only the cap
// ends that import. The burst ends in the very second it shows, online or offline, while being
// offline holds back the quiet end but not the cap. The names become part of the test names, so
// they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Ends, ChatImportEndTest,
    ::testing::Values(EndCase{"nothing", 0, 0, 0, false, "no_rooms", 901},
                      EndCase{"relinkQuiet", 3, 0, 0, false, "quiet_period", 301},
                      EndCase{"steadyChats", 0, 250, 0, false, "time_cap", 1801},
                      EndCase{"burst", 0, 0, 10, false, "limit", 10},
                      EndCase{"burstOffline", 0, 0, 10, true, "limit", 10},
                      EndCase{"offlineWaitsForTheCap", 2, 0, 0, true, "time_cap", 1801}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatImportsTest, ANewChatMovesTheQuietEndAndIsReportedOnce)
{
    bridges.set(account("A"));
    imports->start();
    await(imports->begin(account("A")));
    advanceTo(50);
    chats["A"] = 1;
    roomsChanged();
    advanceTo(60);
    // The second chat moves the quiet window to 60 + 300 = 360 but must not send the first-chat
    // event again.
    chats["A"] = 2;
    roomsChanged();
    std::vector<analytics::AnalyticsProperties> firsts;
    for (const auto& [name, props] : events)
        if (name == "chat_network_first_room_received")
            firsts.push_back(props);
    ASSERT_EQ(firsts.size(), 1u);
    // Measured from begin() at second 0 to the first chat at second 50.
    EXPECT_EQ(firsts[0].value("since_connected_ms"), 50000);
    EXPECT_EQ(firsts[0].value("is_relink"), false);
    // The window still holds at exactly 360; the end comes one second later.
    advanceTo(360);
    EXPECT_TRUE(ends().empty());
    advanceTo(361);
    ASSERT_EQ(ends().size(), 1u);
    EXPECT_EQ(ends()[0].value("completed_by"), "quiet_period");
}

TEST_F(ChatImportsTest, CountsOfUpdatesInFlightTogetherReportTheFirstChatOnceAndNeverGoBack)
{
    bridges.set(account("A"));
    imports->start();
    await(imports->begin(account("A")));
    // Set only after begin() has finished, since begin() takes a count itself and would wait for
    // an answer that the test has not given.
    holdCounts = true;
    roomsChanged();
    roomsChanged();
    roomsChanged();
    // All three counts are under way before one is answered, so each was asked while no chat was
    // known. The first-chat decision must be made when an answer arrives, not when the count is
    // asked for.
    ASSERT_EQ(heldCounts.size(), 3u);
    heldCounts[0].complete(4);
    heldCounts[1].complete(5);
    // The slowest count saw fewer chats: it changes nothing.
    heldCounts[2].complete(3);
    settle();
    int firsts = 0;
    for (const auto& [name, props] : events)
        firsts += name == "chat_network_first_room_received";
    EXPECT_EQ(firsts, 1);
    ASSERT_EQ(imports->imports().size(), 1u);
    // The answers were 4, 5 and 3; the highest stays.
    EXPECT_EQ(imports->imports()[0].highestChats, 5);
}

TEST_F(ChatImportsTest, OfflineTimeExtendsTheQuietWindow)
{
    bridges.set(account("A"));
    chats["A"] = 3;
    imports->start();
    await(imports->begin(account("A")));
    advanceTo(100);
    setOnline(false);
    // Well past the 300 s that would have ended a relink online, so only the lost connection keeps
    // this import going.
    advanceTo(450);
    EXPECT_TRUE(ends().empty());
    EXPECT_TRUE(imports->isImporting("A"));
    setOnline(true); // 350 s offline: the quiet window now ends at 650 s
    advanceTo(650);
    EXPECT_TRUE(ends().empty());
    advanceTo(651);
    ASSERT_EQ(ends().size(), 1u);
    EXPECT_EQ(ends()[0].value("completed_by"), "quiet_period");
}

TEST_F(ChatImportsTest, AnUnlinkedAccountEndsItsImportAtOnce)
{
    bridges.set(account("A"));
    bridges.set(account("B"));
    imports->start();
    await(imports->begin(account("A")));
    await(imports->begin(account("B")));
    EXPECT_EQ(imports->importing(bridges).size(), 2u);
    // Replaces the entry of A in the model. The end has to follow from that change alone, as the
    // clock is not moved.
    bridges.set(account("A", BridgeState::loggedOut));
    settle();
    ASSERT_EQ(ends().size(), 1u);
    EXPECT_EQ(ends()[0].value("completed_by"), "unlinked");
    EXPECT_EQ(ends()[0].value("network"), "whatsapp");
    EXPECT_FALSE(imports->isImporting("A"));
    EXPECT_TRUE(imports->isImporting("B"));
    // The import of B is untouched: ending one account's import must not disturb the others.
    ASSERT_EQ(imports->importing(bridges).size(), 1u);
    EXPECT_EQ(imports->importing(bridges)[0].id, "B");
}

TEST_F(ChatImportsTest, BeginReplacesAnImportWithoutEndingIt)
{
    bridges.set(account("A"));
    bridges.set(account("B"));
    imports->start();
    await(imports->begin(account("A")));
    await(imports->begin(account("B")));
    advanceTo(100);
    // The new count is in place before the second begin(), which must take 7 as its starting
    // number instead of keeping the old 0.
    chats["A"] = 7;
    await(imports->begin(account("A")));
    EXPECT_TRUE(ends().empty());
    ASSERT_EQ(imports->imports().size(), 2u);
    // The import begun again goes behind B, so the list is in the order of the latest begin().
    EXPECT_EQ(imports->imports()[0].key, "B");
    EXPECT_EQ(imports->imports()[1].key, "A");
    EXPECT_EQ(imports->imports()[1].chatsAtLink, 7);
    // The link time starts over as well, which gives the new import its full windows from second
    // 100.
    EXPECT_EQ(imports->imports()[1].linkedAt.toMSecsSinceEpoch(), start.addSecs(100).toMSecsSinceEpoch());
}

TEST_F(ChatImportsTest, ACountingFailureKeepsTheImport)
{
    bridges.set(account("A"));
    imports->start();
    await(imports->begin(account("A")));
    const auto before = imports->imports();
    failCounts = true;
    // The count asked for here fails. The import must stay exactly as it was, neither dropped nor
    // marked with a new chat.
    roomsChanged();
    EXPECT_EQ(imports->imports(), before);
}

//! Runs with the process's local zone set to \a zone, restoring it afterwards.
class LocalZone
{
public:
    explicit LocalZone(const char* zone)
    {
        // Copied into a string, because the pointer from getenv may no longer be valid once the
        // variable is changed.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        qputenv("TZ", zone);
        // The C library keeps the zone it has read, so it must be told to read TZ again, here and
        // after restoring.
        tzset();
    }
    ~LocalZone()
    {
        // An unset TZ and an empty one mean different things, so a variable that did not exist is
        // removed again instead of being set to empty text.
        if (m_old)
            qputenv("TZ", QByteArray::fromStdString(*m_old));
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

TEST_F(ChatImportsTest, StoredImportsComeBackAsTheSameInstantsInAnotherZone)
{
    bridges.set(account("A"));
    chats["A"] = 4;
    imports->start();
    await(imports->begin(account("A")));
    advanceTo(20);
    chats["A"] = 5;
    roomsChanged();
    // A copy, since stop() empties the list while these values are needed afterwards.
    const ChatImport before = imports->imports().at(0);
    const qint64 linkedMs = before.linkedAt.toMSecsSinceEpoch();
    const qint64 quietMs = before.quietFrom.toMSecsSinceEpoch();
    ASSERT_TRUE(stored);
    const QJsonObject entry = QJsonDocument::fromJson(stored->toUtf8()).object().value("A").toObject();
    // The trailing Z marks the text as UTC, although deps.now returns local time. Without it the
    // same text would name another instant once the zone changes.
    EXPECT_TRUE(entry.value("linked_at").toString().endsWith('Z'));
    EXPECT_EQ(QDateTime::fromString(entry.value("linked_at").toString(), Qt::ISODateWithMs).toMSecsSinceEpoch(), linkedMs);
    EXPECT_EQ(entry.value("chats_at_link").toInt(), 4);
    EXPECT_EQ(entry.value("highest_chats").toInt(), 5);
    EXPECT_TRUE(entry.value("saw_new_chat").toBool());
    // Stopping clears the imports in memory but leaves the stored text, which is what the next
    // start() reads.
    imports->stop();
    EXPECT_TRUE(imports->imports().empty());

    // Set before the second ChatImports is built, so both reading the stored times and deps.now
    // happen in the new zone. Its offset is not a whole number of hours, so a shift could not pass
    // unnoticed.
    LocalZone zone("Pacific/Chatham");
    imports = build();
    imports->start();
    ASSERT_EQ(imports->imports().size(), 1u);
    const ChatImport after = imports->imports()[0];
    EXPECT_EQ(after.linkedAt.toMSecsSinceEpoch(), linkedMs);
    EXPECT_EQ(after.quietFrom.toMSecsSinceEpoch(), quietMs);
    EXPECT_EQ(after.highestChats, 5);
    EXPECT_TRUE(after.sawNewChat);
    // The window still ends 300 s after the last new chat.
    advanceTo(320);
    EXPECT_TRUE(ends().empty());
    advanceTo(321);
    ASSERT_EQ(ends().size(), 1u);
}

TEST_F(ChatImportsTest, BadStoredEntriesAreSkippedAndEndedOnesDroppedQuietly)
{
    const QString now = start.toUTC().toString(Qt::ISODateWithMs);
    // 4000 s ago is beyond the 1800 s cap, so an import linked then is over by the time it is
    // read.
    const QString old = start.addSecs(-4000).toUTC().toString(Qt::ISODateWithMs);
    // The entries fail one by one: a number given as text, a date that cannot be read, a list
    // where an object belongs. Each is skipped by itself, so the good one still loads.
    stored = QStringLiteral(R"({"good":{"linked_at":"%1","chats_at_link":0,"highest_chats":0,"quiet_from":"%1","saw_new_chat":1},
        "text":{"linked_at":"%1","chats_at_link":"3","highest_chats":3,"quiet_from":"%1","saw_new_chat":false},
        "nodate":{"linked_at":"yesterday","chats_at_link":0,"highest_chats":0,"quiet_from":"%1"},
        "list":[1,2],
        "ended":{"linked_at":"%2","chats_at_link":0,"highest_chats":0,"quiet_from":"%2","saw_new_chat":false}})")
                 .arg(now, old);
    imports->start();
    ASSERT_EQ(imports->imports().size(), 1u);
    EXPECT_EQ(imports->imports()[0].key, "good");
    EXPECT_FALSE(imports->imports()[0].sawNewChat); // only JSON true counts
    // The import that ran out while nothing was running is dropped without a completion event.
    EXPECT_TRUE(events.empty());

    imports->stop();
    // Text that is no JSON at all counts as nothing stored: start() must get through it and leave
    // the list empty.
    stored = QStringLiteral("{not json");
    imports = build();
    imports->start();
    EXPECT_TRUE(imports->imports().empty());
}

} // namespace
} // namespace pellum::test
