// What earlier stretches of a chunk's chats left behind, and the one text-cutting rule.
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"
#include "services/extraction/data/tables/ExtractionRoomStateDataAccess.h"
#include "services/extraction/runner/ExtractionCarryIn.h"
#include "tests/services/extraction/CoverageStoreFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/services/extraction/RunnerTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace pellum::test {
namespace carry_in_test {

using extraction::ExtractionCarryIn;
using extraction::ExtractionChunk;
using extraction::ExtractionCoverage;
using extraction::ExtractionOpenItem;
using extraction::ExtractionRoomState;
using extraction::ExtractionWindow;

// Milliseconds, the unit in which the helpers below take their times.
constexpr std::int64_t kMinute = 60 * 1000;

TEST(ExtractionCarryInCap, CutsAtASpacePastTheMiddleAndNeverInsideASurrogatePair)
{
    // The last space before the limit of 1200 is at 1150, past the middle at 600, so the cut falls
    // there and the space goes too. In the next text the one space is at 100; cutting there would
    // lose most of the text, so it is cut hard at 1200.
    const QString spaced = QString(1150, QLatin1Char('a')) + QLatin1Char(' ') + QString(149, QLatin1Char('b'));
    const QString early = QString(100, QLatin1Char('a')) + QLatin1Char(' ') + QString(1199, QLatin1Char('b'));
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two code units
    // The pair occupies units 1199 and 1200, so a plain cut at 1200 would keep its first half
    // alone. The cut has to step back to 1199.
    const QString surrogateAtCut = QString(1199, QLatin1Char('a')) + pair + QStringLiteral("tail");
    const QString ellipsis(QChar(0x2026));
    struct Case
    {
        const char* what;
        std::optional<QString> text;
        int maximum;
        std::optional<QString> expected;
    };
    // The ellipsis comes on top of the maximum: the hard cut at 200 gives 201 units. Text that
    // fits after trimming gets none, and blank text gives no value rather than an empty string.
    const Case cases[] = {
        {"none", std::nullopt, 1200, std::nullopt},
        {"blank", QStringLiteral("   "), 1200, std::nullopt},
        {"short, trimmed", QStringLiteral("  hello  "), 1200, QStringLiteral("hello")},
        {"exactly the maximum", QString(1200, QLatin1Char('a')), 1200, QString(1200, QLatin1Char('a'))},
        {"last space at 1150", spaced, 1200, QString(1150, QLatin1Char('a')) + ellipsis},
        {"only space at 100", early, 1200, early.left(1200) + ellipsis},
        {"a surrogate pair at the cut", surrogateAtCut, 1200, QString(1199, QLatin1Char('a')) + ellipsis},
        {"field values at 200", QString(300, QLatin1Char('v')), 200, QString(200, QLatin1Char('v')) + ellipsis},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QString> cut = ExtractionCarryIn::cap(c.text, c.maximum);
        EXPECT_EQ(cut, c.expected);
        // Checks the rule itself, apart from the expected strings: the unit just before the
        // ellipsis may not be the first half of a pair. The size test keeps the index in range.
        if (cut && cut->size() >= 2 && cut->endsWith(QChar(0x2026))) {
            EXPECT_FALSE(cut->at(cut->size() - 2).isHighSurrogate());
        }
    }
}

//! Stored coverage and room states by (room, collection uid), answered like the tables.
struct FakeStore
{
    // Holds one stretch per room and collection. The lookup ignores the instant it is asked about,
    // so windows of the same room at different times get the same stretch.
    std::map<std::pair<QString, QString>, ExtractionCoverage> before;
    std::map<std::pair<QString, QString>, ExtractionRoomState> states;
    std::vector<std::pair<QString, std::vector<QString>>> fetched;
    std::set<QString> failingFetch;
    int adjacentAsked = 0;

