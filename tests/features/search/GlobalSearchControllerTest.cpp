// The global search controller over scripted searches on a test clock: the debounce, a
// blank query, the scope switch while a search runs, ranking, paging, record titles and a
// failing half.
#include "core/async/Clock.h"
#include "features/search/GlobalSearchController.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace pellum::test {
namespace global_search_test {

using namespace search;
using namespace std::chrono_literals;

chat::ChatRoom room(const QString& id, const QString& name, const QString& type)
{
    chat::ChatRoom::Fields fields;
    fields.name = name;
    fields.type = type;
    return chat::ChatRoom(id, fields);
}

collection::Collection collectionNamed(const QString& uid, const QString& name)
{
    collection::Collection::Make make;
    make.uid = uid;
    make.organisation = "org-1";
    make.name = name;
    make.prefix = "CO";
    return collection::Collection::make(make);
}

//! Searches answered from scripted lists; each call is recorded, and answers can be held
//! back and released in any order.
class GlobalSearchTest : public ::testing::Test
{
protected:
    // The lambdas capture the fixture and read its fields when a search calls them, not when the
    // ports are built. A test can therefore change the lists and failure flags after it has made
    // its controller, as AFailingHalfLeavesTheOtherShowing does between two searches.
    GlobalSearchPorts ports()
    {
        GlobalSearchPorts p;
        p.searchRooms = [this](QString query) {
            m_roomQueries << query;
            // The failure arrives as a failed future, not as an exception thrown from the call,
            // and the query is recorded first, so a failing search still counts as asked.
            if (m_failChats)
                return Future<std::vector<chat::RoomSearchHit>>::failed(
                    std::make_exception_ptr(std::runtime_error("no store")));
            return Future<std::vector<chat::RoomSearchHit>>::ready(m_roomHits);
        };
        p.searchMessages = [this](QString, int limit) {
            m_messageLimits.push_back(limit);
            return Future<std::vector<chat::MessageSearchHit>>::ready(m_messageHits);
        };
        // Ids that m_rooms lacks are left out of the map without an error. That is how a test
        // scripts a room that is not shown: it names an id such as "!gone" in a hit and gives no
        // room for it.
        p.fetchRoomsByIds = [this](QSet<QString> ids) {
            std::map<QString, chat::ChatRoom> found;
            for (const chat::ChatRoom& r : m_rooms)
                if (ids.contains(r.id()))
                    found.emplace(r.id(), r);
            return Future<std::map<QString, chat::ChatRoom>>::ready(std::move(found));
        };
        p.searchCollections = [this](QString query, int limit, collection::ReviewScope scope) {
            m_collectionQueries.push_back({query, limit});
            m_scopes.push_back(scope);
            if (m_failCollections)
                return Future<collection::CollectionSearchAnswer>::failed(
                    std::make_exception_ptr(std::runtime_error("no workspace")));
            // A held call gets its own completer, stored in call order, so m_held[0] answers the
            // first held search whenever the test chooses. Growing a deque at its end keeps
            // references to earlier elements valid.
            if (m_holdCollections) {
                m_held.emplace_back();
                return m_held.back().future();
            }
            return Future<collection::CollectionSearchAnswer>::ready(m_answer);
        };
        p.collections = [this] { return m_collections; };
        p.me = [this] { return m_me; };
        return p;
    }

    std::unique_ptr<GlobalSearchController> controller(GlobalSearchScope scope = GlobalSearchScope::all)
    {
        return std::make_unique<GlobalSearchController>(ports(), scope);
    }

    static QStringList titles(const GlobalSearchController& c)
    {
        QStringList out;
        for (const GlobalSearchResult& r : c.results())
            out << r.title;
        return out;
    }

