// Where a chat scope's span starts, on the local calendar; the selection, its label, the
// size counts and the answer the model is given.
#include "services/dorvik/varnel/models/VarnelChatScope.h"

#include "core/errors/Errors.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <QtCore/QHash>

#include <vector>

namespace pellum::dorvik::varnel {
namespace {

// Checks the chat scope from its plain value rules up to the estimates that read a store. Fixed
// dates go in first: span starts, wire values, completeness, equality, labels and the answer text
// are compared with literal results. The size and reach tests then run against ScopeStore, whose
// callbacks answer at once and log the counts they were asked for. An estimate needs both rooms
// and a start time; where one is missing it gives zero without requesting a count. Tests that
// expect local midnights hold a scoped time zone while they run.
TEST(VarnelSpanStartTest, TheLastSevenDaysOnTheThirdStartOnTheCalendarDaySevenBack)
{
    const pellum::test::ScopedLocalZone newYork("America/New_York");
    struct Case
    {
        QDate today;
        QDate start;
    };
    const std::vector<Case> cases{
        {QDate(2025, 3, 3), QDate(2025, 2, 24)},
        {QDate(2024, 3, 3), QDate(2024, 2, 25)},
        {QDate(2025, 5, 3), QDate(2025, 4, 26)},
        {QDate(2025, 8, 3), QDate(2025, 7, 27)},
    };
    for (const Case& c : cases) {
        const QDateTime now(c.today, QTime(23, 50), Qt::LocalTime);
        const std::optional<QDateTime> start = varnelSpanStart(VarnelSpan::last7Days, now);
        ASSERT_TRUE(start);
        EXPECT_EQ(start->toLocalTime(), QDateTime(c.start, QTime(0, 0), Qt::LocalTime)) << c.today.toString().toStdString();
    }
}

TEST(VarnelSpanStartTest, OtherSpansStartAtTheirMidnightOrNowhere)
{
    const pellum::test::ScopedLocalZone newYork("America/New_York");
    // Thirty days back crosses the year: ten days reach 31 December and twenty more reach 11
    // December.
    const QDateTime now(QDate(2025, 1, 10), QTime(8, 0), Qt::LocalTime);
    EXPECT_EQ(varnelSpanStart(VarnelSpan::last30Days, now)->toLocalTime(),
              QDateTime(QDate(2024, 12, 11), QTime(0, 0), Qt::LocalTime));
    // This span has no calendar start of its own; the size estimate takes it from the collections'
    // last reads.
    EXPECT_FALSE(varnelSpanStart(VarnelSpan::onlyNew, now));
    // Without a day there is nothing to start from, so the result is empty rather than today.
    EXPECT_FALSE(varnelSpanStart(VarnelSpan::since, now));
    // The given day is used as it is, at its local midnight, whatever now says.
    EXPECT_EQ(varnelSpanStart(VarnelSpan::since, now, QDate(2024, 11, 5))->toLocalTime(),
              QDateTime(QDate(2024, 11, 5), QTime(0, 0), Qt::LocalTime));
}

TEST(VarnelSpanTest, WireValuesGoBothWays)
{
    // The round trip alone would still pass if a wire string were changed in both directions, so
    // the next check pins one literal value.
    for (VarnelSpan span : {VarnelSpan::onlyNew, VarnelSpan::last7Days, VarnelSpan::last30Days, VarnelSpan::since})
        EXPECT_EQ(varnelSpanFromValue(varnelSpanValue(span)), span);
    EXPECT_EQ(varnelSpanValue(VarnelSpan::last30Days), "last_30_days");
    // An unknown string gives an empty result, not a default span.
    EXPECT_FALSE(varnelSpanFromValue("last_week"));
}

VarnelScopeTexts englishTexts()
{
    VarnelScopeTexts texts;
    const std::map<QString, QString> table = {
        {"varnel.chat_scope.choice_all", "All chats"},
        {"varnel.chat_scope.choice_groups", "Group chats"},
        {"varnel.chat_scope.choice_individuals", "One-to-one chats"},
        {"varnel.chat_scope.choice_only_new", "only what's new"},
        {"varnel.chat_scope.choice_since", "since {}"},
        {"varnel.chat_scope.last_7_days", "Last 7 days"},
        {"varnel.chat_scope.last_30_days", "Last 30 days"},
        {"varnel.collection.plan.list_separator", ", "},
    };
    // The table is captured by value because the local map is gone once this function returns,
    // while the lambda lives on in the result.
    texts.text = [table](const QString& key) { return table.count(key) ? table.at(key) : key; };
    // Returns the template with {names} still in it; the label code fills that in. Other keys come
    // back unchanged.
    texts.plural = [](const QString& key, qint64 count) {
        if (key != "varnel.chat_scope.choice_rooms")
            return key;
        return count == 1 ? QStringLiteral("1 chat: {names}") : QString::number(count) + QStringLiteral(" chats: {names}");
    };
    texts.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return texts;
}

TEST(VarnelChatScopeSelectionTest, CompleteOnlyWithChatsAndASpanThatHasWhatItNeeds)
{
    struct Case
    {
        const char* what;
        VarnelChatScopeSelection selection;
        bool chosen;
        bool complete;
    };
    // Having chats and being complete are separate questions. An empty pick fails both even with a
    // span set, while since without a day has its chats but still lacks a start.
    const std::vector<Case> cases = {
        {"all, no span", {VarnelChatSelect::all, {}, std::nullopt, std::nullopt}, true, false},
        {"groups, only new", {VarnelChatSelect::groups, {}, VarnelSpan::onlyNew, std::nullopt}, true, true},
        {"picked none", {VarnelChatSelect::selected, {}, VarnelSpan::last7Days, std::nullopt}, false, false},
        {"picked one", {VarnelChatSelect::selected, {{"!a", "Anna"}}, VarnelSpan::last7Days, std::nullopt}, true, true},
        {"since without a day", {VarnelChatSelect::all, {}, VarnelSpan::since, std::nullopt}, true, false},
        {"since a day", {VarnelChatSelect::all, {}, VarnelSpan::since, QDate(2025, 1, 2)}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.selection.chatsChosen(), c.chosen);
        EXPECT_EQ(c.selection.isComplete(), c.complete);
    }
}

TEST(VarnelChatScopeSelectionTest, CopyKeepsAChosenDayAndRoomOrderCounts)
{
    const VarnelChatScopeSelection since{VarnelChatSelect::all, {}, VarnelSpan::since, QDate(2025, 1, 2)};
    const VarnelChatScopeSelection week = since.copyWith(VarnelSpan::last7Days);
    EXPECT_EQ(week.span, VarnelSpan::last7Days);
    // The day stays although the seven-day span doesn't use it, so a switch back to since would
    // still have 2 January.
    EXPECT_EQ(week.since, QDate(2025, 1, 2)) << "picking another span keeps the day";
    // An empty argument means keep the current span, so copyWith can't be used to clear it.
    EXPECT_EQ(week.copyWith(std::nullopt).span, VarnelSpan::last7Days);

    const VarnelChatScopeSelection ab{VarnelChatSelect::selected, {{"!a", "Anna"}, {"!b", "Ben"}}, VarnelSpan::onlyNew, {}};
    const VarnelChatScopeSelection ba{VarnelChatSelect::selected, {{"!b", "Ben"}, {"!a", "Anna"}}, VarnelSpan::onlyNew, {}};
    // The same two rooms in another order make a different selection, so code that compares
    // selections sees a reorder as a change.
    EXPECT_NE(ab, ba);
    EXPECT_EQ(ab, (VarnelChatScopeSelection{VarnelChatSelect::selected, {{"!a", "Anna"}, {"!b", "Ben"}}, VarnelSpan::onlyNew, {}}));
    EXPECT_EQ(qHash(ab), qHash(VarnelChatScopeSelection(ab)));
    // Equal selections must share a hash; this goes further and requires that room order feeds
    // into it too.
    EXPECT_NE(qHash(ab), qHash(ba));
}

TEST(VarnelChatScopeSizeTest, ChatsWithMessagesCountOnceAndTheCapLimitsEach)
{
    const std::map<QString, std::int64_t> counts = {{"!a", 12}, {"!b", 0}, {"!c", 3}, {"!d", 40}};
    // A room with zero messages isn't counted as a chat: 12 + 0 + 3 + 40 gives 55 messages in 3
    // chats.
    EXPECT_EQ(varnelSizeOf(counts), (VarnelScopeSize{3, 55}));
    // The cap applies per room and not to the total: 10 + 0 + 3 + 10 gives 23.
    EXPECT_EQ(varnelSizeOfLatest(counts, 10), (VarnelScopeSize{3, 23}));
    EXPECT_EQ(varnelSizeOf({}), (VarnelScopeSize{0, 0}));

    const QDateTime early(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC);
    // The earliest time belongs to the middle key, so taking the first or last entry would fail.
    EXPECT_EQ(varnelReachOf({{"!a", early.addDays(3)}, {"!b", early}, {"!c", early.addDays(1)}}), early);
    EXPECT_FALSE(varnelReachOf({}));
}

TEST(VarnelChatScopeLabelTest, TheChoiceReadsAsChatsThenSpan)
{
    const VarnelScopeTexts texts = englishTexts();
    // Passed in rather than read from the clock, because the label falls back to it when since has
    // no day.
    const QDate today(2025, 3, 3);
    struct Case
    {
        VarnelChatScopeSelection selection;
        QString label;
    };
    // A missing span reads the same as onlyNew, and since without a day shows today, here Mar 3,
    // 2025. So a label can be made from an incomplete selection. Picked rooms are listed by name
    // in selection order, with the count choosing the singular or plural template.
    const std::vector<Case> cases = {
        {{VarnelChatSelect::all, {}, std::nullopt, std::nullopt}, "All chats · only what's new"},
        {{VarnelChatSelect::groups, {}, VarnelSpan::last7Days, std::nullopt}, "Group chats · Last 7 days"},
        {{VarnelChatSelect::individuals, {}, VarnelSpan::last30Days, std::nullopt}, "One-to-one chats · Last 30 days"},
        {{VarnelChatSelect::selected, {{"!a", "Anna"}}, VarnelSpan::onlyNew, std::nullopt}, "1 chat: Anna · only what's new"},
        {{VarnelChatSelect::selected, {{"!a", "Anna"}, {"!b", "Ben"}}, VarnelSpan::since, QDate(2024, 12, 24)},
         "2 chats: Anna, Ben · since Dec 24, 2024"},
        {{VarnelChatSelect::all, {}, VarnelSpan::since, std::nullopt}, "All chats · since Mar 3, 2025"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(varnelChatScopeChoiceLabel(c.selection, texts, today), c.label);
}

TEST(VarnelChatScopeAnswerTest, TheModelIsToldTheChoiceTheSizeAndTheArguments)
{
    const pellum::test::ScopedLocalZone newYork("America/New_York");
    // A moment in time, which the answer prints as a bare calendar day, so it is built at midnight
    // in the zone set above.
    const QDateTime from(QDate(2025, 2, 24), QTime(0, 0), Qt::LocalTime);
    struct Case
    {
        const char* what;
        VarnelChatScopeAnswer answer;
        std::string arguments;
        QString text;
    };
    // The last pair of an answer holds chats first, then messages: {3, 12} reads as 12 messages in
    // 3 chats, and {1, 1} takes the singular for both. Without a start time the from argument is
    // left out entirely. Picked chats appear by name in the sentence but by id in room_ids.
    const std::vector<Case> cases = {
        {"all, only new",
         {VarnelChatSelect::all, {}, VarnelSpan::onlyNew, std::nullopt, {3, 12}},
         R"({"chats":"all"})",
         "The user chose all of their chats, only what is new since each was last read.\n"
         "That is about 12 messages in 3 chats.\n"
         "As read_chats arguments: {\"collections\":[\"Orders\",\"Leads\"],\"chats\":\"all\"}, with \"again\": "
         "true when they asked to organise again."},
        {"one-to-one from a day, one message",
         {VarnelChatSelect::individuals, {}, VarnelSpan::last7Days, from, {1, 1}},
         R"({"chats":"one_to_one","from":"2025-02-24"})",
         "The user chose their one-to-one chats, messages from 2025-02-24 on.\n"
         "That is about 1 message in 1 chat.\n"
         "As read_chats arguments: {\"collections\":[\"Orders\",\"Leads\"],\"chats\":\"one_to_one\",\"from\":"
         "\"2025-02-24\"}, with \"again\": true when they asked to organise again."},
        {"picked chats",
         {VarnelChatSelect::selected, {{"!a", "Anna"}, {"!b", "Ben"}}, VarnelSpan::since, from, {2, 30}},
         R"({"room_ids":["!a","!b"],"from":"2025-02-24"})",
         "The user chose these chats: Anna, Ben, messages from 2025-02-24 on.\n"
         "That is about 30 messages in 2 chats.\n"
         "As read_chats arguments: {\"collections\":[\"Orders\",\"Leads\"],\"room_ids\":[\"!a\",\"!b\"],\"from\":"
         "\"2025-02-24\"}, with \"again\": true when they asked to organise again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compared as dumped text, so the order of the keys counts as well as their values. The
        // collections are absent here; toToolText puts them in front from the names it is given.
        EXPECT_EQ(c.answer.readChatsArguments().dump(), c.arguments);
        EXPECT_EQ(c.answer.toToolText({"Orders", "Leads"}), c.text);
    }
}

//! The chat store of the estimate: !g1, !g2 groups, !d1 one-to-one; counts from a time.
struct ScopeStore
{
    std::vector<QString> groups = {"!g1", "!g2"};
    std::vector<QString> direct = {"!d1"};
    std::map<QString, QDateTime> lastRead;
    // One entry per count request, with its rooms and start time. Tests use the size to tell a
    // zero that was counted from one returned without asking.
    std::vector<std::pair<QSet<QString>, std::optional<QDateTime>>> counted;
    // Built together with the store, so a test that compares local times has to set its zone
    // before creating one.
    QDateTime now = QDateTime(QDate(2025, 3, 3), QTime(12, 0), Qt::LocalTime);

    // The callbacks hold a pointer to this store, so it must outlive them and stay where it is. In
    // return, a field changed after this call is seen by later reads.
    VarnelScopeReads reads()
    {
        VarnelScopeReads r;
        r.visibleRooms = [this](std::optional<bool> onlyDirect) {
            std::vector<QString> out;
            // An empty filter passes both conditions and yields groups, then one-to-one rooms;
            // false keeps the groups and true the one-to-one rooms.
            if (!onlyDirect || !*onlyDirect)
                out.insert(out.end(), groups.begin(), groups.end());
            if (!onlyDirect || *onlyDirect)
                out.insert(out.end(), direct.begin(), direct.end());
            return Future<std::vector<QString>>::ready(out);
        };
        r.lastRead = [this](QStringList, QSet<QString>) { return Future<std::map<QString, QDateTime>>::ready(lastRead); };
        r.messageCounts = [this](QSet<QString> rooms, std::optional<QDateTime> from) {
            counted.emplace_back(rooms, from);
            QHash<QString, std::int64_t> counts;
            // !g2 is silent on purpose: it is asked about like the others but must not add to the
            // number of chats.
            for (const QString& room : rooms)
                counts.insert(room, room == "!g2" ? 0 : 5);
            return Future<QHash<QString, std::int64_t>>::ready(counts);
        };
        // Leaves !d1 out, standing for a room without such a message, and ignores the requested
        // number. !g1 reaches back four days and !g2 two.
        r.nthNewest = [this](QSet<QString> rooms, int) {
            QHash<QString, QDateTime> times;
            for (const QString& room : rooms)
                if (room != "!d1")
                    times.insert(room, now.addDays(room == "!g1" ? -4 : -2));
            return Future<QHash<QString, QDateTime>>::ready(times);
        };
        r.now = [this] { return now; };
        return r;
    }
};

TEST(VarnelScopeSizeTest, ASpanCountsFromItsStartInTheChosenRooms)
{
    const pellum::test::ScopedLocalZone newYork("America/New_York");
    struct Case
    {
        VarnelChatSelect chats;
        QSet<QString> rooms;
        VarnelScopeSize size;
    };
    // For all chats three rooms are asked about, and 5 + 0 + 5 gives 10 messages in 2 chats, since
    // !g2 has none.
    const std::vector<Case> cases = {
        {VarnelChatSelect::all, {"!g1", "!g2", "!d1"}, {2, 10}},
        {VarnelChatSelect::groups, {"!g1", "!g2"}, {1, 5}},
        {VarnelChatSelect::individuals, {"!d1"}, {1, 5}},
    };
    for (const Case& c : cases) {
        // A fresh store per case keeps the log at one entry, so the checks on index 0 look at this
        // case's request.
        ScopeStore store;
        const VarnelChatScopeSelection selection{c.chats, {}, VarnelSpan::last7Days, std::nullopt};
        EXPECT_EQ(pellum::test::await(varnelScopeSize(store.reads(), selection, {"orders"})), c.size);
        ASSERT_EQ(store.counted.size(), 1U);
        EXPECT_EQ(store.counted[0].first, c.rooms);
        EXPECT_EQ(store.counted[0].second, QDateTime(QDate(2025, 2, 24), QTime(0, 0), Qt::LocalTime));
    }

    // No visible chats: nothing is counted.
    ScopeStore empty;
    // Both lists have to be emptied, because a selection of all chats draws on groups and
    // one-to-one rooms together.
    empty.groups.clear();
    empty.direct.clear();
    EXPECT_EQ(pellum::test::await(varnelScopeSize(empty.reads(), {VarnelChatSelect::all, {}, VarnelSpan::last7Days, {}}, {"orders"})),
              (VarnelScopeSize{0, 0}));
    EXPECT_TRUE(empty.counted.empty());
}

TEST(VarnelScopeSizeTest, OnlyNewCountsFromTheEarliestLastReadAndNothingWithoutOne)
{
    const QDateTime earlier(QDate(2025, 2, 1), QTime(8, 0), Qt::UTC);
    ScopeStore store;
    // The collection named first in the call has the later time, 6 February, so the estimate must
    // compare both to arrive at 1 February. Starting at the later one would miss messages that are
    // still new to leads.
    store.lastRead = {{"orders", earlier.addDays(5)}, {"leads", earlier}};
    const VarnelChatScopeSelection picked{VarnelChatSelect::selected, {{"!g1", "Bakers"}}, VarnelSpan::onlyNew, {}};
    EXPECT_EQ(pellum::test::await(varnelScopeSize(store.reads(), picked, {"orders", "leads"})), (VarnelScopeSize{1, 5}));
    ASSERT_EQ(store.counted.size(), 1U);
    EXPECT_EQ(store.counted[0].first, QSet<QString>{"!g1"});
    EXPECT_EQ(store.counted[0].second, earlier);

    // A collection that never read these chats, or no collections: nothing to count from.
    EXPECT_EQ(pellum::test::await(varnelScopeSize(store.reads(), picked, {"orders", "fresh"})), (VarnelScopeSize{0, 0}));
    EXPECT_EQ(pellum::test::await(varnelScopeSize(store.reads(), picked, {})), (VarnelScopeSize{0, 0}));
    // Still the single request from the first estimate, so neither zero came from a count.
    EXPECT_EQ(store.counted.size(), 1U);

    // Without a workspace the last reads fail, and so does the estimate.
    VarnelScopeReads offline = store.reads();
    // Replaces one callback in a copy of the reads; the rest still answer from the store.
    offline.lastRead = [](QStringList, QSet<QString>) {
        return Future<std::map<QString, QDateTime>>::failed(
            std::make_exception_ptr(StateError("No organisation is currently selected")));
    };
    // The failure reaches the caller as the same error type and isn't turned into a size of zero.
    EXPECT_THROW(pellum::test::await(varnelScopeSize(offline, picked, {"orders"})), StateError);
}

TEST(VarnelScopeReachTest, AFirstReadStartsAtTheEarliestNthNewestMessageElseNow)
{
    ScopeStore store;
    // The earliest time wins, four days back from !g1 over two from !g2, and !d1, which has no
    // time, doesn't pull the result to now.
    EXPECT_EQ(pellum::test::await(varnelReachOfRooms(store.reads(), {"!g1", "!g2", "!d1"}, 20)), store.now.addDays(-4));
    // With no time for the sole room, the reach falls back to the store's clock.
    EXPECT_EQ(pellum::test::await(varnelReachOfRooms(store.reads(), {"!d1"}, 20)), store.now);
    // The store would still offer four days back for !g1, since it ignores the number, so the rule
    // that zero messages means now has to be applied by varnelReachOfRooms itself.
    EXPECT_EQ(pellum::test::await(varnelReachOfRooms(store.reads(), {"!g1"}, 0)), store.now);
}

} // namespace
} // namespace pellum::dorvik::varnel
