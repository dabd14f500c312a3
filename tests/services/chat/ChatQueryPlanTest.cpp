/*
 * Runs the chat queries on a small database and checks, through SQLite's own query plans, that
 * they go through the intended indexes. Each case is executed once for real, its recorded
 * statements are explained with the same arguments, and the joined plan text is searched for index
 * names. The cases share one database and run in order, so what one of them changes is there for
 * those after it.
 */
#include "services/chat/data/tables/ChatGapInfoDataAccess.h"
#include "tests/services/chat/ChatQueryFixture.h"

#include <functional>

using namespace pellum;
using namespace pellum::test;

namespace {

const QString kRoom = QStringLiteral("!r:x.org");
// Deliberately cut off after `room_`, so it matches whichever index continues that name,
// `idx_chat_events_room_ts` among them.
const char* const kByRoom = "SEARCH chat_events USING INDEX idx_chat_events_room_";

class ChatQueryPlans : public ChatQueryTest
{
protected:
    void SetUp() override
    {
        ChatQueryTest::SetUp();
        // Rows enough for every statement to reach its later joins.
        room(kRoom, "direct");
        member(kRoom, QStringLiteral("@ann:x.org"), QStringLiteral("Ann"));
        event(QStringLiteral("$1"), kRoom, 1000);
        reaction(QStringLiteral("$r"), kRoom, QStringLiteral("$1"), 1000);
        // Points the room's latest event at the reaction `$r` instead of a message, so that
        // loading rooms by id has a reason to look into the reactions, whose index that case
        // expects. No WHERE is needed, as there is just one room.
        exec("UPDATE chat_rooms SET latest_event_id = '$r'");
        currentUser = QStringLiteral("@me:x.org");
    }