    // No test hands this clock to the controller, yet advancing it is what runs the debounce. As a
    // fixture member it exists before a test body makes its controller and outlives it.
    async::FakeClock m_clock;
    std::vector<chat::RoomSearchHit> m_roomHits;
    std::vector<chat::MessageSearchHit> m_messageHits;
    std::vector<chat::ChatRoom> m_rooms;
    collection::CollectionSearchAnswer m_answer;
    std::vector<collection::Collection> m_collections;
    // With a user the collection search is asked with ReviewScope::withMine; after reset() it is
    // asked with reviewedOnly.
    std::optional<QString> m_me = QStringLiteral("u1");
    bool m_failChats = false;
    bool m_failCollections = false;
    bool m_holdCollections = false;
    std::deque<Completer<collection::CollectionSearchAnswer>> m_held;
    QStringList m_roomQueries;
    std::vector<int> m_messageLimits;
    std::vector<std::pair<QString, int>> m_collectionQueries;
    std::vector<collection::ReviewScope> m_scopes;
};

TEST_F(GlobalSearchTest, TypingWaitsForAQuarterSecondOfQuiet)
{
    // Each edit restarts the wait. "a" is set at 0 ms, "an" at 200 ms and "ann " at 449 ms, so the
    // clock stands at 698 ms when nothing may have been asked yet. The next millisecond completes
    // 250 ms since the last edit. A timer that did not restart would have fired at 250 ms.
    auto c = controller();
    c->setQuery("a");
    m_clock.advance(200ms);
    c->setQuery("an");
    m_clock.advance(249ms);
    c->setQuery("ann ");
    m_clock.advance(249ms);
    // Settling before the check matters: a search started too early has its chance to show up in
    // m_roomQueries.
    settle();
    EXPECT_TRUE(m_roomQueries.isEmpty());
    m_clock.advance(1ms);
    settle();
    EXPECT_EQ(m_roomQueries, QStringList{"ann"}) << "one search, for the final text, trimmed";
    EXPECT_EQ(m_collectionQueries.size(), 1u);
    // The default scope asks both halves, and the collection half carries the user that the me
    // port returned.
    EXPECT_EQ(m_scopes.front(), collection::ReviewScope::withMine("u1"));
    EXPECT_FALSE(c->loading());
}

TEST_F(GlobalSearchTest, BlanksAndClearEmptyTheResults)
{
    m_collections = {collectionNamed("c1", "Leads")};
    m_answer.collections = m_collections;
    auto c = controller();
    c->setQuery("lead");
    m_clock.advance(250ms);
    settle();
    ASSERT_EQ(titles(*c), QStringList{"Leads"});
    // Three spaces trim to nothing. The wait still passes in full, so the unchanged count of one
    // collection query shows that the blank text itself asks nothing, while the old "Leads" row
    // goes away.
    c->setQuery("   ");
    m_clock.advance(250ms);
    settle();
    EXPECT_TRUE(c->results().empty());
    EXPECT_FALSE(c->hasMore());
    EXPECT_EQ(m_collectionQueries.size(), 1u) << "a blank query searches nothing";

    c->setQuery("lead");
    m_clock.advance(250ms);
    settle();
    ASSERT_FALSE(c->results().empty());
    // This edit leaves a search waiting when clear() comes. The query and results are empty at
    // once, with no settling. Had the wait survived, the second that passes next would far exceed
    // 250 ms and bring the collection queries to three instead of two.
    c->setQuery("leads");
    c->clear();
    EXPECT_TRUE(c->query().isEmpty());
    EXPECT_TRUE(c->results().empty());
    m_clock.advance(1s);
    settle();
    EXPECT_EQ(m_collectionQueries.size(), 2u) << "clear cancels the pending search";
}

TEST_F(GlobalSearchTest, AScopeSwitchWhileASearchRunsShowsOnlyTheNewScope)
{
    m_rooms = {room("!d", "Ann", "direct")};
    m_roomHits = {{"!d", "", "room", "", 1.0}};
    m_answer.collections = {collectionNamed("c1", "Ann's leads")};
    // Only the collection half is held. The chat half answers at once, so the search for "all"
    // stays loading until m_held[0] is completed.
    m_holdCollections = true;
    auto c = controller(GlobalSearchScope::all);
    c->setQuery("ann");
    m_clock.advance(250ms);
    settle();
    ASSERT_EQ(m_held.size(), 1u);
    EXPECT_TRUE(c->loading());
    // A new scope searches at once: the clock is not advanced here, yet the chat results appear
    // after settling.
    c->setScope(GlobalSearchScope::chat);
    settle();
    EXPECT_EQ(titles(*c), QStringList{"Ann"});
    // The first search's collection answer arrives after the switch. "Ann's leads" must not join
    // the list, although its query text is still the current one.
    m_held[0].complete(m_answer);
    settle();
    EXPECT_EQ(titles(*c), QStringList{"Ann"}) << "the overtaken answer is dropped whole";
    EXPECT_FALSE(c->loading());
    c->setScope(GlobalSearchScope::chat);
    // The two room queries are the first search under "all" and the one started by the switch;
    // setting the chat scope again adds none.
    EXPECT_EQ(m_roomQueries.size(), 2) << "the same scope searches nothing";
}

TEST_F(GlobalSearchTest, RankingOfBothScopes)
{
    // Only results given a type carry a room, and that room's type is what tells a direct chat
    // from a group chat in the ranking.
    const auto make = [](GlobalSearchKind kind, const QString& title, double score, const QString& type = {}) {
        GlobalSearchResult r;
        r.kind = kind;
        r.title = title;
        r.score = score;
        if (!type.isEmpty())
            r.room = room("!" + title, title, type);
        return r;
    };
    // The scores work against the expected order, so sorting by score alone would fail. Lower is
    // better: "direct best" at -2 precedes "direct late" at -1, yet the message, with the lowest
    // score of all at -9, ends last because its kind ranks last.
    const std::vector<GlobalSearchResult> mixed{
        make(GlobalSearchKind::message, "message", -9.0),
        make(GlobalSearchKind::commonGroup, "common", -8.0, "group"),
        make(GlobalSearchKind::record, "record", -7.0),
        make(GlobalSearchKind::collection, "collection", 0.0),
        make(GlobalSearchKind::chat, "group chat", -6.0, "group"),
        make(GlobalSearchKind::chat, "direct late", -1.0, "direct"),
        make(GlobalSearchKind::chat, "direct best", -2.0, "direct"),
    };
    // rankResults reorders the vector it is given, so each scope starts from a fresh copy in the
    // same order.
    const auto ranked = [&](GlobalSearchScope scope) {
        std::vector<GlobalSearchResult> results = mixed;
        rankResults(results, scope);
        QStringList out;
        for (const GlobalSearchResult& r : results)
            out << r.title;
        return out;
    };
    // Under "all", direct chats precede group chats whatever their scores, so -2 and -1 come
    // before -6. In the chat scope that preference is gone and the chats follow their scores: -6,
    // -2, -1.
    EXPECT_EQ(ranked(GlobalSearchScope::all), (QStringList{"direct best", "direct late", "group chat", "collection",
                                                           "record", "common", "message"}));
    EXPECT_EQ(ranked(GlobalSearchScope::chat), (QStringList{"group chat", "direct best", "direct late", "collection",
                                                            "common", "record", "message"}));
}

TEST_F(GlobalSearchTest, ChatHalfSortsRoomsIntoChatsCommonGroupsAndMessages)
{
    m_rooms = {room("!d", "Ann", "direct"), room("!g", "Team", "group")};
    // The group is hit through a member, so it becomes a common group with that member's name as
    // subtitle. "!gone" has the best room score but no room to show, so it is dropped: two rooms
    // and two messages make four results.
    m_roomHits = {{"!g", "@ann:x", "member", "Ann Lee", -3.0},
                  {"!d", "", "room", "", -2.0},
                  {"!gone", "", "room", "", -5.0}};
    m_messageHits = {{"hello ann", "$1", "!d", "@ann:x", -1.0}, {"ann?", "$2", "!hidden", "@bob:x", -4.0}};
    // The half is built by a static call on the ports alone, so neither a controller nor the
    // debounce takes part.
    const SearchHalf half = await(GlobalSearchController::searchChat(ports(), "ann", 10));
    ASSERT_EQ(half.results.size(), 4u);
    EXPECT_EQ(half.results[0].kind, GlobalSearchKind::chat);
    EXPECT_EQ(half.results[0].title, "Ann");
    EXPECT_EQ(half.results[0].subtitle, "");
    EXPECT_EQ(half.results[1].kind, GlobalSearchKind::commonGroup);
    EXPECT_EQ(half.results[1].subtitle, "Ann Lee");
    // Messages keep the order of the answer here: "$1" with -1 stays ahead of "$2" with -4, which
    // sorting by score would reverse.
    EXPECT_EQ(half.results[2].kind, GlobalSearchKind::message);
    EXPECT_EQ(half.results[2].title, "Ann");
    EXPECT_EQ(half.results[2].eventId, QString("$1"));
    EXPECT_EQ(half.results[3].title, "@bob:x") << "a message of a room not shown keeps its sender";
    EXPECT_FALSE(half.results[3].room.has_value());
    // The limit counts as reached when the messages fill it: two hits fall short of 10 but fill a
    // limit of 2. The room search takes no limit.
    EXPECT_FALSE(half.reachedLimit);
    EXPECT_TRUE(await(GlobalSearchController::searchChat(ports(), "ann", 2)).reachedLimit) << "two messages fill 2";
}

TEST_F(GlobalSearchTest, RecordTitlesAndSubtitles)
{
    m_collections = {collectionNamed("c1", "Leads")};
    // The title is the record's reference, and that reference is cut from the front of the text:
    // "LE-7 Ann Lee from Oslo" gives "LE-7" and "Ann Lee from Oslo". Without a reference the whole
    // text stays as subtitle and the collection's name is the title.
    m_answer.records = {{"c1", "LE-7 Ann Lee from Oslo", "r7", "LE-7", false, -2.0},
                        {"c1", "Bo from Bergen", "r8", "", true, -1.0},
                        {"gone", "text", "r9", "", true, -0.5}};
    const SearchHalf half = await(GlobalSearchController::searchCollections(ports(), "ann", 10));
    ASSERT_EQ(half.results.size(), 3u);
    EXPECT_EQ(half.results[0].title, "LE-7");
    EXPECT_EQ(half.results[0].subtitle, "Ann Lee from Oslo");
    EXPECT_TRUE(half.results[0].unreviewed);
    EXPECT_EQ(half.results[0].recordId, QString("r7"));
    EXPECT_EQ(half.results[1].title, "Leads") << "no reference: the collection's name";
    EXPECT_EQ(half.results[1].subtitle, "Bo from Bergen");
    // With neither a reference nor a known collection the title is empty, but the row stays in the
    // list.
    EXPECT_EQ(half.results[2].title, "");
    m_me.reset();
    await(GlobalSearchController::searchCollections(ports(), "ann", 3));
    EXPECT_EQ(m_scopes.back(), collection::ReviewScope::reviewedOnly());
    // Three records fill a limit of 3, so there may be more to load.
    EXPECT_TRUE(await(GlobalSearchController::searchCollections(ports(), "ann", 3)).reachedLimit);
}

TEST_F(GlobalSearchTest, PageTwoAsksForTheLargerLimitAndReplacesTheList)
{
    for (int i = 0; i < 10; ++i)
        m_messageHits.push_back({"m", QString("$%1").arg(i), "!x", "@s:x", double(i)});
    struct Case
    {
        GlobalSearchScope scope;
        int first;
        int second;
    };
    // The page size depends on the scope: 10 under "all" and 20 under chat. Page two asks for
    // twice that from the start, not for the rows after the first page.
    for (const Case& k : {Case{GlobalSearchScope::all, 10, 20}, Case{GlobalSearchScope::chat, 20, 40}}) {
        m_messageLimits.clear();
        // The first answer must fill its limit exactly or hasMore() would be false. In the second
        // round the 13 hits left from the first are grown to 20 with default ones.
        m_messageHits.resize(std::size_t(k.first));
        auto c = controller(k.scope);
        c->setQuery("m");
        m_clock.advance(250ms);
        settle();
        ASSERT_TRUE(c->hasMore());
        EXPECT_EQ(c->results().size(), std::size_t(k.first));
        // Three more hits make 13 against a limit of 20, then 23 against 40, so the second page
        // falls short and ends the paging. The added hits are identical and all count as rows.
        // Appending the answer instead of replacing the list would give 23 and 43 rows.
        m_messageHits.resize(std::size_t(k.first + 3), {"m", "$x", "!x", "@s:x", 99.0});
        // Loading more needs no quiet period; the clock stands still here.
        c->loadMore();
        settle();
        EXPECT_EQ(m_messageLimits, (std::vector<int>{k.first, k.second}));
        EXPECT_EQ(c->page(), 2);
        EXPECT_EQ(c->results().size(), std::size_t(k.first + 3)) << "replaced by the larger answer";
        EXPECT_FALSE(c->hasMore());
        c->loadMore();
        EXPECT_EQ(m_messageLimits.size(), 2u) << "nothing more to load";
    }
}

TEST_F(GlobalSearchTest, AFailingHalfLeavesTheOtherShowing)
{
    m_rooms = {room("!d", "Ann", "direct")};
    m_roomHits = {{"!d", "", "room", "", 1.0}};
    m_answer.collections = {collectionNamed("c1", "Ann's leads")};
    auto c = controller();
    m_failChats = true;
    c->setQuery("ann");
    m_clock.advance(250ms);
    settle();
    EXPECT_EQ(titles(*c), QStringList{"Ann's leads"});
    m_failChats = false;
    m_failCollections = true;
    // Clearing between the two searches empties the list, so the lone "Ann" can come only from the
    // second search, whose collection half fails.
    c->clear();
    c->setQuery("ann");
    m_clock.advance(250ms);
    settle();
    EXPECT_EQ(titles(*c), QStringList{"Ann"});
    EXPECT_FALSE(c->loading());
}

TEST_F(GlobalSearchTest, EveryPortIsRequired)
{
    // An unset port is refused by the constructor with ArgumentError. Calling an empty
    // std::function would otherwise throw only once a search reached it.
    GlobalSearchPorts missing = ports();
    missing.searchCollections = nullptr;
    EXPECT_THROW(std::make_unique<GlobalSearchController>(missing), ArgumentError);
}

} // namespace global_search_test
} // namespace pellum::test