    // The three lookups capture this store by pointer, so it must outlive the call they are passed
    // to. Their futures are completed on return.
    ExtractionCarryIn::AdjacentLookup adjacent()
    {
        return [this](const QString& room, const QString& collection, utils::Instant, bool before) {
            ++adjacentAsked;
            EXPECT_TRUE(before);
            // The lambda's own parameter hides the map of the same name, hence the explicit this.
            const auto it = this->before.find({room, collection});
            return Future<std::optional<ExtractionCoverage>>::ready(
                it == this->before.end() ? std::nullopt : std::optional<ExtractionCoverage>(it->second));
        };
    }
    ExtractionCarryIn::RoomStateLookup roomStates()
    {
        return [this](const QString& room, const QString& collection) {
            const auto it = states.find({room, collection});
            return Future<std::optional<ExtractionRoomState>>::ready(
                it == states.end() ? std::nullopt : std::optional<ExtractionRoomState>(it->second));
        };
    }
    ExtractionCarryIn::EventFetch fetch()
    {
        return [this](const QString& room, const std::vector<QString>& ids) -> Future<std::vector<chat::ChatEvent>> {
            // The request is logged before the failure check, so a failing room still shows up
            // among the fetches.
            fetched.emplace_back(room, ids);
            if (failingFetch.contains(room))
                return Future<std::vector<chat::ChatEvent>>::failed(std::make_exception_ptr(std::runtime_error("gone")));
            std::vector<chat::ChatEvent> out;
            // Answers with one message per id asked for, so the ids in the result show exactly
            // what was requested.
            for (const auto& id : ids)
                out.push_back(message({.id = id, .room = room}));
            return Future<std::vector<chat::ChatEvent>>::ready(std::move(out));
        };
    }

