// Reading whole chats into collections on request: the read_chats arguments (the start day,
// the messages per chat, the chats chosen), the waits for connected and imported chats, and
// what goes to the fill queue and back to the model.
#include "services/dorvik/varnel/VarnelFillTools.h"

#include "services/extraction/models/ExtractionStartException.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <set>

#include <QtCore/QTimeZone>

#include <cstdlib>
#include <ctime>

namespace pellum::dorvik::varnel::test {
namespace varnel_read_path_test {

using ::pellum::test::await;

// Checks how read_chats turns its JSON arguments into requests and answers. The free functions
// that parse the day, the message count, the instructions and a collection's name are tested
// directly. For the rest, path() builds a VarnelReadPath over ports that read the fixture's
// fields, and call() runs the tool's handler on it. A request that gets through lands in requests,
// while the answer text follows from outcome and startFails. Bad arguments come back either as a
// ToolValidationException, which refusal() unpacks, or as plain answer text for the model.
chat::ChatBridge account(const char* id, const char* network, std::optional<QString> phone = std::nullopt)
{
    chat::ChatBridge bridge;
    bridge.id = QString::fromLatin1(id);
    // The network id is held in lower case, while networkName keeps the spelling that the texts
    // show to the user, such as "WhatsApp".
    bridge.network = QString::fromLatin1(network).toLower();
    bridge.networkName = QString::fromLatin1(network);
    bridge.phone = std::move(phone);
    bridge.state = chat::BridgeState::connected;
    return bridge;
}

//! Sets the process time zone for one test and puts the old one back.
class ZoneScope
{
public:
    explicit ZoneScope(const char* zone)
    {
        // The old value is copied before the variable is changed, since the pointer from getenv
        // need not stay valid after that. It is null when TZ was not set at all.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        qputenv("TZ", zone);
        // Makes the C library take up the new TZ; without it local times could still follow the
        // old zone.
        tzset();
    }
    // Runs when a check ends the test early as well, so the zone does not leak into the next test.
    ~ZoneScope()
    {
        if (m_old)
            qputenv("TZ", m_old->c_str());
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set before. The destructor then removes the variable, because an empty
    // TZ is not the same as none.
    std::optional<std::string> m_old;
};

// Starts from one connected WhatsApp account, no imports, and two collections of which Orders
// alone has a chat of its own. A test changes just the fields its case needs.
class ReadPathTest : public ::testing::Test
{
protected:
    // Makes a new path at each call. Whatever must last from one call to the next, such as
    // importKey, therefore lives in the fixture behind the ports.
    VarnelReadPathPtr path()
    {
        VarnelReadPathPorts p;
        p.linkedAccounts = [this] { return linked; };
        p.importingAccounts = [this] { return importing; };
        // No value asks for all chats, true for the one-to-one chats and false for the groups.
        p.visibleRooms = [this](std::optional<bool> direct) {
            const std::vector<QString>& out = !direct ? all : (*direct ? direct1 : groups);
            return Future<std::vector<QString>>::ready(out);
        };
        // Finds the exact key alone, so a name must arrive trimmed. An unknown name gives an empty
        // list and not an error.
        p.searchRooms = [this](QString query) {
            const auto found = search.find(query);
            return Future<std::vector<QString>>::ready(found == search.end() ? std::vector<QString>{} : found->second);
        };
        // Notes what was asked and leaves out a room without an entry, which stands for a room
        // that holds fewer than n messages.
        p.nthNewest = [this](QSet<QString> rooms, int n) {
            reached.emplace_back(rooms, n);
            QHash<QString, QDateTime> out;
            for (const QString& room : rooms)
                if (nthNewest.contains(room))
                    out.insert(room, nthNewest.value(room));
            return Future<QHash<QString, QDateTime>>::ready(out);
        };
        p.collections = [this] { return collections; };
        p.ownChats = [this](std::vector<collection::Collection>) {
            return Future<std::map<QString, std::vector<QString>>>::ready(own);
        };
        // The request is recorded before the failure is decided, so requests grows for a start
        // that fails too.
        p.start = [this](extraction::ReadChatsRequest request, QString conversationId) {
            requests.push_back(request);
            conversations.push_back(conversationId);
            if (startFails)
                return Future<extraction::ReadChatsResult>::failed(
                    std::make_exception_ptr(extraction::ExtractionStartException(QStringLiteral("offline"))));
            // The result lists the collections whose stored names appear in the request. The
            // comparison minds case, so the path must have replaced the user's spelling with the
            // stored one.
            extraction::ReadChatsResult result = outcome;
            result.collections.clear();
            for (const collection::Collection& c : collections)
                if (request.collectionNames.contains(c.name()))
                    result.collections.push_back(c);
            return Future<extraction::ReadChatsResult>::ready(result);
        };
        p.takeNew = [this](QStringList uids) {
            taken << uids;
            return Future<void>::ready();
        };
        // Keeps the conversation id alone, which is enough to see that a queued read was noted.
        p.noteQueued = [this](QString conversationId, std::vector<collection::Collection>, Future<extraction::ExtractionFillStart>) {
            queuedNotes << conversationId;
        };
        p.openRoom = [this] { return open; };
        p.attachedRooms = [this] { return attached; };
        p.importKey = [this] { return importKey; };
        p.setImportKey = [this](std::optional<QString> key) { importKey = std::move(key); };
        p.startingText = [] { return QStringLiteral("Starting to read"); };
        p.now = [this] { return now; };
        // A tool counts as offered unless a test puts it in notOffered.
        p.offers = [this](VarnelTool tool) { return !notOffered.count(tool); };
        return std::make_shared<VarnelReadPath>(std::move(p));
    }