    //! Every line of the query plans of the statements \a call runs.
    std::string plansOf(const std::function<void()>& call)
    {
        // Discards what was recorded before, so only the statements of `call` are explained.
        takeStatements();
        call();
        std::string out;
        // A copy is required: the EXPLAIN queries run on the same observed connection and append
        // to the record, which could reallocate the vector while the loop still walks through it.
        const std::vector<database::Statement> ran = statements();
        for (const auto& s : ran) {
            const auto rows = await(app->connection().select("EXPLAIN QUERY PLAN " + s.sql, s.args));
            for (const auto& r : rows)
                out += r.at("detail").toText() + "\n";
        }
        return out;
    }
};

TEST_F(ChatQueryPlans, EveryQueryUsesItsIndex)
{
    // The fixture has no object for gaps. This one uses the fixture's connection, so its
    // statements are recorded like the others.
    chat::ChatGapInfoDataAccess gaps(app->connection());
    struct Case
    {
        const char* name;
        std::function<void()> call;
        // All of these must occur somewhere in the joined plans, in whatever order and from
        // whichever statement of the call.
        std::vector<const char*> indexes;
    };
    const QSet<QString> roomSet{kRoom};
    // The calls capture by reference and run later, in the loop below. The member case clears its
    // cache first, since a member already held in memory could be answered without a statement,
    // leaving no plan to inspect.
    const std::vector<Case> cases = {
        {"page", [&] { await(events->getPage(kRoom, chat::PageAnchor{ms(5000), QStringLiteral("$9")}, 31)); },
         {"idx_chat_events_room_ts"}},
        {"newer page", [&] { await(events->getPage(kRoom, chat::PageAnchor{ms(0), std::nullopt}, 31, {std::nullopt, false})); },
         {"idx_chat_events_room_ts"}},
        {"range", [&] { await(events->getRange(kRoom, ms(0), ms(5000))); }, {"idx_chat_events_room_ts"}},
        {"by transaction", [&] { await(events->getByTransactionId(QStringLiteral("t"))); }, {"idx_chat_events_txn"}},
        {"spans", [&] { await(events->getRoomSpans(roomSet, ms(0), ms(5000))); }, {"idx_chat_events_room_ts"}},
        {"nth newest", [&] { await(events->getNthNewestTimestamps(roomSet, 30)); }, {"idx_chat_events_room_ts"}},
        {"range size", [&] { await(events->getRangeSize(kRoom, ms(0), ms(5000))); }, {"idx_chat_events_room_ts"}},
        {"range sizes", [&] { await(events->getRangeSizes(kRoom, {{ms(0), ms(5000)}, {ms(6000), ms(9000)}})); },
         {"idx_chat_events_room_ts"}},
        // Without a time bound either index led by room_id serves equally.
        {"file counts", [&] { await(events->getFileCounts(roomSet)); }, {kByRoom}},
        {"sender counts", [&] { await(events->getSenderCounts(roomSet, QStringLiteral("@ann:x.org"))); }, {kByRoom}},
        {"late arrivals", [&] { await(events->hasLateArrivals(kRoom, ms(0), ms(0), ms(5000))); },
         {"idx_chat_events_room_ts"}},
        {"late arrivals of stretches",
         [&] { await(events->stretchesWithLateArrivals(kRoom, {{ms(0), ms(0), ms(5000)}, {ms(6000), ms(0), ms(9000)}})); },
         {"idx_chat_events_room_ts"}},
        // A message stored after the stretches were read: the question of each stretch follows.
        // (The later cases read no arrival times.)
        {"late arrivals of stretches, one stored late",
         [&] {
             // Besides making `$1` a late arrival, this empties the statement record, so the count
             // of two below covers the query alone. Of the two stretches only the first, index 0,
             // is reported.
             exec("UPDATE chat_events SET received_ts = 1 WHERE id = '$1'");
             const auto late = await(events->stretchesWithLateArrivals(
                 kRoom, {{ms(0), ms(0), ms(5000)}, {ms(6000), ms(0), ms(9000)}}));
             EXPECT_EQ(late, (std::vector<std::size_t>{0}));
             EXPECT_EQ(statements().size(), 2u) << "the look over the span, then the question of each";
         },
         {"idx_chat_events_room_ts", "MATERIALIZE w"}},
        {"search", [&] { await(events->search(QStringLiteral("hello ab"), 10)); }, {"VIRTUAL TABLE INDEX"}},
        {"holding", [&] { await(events->holding(QStringLiteral("hello"), QStringLiteral("!x"))); },
         {"VIRTUAL TABLE INDEX", "sqlite_autoindex_chat_events_1"}},
        {"visible rooms", [&] { await(rooms->getVisibleRoomIds({})); }, {"idx_chat_rooms_list"}},
        {"unread total", [&] { await(rooms->getTotalUnreadCount()); }, {"idx_chat_rooms_list"}},
        {"rooms by id", [&] { await(rooms->getRoomsByIds(roomSet)); },
         {"sqlite_autoindex_chat_rooms_1", "idx_chat_space_relations_child", "idx_chat_bridges_space",
          "sqlite_autoindex_chat_reactions_1"}},
        {"members by id", [&] { members->clearCache(); await(members->getByIds(kRoom, {QStringLiteral("@ann:x.org")})); },
         {"sqlite_autoindex_chat_room_members_1", "sqlite_autoindex_chat_room_member_identifiers_1",
          "idx_phonebook_contact_ids_lookup", "idx_matrix_contact_ids_lookup", "idx_supabase_contact_ids_lookup"}},
        {"dm members", [&] { await(members->getDmMembers(roomSet, QStringLiteral("@me:x.org"))); },
         {"idx_chat_room_members_room_updated"}},
        {"seen by", [&] { await(memberLists->getSeenByPage(kRoom, QStringLiteral("@me:x.org"), 0)); },
         {"chat_room_members USING INDEX"}},
        {"member search", [&] { await(memberLists->searchMembers(0, QStringLiteral("an"), kRoom)); },
         {"idx_phonebook_contact_ids_lookup", "idx_matrix_contact_ids_lookup", "idx_supabase_contact_ids_lookup"}},
        {"gap", [&] { await(gaps.hasGapBetween(kRoom, ms(0), ms(5000))); }, {"sqlite_autoindex_chat_gap_infos_1"}},
    };
    for (const auto& c : cases) {
        // A call that runs no statement yields an empty plan and fails the index checks; the check
        // for a scan alone would let it pass.
        const std::string plan = plansOf(c.call);
        for (const char* index : c.indexes)
            EXPECT_NE(plan.find(index), std::string::npos) << c.name << " does not use " << index << ":\n" << plan;
        // Also rejects a walk through a whole index of `chat_events`, since its plan line starts
        // with the same words. Scans of other tables are not checked here.
        EXPECT_EQ(plan.find("SCAN chat_events"), std::string::npos) << c.name << ":\n" << plan;
    }
}

} // namespace