    // The end time is what sets stretches of different collections apart, as the event ids are the
    // same for all. A second call for the same room and collection replaces the first.
    void segment(const QString& room, const QString& collection, std::int64_t toMs, const char* summary)
    {
        ExtractionCoverage::Make make;
        make.collection = collection;
        make.fromEventId = QStringLiteral("$a");
        make.organisation = QStringLiteral("org-1");
        make.roomId = room;
        make.summary = QString::fromUtf8(summary);
        make.toEventId = QStringLiteral("$b");
        make.toTs = utils::Instant(std::chrono::milliseconds(toMs));
        before.insert_or_assign({room, collection}, ExtractionCoverage(std::move(make)));
    }
    void state(const QString& room, const QString& collection, std::optional<QString> digest,
               std::vector<ExtractionOpenItem> items = {})
    {
        ExtractionRoomState::Make make;
        make.collection = collection;
        make.digest = std::move(digest);
        make.openItems = std::move(items);
        make.organisation = QStringLiteral("org-1");
        make.roomId = room;
        states.insert_or_assign({room, collection}, ExtractionRoomState(std::move(make)));
    }
};

// Builds two messages a minute apart with consecutive ids: a first id of 1 gives "$1" at minute 10
// and "$2" at minute 11. Windows in one chunk need first ids at least 2 apart to keep their ids
// distinct. The default start lies after the stretches the tests store.
ExtractionWindow windowIn(const QString& room, std::vector<collection::Collection> collections, int firstId,
                          std::int64_t startMs = 10 * kMinute)
{
    std::vector<chat::ChatEvent> events;
    for (int i = 0; i < 2; ++i)
        events.push_back(message({.id = QStringLiteral("$%1").arg(firstId + i), .ms = startMs + i * kMinute, .room = room}));
    return ExtractionWindow(room, std::move(collections), std::move(events));
}

// Expects the future to be complete already, which holds because the store above answers at once.
// Tests over real tables use await instead.
QString text(Future<QString> future)
{
    EXPECT_TRUE(future.isReady());
    return future.result();
}

// The exact text that opens a non-empty result, including the blank line before the first entry. A
// change of wording in the code under test has to be repeated here.
const QString kHeading = QStringLiteral(
    "## WHAT CAME BEFORE\nFrom earlier stretches of these chats. Use it so you do not draft the same thing twice, "
    "and so something begun earlier and finished here is drafted once, with both stretches named.\n\n");

TEST(ExtractionCarryInBuild, NothingToSayGivesTheEmptyText)
{
    FakeStore store;
    const ExtractionChunk chunk({windowIn(QStringLiteral("!a"), {collectionOf(QStringLiteral("c1"))}, 1)});
    // With no stretch and no state found, even the heading must be left out, so the result is
    // empty rather than a title without content.
    EXPECT_EQ(text(ExtractionCarryIn::build(store.adjacent(), chunk, store.roomStates(), {})), QString());
}

TEST(ExtractionCarryInBuild, DigestsMergeWhenEveryCollectionHasTheSameOne)
{
    const auto c1 = collectionOf(QStringLiteral("c1"));
    const auto c2 = collectionOf(QStringLiteral("c2"));
    const ExtractionChunk chunk({windowIn(QStringLiteral("!a"), {c1, c2}, 1)});
    struct Case
    {
        const char* what;
        std::optional<QString> first;
        std::optional<QString> second;
        bool secondHasState;
        QString expected;
    };
    // A digest loses its collection label when both collections share it. In the last case c2 has
    // no state, so c1's digest keeps its label: it isn't known to hold for the whole chat.
    const Case cases[] = {
        {"the same digest", QStringLiteral("Buyers."), QStringLiteral("Buyers."), true,
         QStringLiteral("- What this chat is like: Buyers.")},
        {"different digests", QStringLiteral("Buyers."), QStringLiteral("Sellers."), true,
         QStringLiteral("- Collection c1 — what this chat is like: Buyers.\n"
                        "- Collection c2 — what this chat is like: Sellers.")},
        {"one without a state", QStringLiteral("Buyers."), std::nullopt, false,
         QStringLiteral("- Collection c1 — what this chat is like: Buyers.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeStore store;
        store.state(QStringLiteral("!a"), QStringLiteral("c1"), c.first);
        // Skips the insert altogether, so the lookup finds no state, which differs from a state
        // whose digest is empty.
        if (c.secondHasState)
            store.state(QStringLiteral("!a"), QStringLiteral("c2"), c.second);
        EXPECT_EQ(text(ExtractionCarryIn::build(store.adjacent(), chunk, store.roomStates(), {})), kHeading + c.expected);
    }
    // A window with a single collection has nothing to tell apart, so its digest goes without a
    // label.
    FakeStore single;
    single.state(QStringLiteral("!a"), QStringLiteral("c1"), QStringLiteral("Buyers."));
    const ExtractionChunk one({windowIn(QStringLiteral("!a"), {c1}, 1)});
    EXPECT_EQ(text(ExtractionCarryIn::build(single.adjacent(), one, single.roomStates(), {})),
              kHeading + QStringLiteral("- What this chat is like: Buyers."));
}

TEST(ExtractionCarryInBuild, RoomsGetHeadingsStretchesOnceOpenItemsTheLastTen)
{
    const auto c1 = collectionOf(QStringLiteral("c1"));
    FakeStore store;
    store.segment(QStringLiteral("!a"), QStringLiteral("c1"), 5 * kMinute, " Prices agreed. ");
    store.segment(QStringLiteral("!b"), QStringLiteral("c1"), 5 * kMinute, "Skipped room's stretch.");
    std::vector<ExtractionOpenItem> items;
    // Fourteen items against a limit of ten leave items 5 to 14, oldest first. The last one
    // carries event ids, which must appear as the "seen in" suffix; items without ids get no
    // suffix.
    for (int i = 1; i <= 14; ++i)
        items.push_back({std::nullopt, QStringLiteral("Collection c1"), QStringLiteral("item %1").arg(i),
                         i == 14 ? std::vector<QString>{QStringLiteral("$90"), QStringLiteral("$91")}
                                 : std::vector<QString>{}});
    store.state(QStringLiteral("!a"), QStringLiteral("c1"), std::nullopt, items);
    store.state(QStringLiteral("!b"), QStringLiteral("c1"), QStringLiteral("Suppliers."));
    // Two windows of !a whose stretches before share one summary.
    const ExtractionChunk chunk({windowIn(QStringLiteral("!a"), {c1}, 1), windowIn(QStringLiteral("!b"), {c1}, 10),
                                 windowIn(QStringLiteral("!a"), {c1}, 20, 30 * kMinute)});

    QString expectedA = QStringLiteral("### !a\n- The stretch just before this one: Prices agreed.");
    for (int i = 5; i <= 14; ++i)
        expectedA += QStringLiteral("\n- Collection c1 — started but unfinished: item %1").arg(i);
    expectedA += QStringLiteral(" (seen in $90, $91)");
    const QString expectedB = QStringLiteral("### !b\n- What this chat is like: Suppliers.");
    // Setting !b aside suppresses its earlier stretch but not its digest, so its section still
    // appears.
    EXPECT_EQ(text(ExtractionCarryIn::build(store.adjacent(), chunk, store.roomStates(), {QStringLiteral("!b")})),
              kHeading + expectedA + QStringLiteral("\n\n") + expectedB);
    // Two questions are the two windows of !a with one collection each; the repeated answer is
    // then told once.
    EXPECT_EQ(store.adjacentAsked, 2) << "the set-aside room is never asked";
}

TEST(ExtractionCarryInBuild, TheLatestNonBlankStretchOfTheCollectionsIsTold)
{
    const auto c1 = collectionOf(QStringLiteral("c1"));
    const auto c2 = collectionOf(QStringLiteral("c2"));
    const auto c3 = collectionOf(QStringLiteral("c3"));
    FakeStore store;
    store.segment(QStringLiteral("!a"), QStringLiteral("c1"), 2 * kMinute, "Older.");
    store.segment(QStringLiteral("!a"), QStringLiteral("c2"), 4 * kMinute, "Newer.");
    // This stretch ends last but is blank. It must be passed over in favour of c2's at minute 4,
    // not chosen and then dropped, which would leave nothing to tell.
    store.segment(QStringLiteral("!a"), QStringLiteral("c3"), 6 * kMinute, "  ");
    const ExtractionChunk chunk({windowIn(QStringLiteral("!a"), {c1, c2, c3}, 1)});
    EXPECT_EQ(text(ExtractionCarryIn::build(store.adjacent(), chunk, store.roomStates(), {})),
              kHeading + QStringLiteral("- The stretch just before this one: Newer."));
}

TEST(ExtractionCarryInCarried, FetchesTheMessagesOfTheLastTenOpenItemsOutsideTheChunk)
{
    const auto c1 = collectionOf(QStringLiteral("c1"));
    FakeStore store;
    std::vector<ExtractionOpenItem> items;
    items.push_back({std::nullopt, QStringLiteral("Collection c1"), QStringLiteral("old"), {QStringLiteral("$old")}});
    for (int i = 0; i < 3; ++i)
        items.push_back({std::nullopt, QStringLiteral("Collection c1"), QStringLiteral("filler"), {}});
    // This item is within the last ten, but "$1" is a message of the chunk itself, so it must not
    // be fetched again.
    items.push_back({std::nullopt, QStringLiteral("Collection c1"), QStringLiteral("inside"), {QStringLiteral("$1")}});
    for (int i = 0; i < 8; ++i)
        items.push_back({std::nullopt, QStringLiteral("Collection c1"), QStringLiteral("filler"), {}});
    // Mixes ids from inside and outside the chunk: "$2" is dropped and "$e1" and "$e2" remain in
    // order, so filtering works per id and not per item.
    items.push_back({std::nullopt, QStringLiteral("Collection c1"), QStringLiteral("earlier"),
                     {QStringLiteral("$e1"), QStringLiteral("$2"), QStringLiteral("$e2")}});
    // 13 items: "old" and the first two fillers fall outside the last ten.
    items.erase(items.begin() + 1);
    store.state(QStringLiteral("!a"), QStringLiteral("c1"), std::nullopt, items);
    store.state(QStringLiteral("!b"), QStringLiteral("c1"), std::nullopt,
                {{std::nullopt, QStringLiteral("Collection c1"), QStringLiteral("x"), {QStringLiteral("$b9")}}});
    // A failed message fetch costs just that room's messages: the call still succeeds with those
    // of !a. A failed state lookup is treated differently in the next test.
    store.failingFetch.insert(QStringLiteral("!b"));
    const ExtractionChunk chunk({windowIn(QStringLiteral("!a"), {c1}, 1), windowIn(QStringLiteral("!b"), {c1}, 10)});

    Future<std::vector<chat::ChatEvent>> carried = ExtractionCarryIn::carriedEventsFrom(chunk, store.fetch(), store.roomStates());
    ASSERT_TRUE(carried.isReady());
    EXPECT_EQ(idsOf(carried.result()), (std::vector<QString>{"$e1", "$e2"}));
    ASSERT_EQ(store.fetched.size(), 2u) << "the failing room is asked and adds nothing";
    EXPECT_EQ(store.fetched[0].second, (std::vector<QString>{"$e1", "$e2"}));
}

TEST(ExtractionCarryInCarried, AFailingRoomStateLookupFailsTheCall)
{
    const ExtractionChunk chunk({windowIn(QStringLiteral("!a"), {collectionOf(QStringLiteral("c1"))}, 1)});
    FakeStore store;
    // Fails the state lookup while the other lookups keep working, so the errors checked below can
    // come from nowhere else. Both entry points must pass the error on instead of returning a
    // result without the states.
    const auto failing = [](const QString&, const QString&) {
        return Future<std::optional<ExtractionRoomState>>::failed(std::make_exception_ptr(std::runtime_error("db")));
    };
    Future<std::vector<chat::ChatEvent>> carried = ExtractionCarryIn::carriedEventsFrom(chunk, store.fetch(), failing);
    ASSERT_TRUE(carried.isReady());
    EXPECT_TRUE(carried.hasError());
    Future<QString> built = ExtractionCarryIn::build(store.adjacent(), chunk, failing, {});
    ASSERT_TRUE(built.isReady());
    EXPECT_TRUE(built.hasError());
}

using CarryInOverTables = CoverageStoreTest;

// Repeats the check over stored tables, where the time of a stretch and its status count. The
// window starts at 5000, after all the stored stretches.
TEST_F(CarryInOverTables, TellsTheDoneStretchBeforeTheChunkUnlessAFailedOneFollowsIt)
{
    const auto c1 = collectionOf(QStringLiteral("c1"));
    const auto c2 = collectionOf(QStringLiteral("c2"));
    auto read = segment(QStringLiteral("!a"), 1000, 2000);
    read.summary = QStringLiteral("Prices agreed for March.");
    store(read);
    auto other = segment(QStringLiteral("!b"), 1000, 2000);
    other.summary = QStringLiteral("Read, then a chunk failed.");
    store(other);
    // This failed stretch begins where the done one of !b ends. It is now the nearest one before
    // the window, so the done summary behind it must stay untold.
    store(segment(QStringLiteral("!b"), 2000, 3000, extraction::ExtractionCoverageStatus::failed));
    ExtractionRoomState::Make state;
    state.collection = QStringLiteral("c2");
    state.organisation = QStringLiteral("org-1");
    state.roomId = QStringLiteral("!a");
    state.digest = QStringLiteral("A supplier chat.");
    state.openItems = {{std::nullopt, QStringLiteral("Collection c2"), QStringLiteral("Delivery date open."), {QStringLiteral("$e1500")}}};
    // The state has to be stored before build reads it, hence the wait here.
    await(states().insert(ExtractionRoomState(state)));

    const ExtractionChunk chunk({windowIn(QStringLiteral("!a"), {c1, c2}, 1, 5000),
                                 windowIn(QStringLiteral("!b"), {c1}, 10, 5000)});
    const QString text = await(ExtractionCarryIn::build(ExtractionCarryIn::adjacentIn(coverage(), QStringLiteral("org-1")),
                                                        chunk, ExtractionCarryIn::statesIn(states()), {}));
    // Nothing is left to say about !b, so it gets no section, but !a keeps its heading because the
    // chunk still has two rooms. Entries run stretch, digest, open items; the digest is labelled
    // because c1 has no state.
    EXPECT_EQ(text, kHeading
                        + QStringLiteral("### !a\n- The stretch just before this one: Prices agreed for March.\n"
                                         "- Collection c2 — what this chat is like: A supplier chat.\n"
                                         "- Collection c2 — started but unfinished: Delivery date open. (seen in $e1500)"));
}

} // namespace carry_in_test
} // namespace pellum::test