    //! Runs read_chats with \a arguments.
    ToolAnswer call(const Json& arguments)
    {
        const VarnelReadPathPtr read = path();
        const DorvikLlmTool tool = read->readChatsTool();
        return await(tool.handler()("call_read", arguments, [this](const std::string& text, const auto&) {
                         progress.push_back(text);
                     }, nullptr));
    }

    // Gives the messages of the refusal, or a marker when the call was accepted, so that a missing
    // refusal shows up plainly in the comparison. Other exceptions pass through and fail the test.
    std::vector<std::string> refusal(const Json& arguments)
    {
        try {
            call(arguments);
        } catch (const ToolValidationException& refused) {
            return refused.errors();
        }
        return {"(no refusal)"};
    }

    std::vector<chat::ChatBridge> linked{account("a1", "WhatsApp", QStringLiteral("+971500000001"))};
    std::vector<chat::ChatBridge> importing;
    std::vector<QString> groups{QStringLiteral("!g1"), QStringLiteral("!g2")};
    std::vector<QString> direct1{QStringLiteral("!d1")};
    std::vector<QString> all{QStringLiteral("!g1"), QStringLiteral("!g2"), QStringLiteral("!d1")};
    // Anna finds two chats, and the order matters: a named chat is taken from the front of the
    // result, so !d1 is chosen and !g2 is not.
    std::map<QString, std::vector<QString>> search{{QStringLiteral("Anna"), {QStringLiteral("!d1"), QStringLiteral("!g2")}}};
    QHash<QString, QDateTime> nthNewest;
    std::vector<std::pair<QSet<QString>, int>> reached;
    std::vector<collection::Collection> collections{collectionNamed("c-orders", "Orders"), collectionNamed("c-leads", "Leads")};
    // Leads has no entry at all here. Tests that need it to have no chats set an empty list
    // explicitly.
    std::map<QString, std::vector<QString>> own{{QStringLiteral("c-orders"), {QStringLiteral("!g1")}}};
    // By default a read starts at once. A test changes kind for a read that finds nothing new, or
    // start.queuedStart for one that has to wait.
    extraction::ReadChatsResult outcome = [] {
        extraction::ReadChatsResult started;
        started.kind = extraction::ReadChatsResult::Kind::started;
        return started;
    }();
    bool startFails = false;
    std::vector<extraction::ReadChatsRequest> requests;
    QStringList conversations;
    QStringList taken;
    QStringList queuedNotes;
    //! The tools the conversation lacks: the texts do not name them.
    std::set<VarnelTool> notOffered;
    std::optional<QString> open;
    std::vector<QString> attached;
    // Remembers for which importing accounts the user has already been told to wait, so that the
    // next call for the same set goes ahead.
    std::optional<QString> importKey;
    std::vector<std::string> progress;
    QDateTime now = QDateTime(QDate(2025, 3, 3), QTime(14, 5), Qt::LocalTime);
};

TEST(ReadFrom, ADayIsLocalMidnightAndADayAfterNowIsRefused)
{
    // Dubai is four hours ahead of UTC all year, so local midnight is 20:00 UTC, with no clock
    // change to think of.
    const ZoneScope zone("Asia/Dubai");
    // Half past midnight in Dubai is still 20:30 UTC on 2 March. If the day were compared in UTC,
    // 2025-03-03 would wrongly count as the future.
    const QDateTime now(QDate(2025, 3, 3), QTime(0, 30), Qt::LocalTime);
    const auto at = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::LocalTime); };
    struct Case
    {
        Json value;
        std::optional<QDateTime> day;
        // Null means that the value is accepted and day is compared; otherwise the exact text of
        // the refusal is expected.
        const char* refusal;
    };
    const char* badDay = "`from` must be a day written YYYY-MM-DD, such as 2025-03-03. Leave it out to read what is new.";
    const char* future = "`from` is in the future. Give a day that has passed, or leave it out to read what is new.";
    // Null and blank both mean no start day. A time behind the day is dropped but must still be
    // readable, so "Tlate" is refused. The zone is not applied either: 23:59 UTC on 1 May is
    // already 2 May in Dubai, yet the day stays 1 May. 30 February has the right form but is no
    // real day.
    const std::vector<Case> cases{
        {Json(), std::nullopt, nullptr},
        {Json("  "), std::nullopt, nullptr},
        {Json("2025-03-03"), at(2025, 3, 3), nullptr},
        {Json(" 2024-05-01T10:00 "), at(2024, 5, 1), nullptr},
        {Json("2024-05-01 23:59:00Z"), at(2024, 5, 1), nullptr},
        {Json("2025-03-04"), std::nullopt, future},
        {Json("yesterday"), std::nullopt, badDay},
        {Json("2024-02-30"), std::nullopt, badDay},
        {Json("2024-05-01Tlate"), std::nullopt, badDay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        if (c.refusal) {
            try {
                varnelReadFrom(c.value, now);
                // Reached when no exception came, so a bad value that is accepted fails the test.
                ADD_FAILURE() << "accepted";
            } catch (const ToolValidationException& refused) {
                EXPECT_EQ(refused.errors(), std::vector<std::string>{c.refusal});
            }
            continue;
        }
        const std::optional<QDateTime> day = varnelReadFrom(c.value, now);
        EXPECT_EQ(day, c.day);
        // Null and blank give no day, so there is no midnight to check for them.
        if (day) {
            EXPECT_EQ(day->toUTC().time(), QTime(20, 0)) << "midnight in Dubai is 20:00 UTC the day before";
        }
    }
}

TEST(ReadHowFar, OnlyTheFirstReadCountsAreTaken)
{
    const std::string refusal =
        "`how_far_back` is one of 50, 100, 500, 1000 messages per chat. Leave it out to read what is new.";
    // Numbers may come as text with spaces, and a fraction is cut off, so 500.9 counts as 500.
    const std::vector<std::pair<Json, std::optional<int>>> accepted{
        {Json(), std::nullopt}, {Json(100), 100}, {Json(500.9), 500}, {Json(" 1000 "), 1000}, {Json(50), 50}};
    for (const auto& [value, count] : accepted)
        EXPECT_EQ(varnelReadHowFar(value), count) << value.dump();
    // 75 lies between two allowed counts and is refused, not rounded. 1e12 does not fit a 32-bit
    // int, so it has to be refused before it is narrowed. True must not pass as the number 1.
    for (const Json& value : {Json(0), Json(75), Json(-50), Json("x"), Json(true), Json(1e12)}) {
        try {
            varnelReadHowFar(value);
            ADD_FAILURE() << value.dump() << " accepted";
        } catch (const ToolValidationException& refused) {
            EXPECT_EQ(refused.errors(), std::vector<std::string>{refusal}) << value.dump();
        }
    }
}

TEST(ReadCollectionInstructions, BlankEntriesAreSkippedAndALaterOneReplacesAnEarlier)
{
    // The first entry gives Orders "only paid ones", the next three are skipped for a blank text,
    // a blank name and a wrong type, and the last replaces the first. One entry is left.
    const Json given = Json::array({Json{{"collection", " Orders "}, {"instructions", " only paid ones "}},
                                    Json{{"collection", "Leads"}, {"instructions", "  "}},
                                    Json{{"collection", ""}, {"instructions", "x"}}, Json("not an object"),
                                    Json{{"collection", "Orders"}, {"instructions", "only from March"}}});
    EXPECT_EQ(varnelReadCollectionInstructions(given),
              (std::map<QString, QString>{{QStringLiteral("Orders"), QStringLiteral("only from March")}}));
    // A value that is not a list gives no instructions and no refusal.
    EXPECT_TRUE(varnelReadCollectionInstructions(Json("Orders")).empty());
}

TEST_F(ReadPathTest, TheChatsChosenAndTheirRefusals)
{
    open = QStringLiteral("!open");
    attached = {QStringLiteral("!a1"), QStringLiteral("!a2")};
    struct Case
    {
        Json arguments;
        // No value means that each collection's own chats are read, which is different from an
        // empty list of chats.
        std::optional<QStringList> rooms;
    };
    // Usable room_ids win over chats, and ids that are all blank count as not given. The words
    // open and attached may stand among the ids and are replaced in place. With the repeated !x
    // dropped, the mixed case gives !x, !open, !a1, !a2.
    const std::vector<Case> cases{
        {Json::object(), std::nullopt},
        {Json{{"chats", "own"}}, std::nullopt},
        {Json{{"chats", "groups"}}, QStringList{"!g1", "!g2"}},
        {Json{{"chats", "one_to_one"}}, QStringList{"!d1"}},
        {Json{{"chats", "all"}}, QStringList{"!g1", "!g2", "!d1"}},
        {Json{{"chats", "open"}}, QStringList{"!open"}},
        {Json{{"chats", "attached"}}, QStringList{"!a1", "!a2"}},
        {Json{{"chats", "named"}, {"chat_names", {" Anna "}}}, QStringList{"!d1"}},
        {Json{{"room_ids", {"!x", " open ", "attached", "!x"}}, {"chats", "groups"}}, QStringList{"!x", "!open", "!a1", "!a2"}},
        {Json{{"room_ids", {"", "  "}}, {"chats", "one_to_one"}}, QStringList{"!d1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        EXPECT_EQ(await(path()->readRooms(c.arguments)), c.rooms);
    }
}

TEST_F(ReadPathTest, ChoicesThatFindNoChatAreRefusedNamingTheCallingToolsValue)
{
    // Empties the lists behind "groups" and "all", so that these choices find nothing. No chat is
    // open or attached by default.
    groups.clear();
    all.clear();
    // Calls pinnedRooms directly with the value by which the calling tool leaves chats out. The
    // refusal must end with that value, so one tool says "own" and another "none".
    const auto refused = [this](const Json& arguments, const QString& leaveOut) {
        try {
            await(path()->pinnedRooms(arguments, leaveOut));
        } catch (const ToolValidationException& failed) {
            return failed.errors();
        }
        return std::vector<std::string>{"(no refusal)"};
    };
    EXPECT_EQ(refused(Json{{"chats", "open"}}, QStringLiteral("own")),
              std::vector<std::string>{"No chat is open. Ask which chat they mean, or call again with `chats` \"own\"."});
    EXPECT_EQ(refused(Json{{"chats", "attached"}}, QStringLiteral("none")),
              std::vector<std::string>{"No chats are attached. Ask which chats they mean, or call again with `chats` \"none\"."});
    // Anna is found and left unnamed; the two names without a match are listed in the order given.
    EXPECT_EQ(refused(Json{{"chats", "named"}, {"chat_names", {"Anna", "Nope", "Gone"}}}, QStringLiteral("none")),
              (std::vector<std::string>{"No chat matches Nope, Gone.",
                                        "Find the chat with list_chats and pass its exact name, or call again with "
                                        "`chats` \"none\"."}));
    // Leaving chat_names out is treated like an empty list.
    EXPECT_EQ(refused(Json{{"chats", "named"}}, QStringLiteral("own")),
              (std::vector<std::string>{"`chat_names` is empty.",
                                        "Find the chat with list_chats and pass its exact name, or call again with "
                                        "`chats` \"own\"."}));
    // The same refusal through the whole tool, where the word open comes in by room_ids and the
    // value suggested is "own".
    EXPECT_EQ(refusal(Json{{"collections", {"Orders"}}, {"room_ids", {"open"}}}),
              std::vector<std::string>{"No chat is open. Ask which chat they mean, or call again with `chats` \"own\"."});
    EXPECT_EQ(refusal(Json{{"collections", {"Orders"}}, {"chats", "all"}}),
              std::vector<std::string>{"There are no chats to read. Leave `chats` out to read each collection's own chats."});
    EXPECT_EQ(refusal(Json{{"collections", {"Orders"}}, {"chats", "groups"}}),
              std::vector<std::string>{
                  "There are no group chats to read. Leave `chats` out to read each collection's own chats."});
    // Each of the two would set the start of the read, so giving both is refused and neither is
    // preferred.
    EXPECT_EQ(refusal(Json{{"collections", {"Orders"}}, {"from", "2025-01-01"}, {"how_far_back", 100}}),
              std::vector<std::string>{"Give `from` or `how_far_back`, not both."});
    EXPECT_TRUE(requests.empty()) << "nothing refused reaches the fill queue";
}

TEST_F(ReadPathTest, ANamedChatIsReadFromLocalMidnightOfTheDayGiven)
{
    // Gives nearly every argument at once, with stray spaces and a lower-case name, to show that
    // the request carries trimmed texts and the stored name Orders.
    const ToolAnswer answer = call(Json{{"collections", {" orders "}},
                                        {"chats", "named"},
                                        {"chat_names", {"Anna"}},
                                        {"from", "2025-03-01"},
                                        {"again", true},
                                        {"instructions", "  only paid ones "},
                                        {"collection_instructions", {{{"collection", "Orders"}, {"instructions", " big "}}}}});
    // Must hold before front() is used, since that is undefined on an empty vector.
    ASSERT_EQ(requests.size(), 1u);
    const extraction::ReadChatsRequest& request = requests.front();
    EXPECT_EQ(request.collectionNames, QStringList{"Orders"});
    EXPECT_EQ(request.roomIds, QStringList{"!d1"});
    ASSERT_TRUE(request.from);
    // The request holds another time type than Qt's, so both are compared as ISO text. The
    // expected midnight is worked out in the zone of the process, so the test does not depend on
    // where it runs.
    EXPECT_EQ(utils::isoTimeText(*request.from),
              utils::isoTimeText(utils::Instant(std::chrono::milliseconds(
                  QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch()))));
    EXPECT_TRUE(request.again);
    EXPECT_EQ(request.instructions, QStringLiteral("only paid ones"));
    EXPECT_EQ(request.collectionInstructions, (std::map<QString, QString>{{QStringLiteral("Orders"), QStringLiteral("big")}}));
    EXPECT_EQ(progress, std::vector<std::string>{"Starting to read"});
    EXPECT_EQ(taken, QStringList{"c-orders"}) << "a started read takes its collections out of the offer's new ones";
    // The outcome has no queued start, so there is nothing to note for later.
    EXPECT_TRUE(queuedNotes.isEmpty());
    // A search that may match at position 0 alone tests how the text begins, leaving the rest of
    // the answer open.
    EXPECT_EQ(answer.text.rfind("Reading started in the background: into Orders, oldest message first.", 0), 0u) << answer.text;
}

TEST_F(ReadPathTest, MessagesPerChatReachBackToTheEarliestOfTheRoomsNthNewestMessage)
{
    nthNewest.insert(QStringLiteral("!g1"), QDateTime(QDate(2025, 2, 10), QTime(9, 0), Qt::UTC));
    nthNewest.insert(QStringLiteral("!g2"), QDateTime(QDate(2025, 1, 5), QTime(8, 0), Qt::UTC));
    call(Json{{"collections", {"Orders"}}, {"chats", "groups"}, {"how_far_back", 500}});
    // Both groups are asked for in one lookup, not one by one.
    ASSERT_EQ(reached.size(), 1u);
    EXPECT_EQ(reached.front().second, 500);
    ASSERT_EQ(requests.size(), 1u);
    // The 500th newest message is from 10 February in !g1 and from 5 January in !g2. The earlier
    // one is taken, so !g2 gets its full 500 messages and !g1 gets more than that.
    EXPECT_EQ(utils::isoTimeText(*requests.front().from), "2025-01-05T08:00:00.000Z");

    // No room holds that many: every room is read from now.
    nthNewest.clear();
    // The count comes as text here and the room by its id, which must work the same way as a
    // number and a group choice.
    call(Json{{"collections", {"Orders"}}, {"room_ids", {"!g1"}}, {"how_far_back", "50"}});
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(utils::isoTimeText(*requests.back().from),
              utils::isoTimeText(utils::Instant(std::chrono::milliseconds(now.toMSecsSinceEpoch()))));
}

TEST_F(ReadPathTest, TheTextsNameTheChatListAndThePickerOnlyWhenTheConversationHasThem)
{
    // A text that names a tool the model cannot call would lead it into a dead end, so these three
    // must not appear in any of the texts below.
    notOffered = {VarnelTool::listChats, VarnelTool::pickChats, VarnelTool::draftRecords};
    own[QStringLiteral("c-leads")] = {};
    const std::vector<std::string> named = refusal(Json{{"collections", {"Orders"}}, {"chats", "named"}, {"chat_names", {"Nope"}}});
    EXPECT_EQ(named, (std::vector<std::string>{"No chat matches Nope.",
                                               "Pass the chat's exact name, or call again with `chats` \"own\"."}));
    // No chats are given and Leads has none of its own, so the answer has to ask for chats without
    // mentioning pick_chats.
    const ToolAnswer answer = call(Json{{"collections", {"Leads"}}, {"from", "2025-02-01"}});
    EXPECT_EQ(answer.text, "Leads has no chats of its own to read from, so nothing was read for it. Ask the user which "
                           "chats, then call read_chats again with `room_ids`.");
    const DorvikLlmTool tool = path()->readChatsTool();
    // The schema is searched as well, because the descriptions of the parameters reach the model
    // too.
    const std::string text = tool.description() + tool.parameters()->toJson().dump();
    for (const char* name : {"list_chats", "pick_chats", "draft_records"})
        EXPECT_EQ(text.find(name), std::string::npos) << name;

    notOffered.clear();
    // Asks for a new tool after the set has changed, and looks for the sentences that were missing
    // before.
    const DorvikLlmTool full = path()->readChatsTool();
    EXPECT_NE(full.description().find("after pick_chats has asked which chats and from when"), std::string::npos);
    EXPECT_NE(full.description().find("that is draft_records."), std::string::npos);
}

TEST_F(ReadPathTest, AStartWithoutChatsReadsEachCollectionsOwnChatsOneAfterAnother)
{
    own[QStringLiteral("c-leads")] = {};
    // A start day without chats needs the own chats looked up first. They differ by collection, so
    // each collection gets a request of its own, and one without chats gets none.
    const ToolAnswer answer = call(Json{{"collections", {"Orders", "Leads"}}, {"from", "2025-02-01"}});
    ASSERT_EQ(requests.size(), 1u) << "Leads has no chats of its own";
    EXPECT_EQ(requests.front().collectionNames, QStringList{"Orders"});
    EXPECT_EQ(requests.front().roomIds, QStringList{"!g1"});
    // The answer has one line for the read that started and one for the collection left out.
    const QStringList lines = QString::fromStdString(answer.text).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Reading started in the background")));
    EXPECT_EQ(lines[1], QStringLiteral("Leads has no chats of its own to read from, so nothing was read for it. Ask the "
                                       "user which chats (pick_chats), then call read_chats again with `room_ids`."));
    EXPECT_FALSE(answer.payload.has_value()) << "one collection had no chats";

    // Nothing new anywhere: the transcript's marker.
    own[QStringLiteral("c-leads")] = {QStringLiteral("!d1")};
    // Both collections now have a chat, so this call adds two requests to the earlier one, which
    // makes three.
    outcome.kind = extraction::ReadChatsResult::Kind::nothingNew;
    const ToolAnswer nothing = call(Json{{"collections", {"Orders", "Leads"}}, {"how_far_back", 100}});
    EXPECT_EQ(requests.size(), 3u);
    // The payload marks an answer where no collection had anything new. The first call had none,
    // because Orders was read.
    EXPECT_EQ(nothing.payload.type(), typeid(VarnelNothingToFill));
    EXPECT_TRUE(taken.size() == 1) << "reads that found nothing new take nothing out of the offer";
}

TEST_F(ReadPathTest, WhatIsNewInEachCollectionsOwnChatsGoesToTheQueueWithoutRooms)
{
    // A queued start in the result means that the read waits behind another one on this device.
    outcome.start.queuedStart = Future<extraction::ExtractionFillStart>::ready({});
    outcome.start.position = 1;
    // With neither chats nor a start given, both collections go in a single request without rooms.
    // This differs from a start day, which splits them by collection.
    const ToolAnswer queued = call(Json{{"collections", {"Orders", "Leads"}}});
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().collectionNames, (QStringList{"Orders", "Leads"}));
    EXPECT_FALSE(requests.front().roomIds);
    EXPECT_FALSE(requests.front().from);
    // The list holds one note with an empty conversation id, which is not the same as an empty
    // list.
    EXPECT_EQ(queuedNotes, QStringList{""}) << "a queued read is noted for its conversation";
    EXPECT_EQ(queued.text.rfind("Another read is already running on this device.", 0), 0u);

    startFails = true;
    // A failed start is turned into text for the model and does not leave the handler as an
    // exception.
    EXPECT_EQ(call(Json{{"collections", {"Orders"}}}).text,
              "Reading could not start: the app could not reach the server. Nothing was read. Tell the user, and that "
              "they can ask again in a moment.");
    // Starts still fail here, yet the answer is about the name, so the names are settled before a
    // start is tried.
    EXPECT_EQ(call(Json{{"collections", {"Invoices"}}}).text,
              "`Invoices` is not a collection. The collections are: Orders, Leads. Use one of those names exactly, then "
              "call read_chats again.");
}

TEST_F(ReadPathTest, WithoutALinkedAccountNothingStarts)
{
    // The account stays in the list but is logged out, so being listed is not enough to count as
    // connected.
    linked.front().state = chat::BridgeState::loggedOut;
    EXPECT_EQ(call(Json{{"collections", {"Orders"}}}).text,
              "Not started: no chats are connected yet, so there is nothing to read. Tell the user in a line, with where "
              "to connect: [Open Chats](app:chats), \"Connect WhatsApp\", scan the QR code the way WhatsApp Web works. "
              "Once connected, the same request works.");
    EXPECT_TRUE(requests.empty());
}

TEST_F(ReadPathTest, ImportingAccountsAreToldOncePerSetAndTheNextCallStarts)
{
    chat::ChatBridge telegram = account("a2", "Telegram");
    // Telegram has no phone here, so the text has to name the account by its username instead.
    telegram.username = QStringLiteral("sara_m");
    chat::ChatBridge second = account("a3", "WhatsApp", QStringLiteral("+971500000002"));
    linked = {linked.front(), telegram, second};
    // Deliberately not in the order of the ids. The text follows this order, while the stored key
    // "a2,a3" is sorted, so the same accounts in another order give the same key.
    importing = {second, telegram};
    EXPECT_EQ(call(Json{{"collections", {"Orders"}}}).text,
              "Not started: WhatsApp (+971500000002), Telegram (sara_m) were just connected and their chats are still "
              "coming in, while WhatsApp (+971500000001) is ready. In a line or two, tell the user and ask whether to go "
              "ahead with the chats already in, or wait until the new chats are in (the chat list shows while they are "
              "coming in). If they want to go ahead, call read_chats again and it starts.");
    EXPECT_EQ(importKey, QStringLiteral("a2,a3"));
    EXPECT_TRUE(requests.empty());
    // The accounts are still importing. The read starts because the stored key matches the set,
    // although call() has built a new path in between.
    call(Json{{"collections", {"Orders"}}});
    EXPECT_EQ(requests.size(), 1u) << "the second call goes ahead";

    // One account, nothing ready: organise's own words, and a new set warns again.
    linked = {second};
    // The key for this set is "a3" and not the stored "a2,a3", so the user is told again even
    // though a3 was part of the earlier message.
    importing = {second};
    const VarnelReadPathPtr read = path();
    EXPECT_EQ(read->importWait(VarnelTool::organise),
              "Not started: WhatsApp (+971500000002) was just connected and its chats are still coming in, so organising "
              "now would only see part of their chats. In a line or two, tell the user their chats are still coming in, "
              "that it can take up to 30 minutes and the chat list shows while it runs, and that it is best to organise "
              "once that is done; then ask whether to wait or go ahead with what has come in so far. If they want to go "
              "ahead, call organise again and it starts.");
    // The call for organise has just stored the key, so read_chats finds this set already told and
    // does not ask the user to wait a second time.
    EXPECT_EQ(read->importWait(VarnelTool::readChats), std::nullopt) << "one key for both tools";
}

TEST_F(ReadPathTest, ARoomTheUserCannotSeeIsRefusedByTheRun)
{
    // The run itself, over the visible chats: ids are checked there and nowhere before.
    VarnelReadPathPorts p;
    p.linkedAccounts = [this] { return linked; };
    p.collections = [this] { return collections; };
    p.start = [this](extraction::ReadChatsRequest request, QString conversationId) {
        extraction::ReadChatsRun::Ports run;
        run.visibleChats = [this] {
            // The visible chats are !d1, !g1 and !g2, so !hidden is unknown to the run.
            return Future<extraction::ReadChatsVisible>::ready(extraction::ReadChatsVisible{direct1, groups});
        };
        run.roomNames = [](QStringList) { return Future<std::map<QString, QString>>::ready({}); };
        // Adds an empty request as a mere counter: if requests is still empty at the end, the run
        // never reached the fill.
        run.begin = [this](extraction::ExtractionFillRequest) {
            requests.emplace_back();
            return Future<extraction::ExtractionFillStart>::ready({});
        };
        const extraction::ExtractionAgent agent(QStringLiteral("org"), QStringLiteral("me"), {},
                                                [] { return utils::nowInstant(); });
        return extraction::ReadChatsRun::run(std::move(run), agent, collections,
                                             std::move(conversationId), {}, std::move(request));
    };
    p.now = [this] { return now; };
    const VarnelReadPathPtr read = std::make_shared<VarnelReadPath>(std::move(p));
    // One of the two ids is visible, but a single unknown id stops the whole call, so !g1 is not
    // read either. No progress callback is passed.
    const ToolAnswer answer = await(read->readChatsTool().handler()(
        "call_read", Json{{"collections", {"Orders"}}, {"room_ids", {"!hidden", "!g1"}}, {"from", "2025-03-01"}}, {}, nullptr));
    EXPECT_EQ(answer.text, "Chat id !hidden is not among the chats this user can see, so nothing was read. Use ids from "
                           "the chat list or from pick_chats, then call read_chats again.");
    EXPECT_TRUE(requests.empty());
}

TEST(CollectionNamed, NamesMatchWhateverTheirCaseAndIdsNever)
{
    const std::vector<collection::Collection> all{collectionNamed("c-leads", "Leads"), collectionNamed("c-orders", "Orders")};
    // Spaces and case are ignored in the name. The last argument is the list of names that the
    // refusal quotes, and the caller has to supply it.
    EXPECT_EQ(varnelCollectionNamed(QStringLiteral(" leads "), all, QStringLiteral("Leads, Orders")).uid(), "c-leads");
    try {
        // The uid belongs to a collection that exists, yet it is refused like any unknown name, so
        // the model has to use the names it was shown.
        varnelCollectionNamed(QStringLiteral("c-orders"), all, QStringLiteral("Leads, Orders"));
        ADD_FAILURE() << "an id was taken for a name";
    } catch (const ToolValidationException& refused) {
        EXPECT_EQ(refused.errors(),
                  std::vector<std::string>{"Collection `c-orders` does not exist. Existing collections: Leads, Orders. To "
                                           "make a new collection, call organise with `wants` \"new\" and its name in "
                                           "`request`."});
    }
}

} // namespace varnel_read_path_test
} // namespace pellum::dorvik::varnel::test
