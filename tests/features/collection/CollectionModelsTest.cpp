/*
 * Checks value logic that needs no window and no services: splitting selected records by what the
 * user can do with them, listing page numbers, and placing a scroll bar's thumb. A selection can
 * be split in one call with from(), or in two steps, where takeInOrder() collects the states and
 * fromOrdered() sorts the uids by them. The tests fix where both ways agree and where they differ,
 * which is in how repeated uids are treated. Inputs are literals, so each expected value can be
 * worked out by hand.
 */
#include "features/collection/models/SelectionSplit.h"
#include "features/collection/views/PaginationMath.h"
#include "features/collection/views/TableScrollBarMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace pellum::test {
namespace collection_models_test {

using namespace collection;

TEST(SelectionSplitTest, SortsTheSelectionByWhatCanBeDoneWithIt)
{
    QHash<QString, RecordReviewState> states;
    // After the collection and the author, the three flags stand for rejecting, reviewed and
    // deleted, in that order; the cases below differ in just these.
    states["own"] = {"c1", QStringLiteral("me"), false, false, false};
    states["other"] = {"c1", QStringLiteral("you"), false, false, false};
    states["changed"] = {"c1", QStringLiteral("you"), false, true, false};
    states["declining"] = {"c1", QStringLiteral("you"), false, true, false};
    states["deleted"] = {"c1", QStringLiteral("me"), false, true, true};
    states["rejecting"] = {"c1", QStringLiteral("me"), true, true, false};
    const QHash<QString, QString> changes{{"changed", "ch1"}, {"declining", "ch2"}};
    // Someone else's draft, the deleted record, the one being rejected and the uid without a state
    // all fall out, though two of them are marked reviewed. "declining" stays among the reviewed
    // records, while its change "ch2" is dropped because that uid is in the declining set.
    const SelectionSplit split = SelectionSplit::from(
        {"own", "other", "changed", "declining", "deleted", "rejecting", "unknown"}, states, {"ch2"},
        QStringLiteral("me"), changes);
    EXPECT_EQ(split.unreviewed(), QStringList{"own"});
    EXPECT_EQ(split.reviewed(), (QStringList{"changed", "declining"}));
    EXPECT_EQ(split.changes(), QStringList{"ch1"});
    // The unreviewed uids come first and the reviewed ones after them, each in selection order.
    EXPECT_EQ(split.records(), (QStringList{"own", "changed", "declining"}));
    EXPECT_EQ(split.toString(), "SelectionSplit(unreviewed: {own}, reviewed: {changed, declining}, changes: {ch1})");
    EXPECT_EQ(SelectionSplit::from({"own"}, states, {}, std::nullopt).unreviewed(), QStringList{})
        << "without a signed-in user no draft is the user's";
}

TEST(SelectionSplitTest, AUidSelectedTwiceAndAChangeSharedByTwoRecordsCountOnce)
{
    QHash<QString, RecordReviewState> states;
    states["own"] = {"c1", QStringLiteral("me"), false, false, false};
    states["a"] = {"c1", QStringLiteral("you"), false, true, false};
    states["b"] = {"c1", QStringLiteral("you"), false, true, false};
    states["gone"] = {"c1", QStringLiteral("me"), false, false, true};
    const QHash<QString, QString> changes{{"a", "ch1"}, {"b", "ch1"}};
    const QHash<QString, RecordReviewState> given = states;
    // The first occurrence decides the place: own, then a, then b. Both a and b point to "ch1",
    // which must be listed once, and "gone" stays out however often it is selected.
    const SelectionSplit split = SelectionSplit::from({"own", "a", "gone", "own", "b", "a", "gone"}, states, {},
                                                      QStringLiteral("me"), changes);
    EXPECT_EQ(split.unreviewed(), QStringList{"own"});
    EXPECT_EQ(split.reviewed(), (QStringList{"a", "b"}));
    EXPECT_EQ(split.changes(), QStringList{"ch1"});
    EXPECT_EQ(states, given) << "the caller's states are left as they were";
    // Taken by value, the states may also be handed over whole.
    const SelectionSplit moved =
        SelectionSplit::from({"b", "own", "b", "own"}, std::move(states), {}, QStringLiteral("me"), changes);
    EXPECT_EQ(moved.unreviewed(), QStringList{"own"});
    EXPECT_EQ(moved.reviewed(), QStringList{"b"});
    EXPECT_EQ(moved.changes(), QStringList{"ch1"});
}

TEST(SelectionSplitTest, StatesTakenPieceByPieceSplitAsTheWholeWould)
{
    QHash<QString, RecordReviewState> states;
    states["own"] = {"c1", QStringLiteral("me"), false, false, false};
    states["done"] = {"c1", QStringLiteral("you"), false, true, false};
    states["gone"] = {"c1", QStringLiteral("me"), false, true, true};
    states["rejecting"] = {"c1", QStringLiteral("me"), true, true, false};
    states["theirs"] = {"c1", QStringLiteral("you"), false, false, false};
    const QHash<QString, QString> changes{{"done", "ch1"}};
    const QStringList selected{"own", "missing", "done", "gone", "own", "rejecting", "theirs", "done"};
    const SelectionSplit whole = SelectionSplit::from(selected, states, {}, QStringLiteral("me"), changes);
    EXPECT_EQ(whole.unreviewed(), QStringList{"own"});
    EXPECT_EQ(whole.reviewed(), QStringList{"done"});
    EXPECT_EQ(whole.changes(), QStringList{"ch1"});

    // In pieces of three, each with its own states: a uid given again within a piece is
    // taken once, in another piece it is not seen as a repeat.
    SelectionSplit::OrderedStates ordered;
    // The pieces are own, missing, done; then gone, own, rejecting; then theirs, done. "own" and
    // "done" each fall into two different pieces, so neither repeat is noticed.
    for (qsizetype at = 0; at < selected.size(); at += 3) {
        // The last piece is shorter: with 8 uids it starts at 6 and holds 2. Without the limit the
        // span would reach past the end of the list.
        const qsizetype count = std::min<qsizetype>(3, selected.size() - at);
        SelectionSplit::takeInOrder(std::span<const QString>(selected.constData() + at, std::size_t(count)), states,
                                    ordered);
    }
    // There is one entry per selected uid even where no state was found, because position is all
    // that links an entry to its uid.
    ASSERT_EQ(ordered.size(), std::size_t(selected.size()));
    // Index 1 has no state to take, and index 3 is the deleted record, which is dropped already at
    // this step. The rejecting one at index 5 keeps its state and is left out later by
    // fromOrdered().
    const std::vector<bool> hasState{true, false, true, false, true, true, true, true};
    for (std::size_t i = 0; i < ordered.size(); ++i)
        EXPECT_EQ(ordered[i].has_value(), hasState[i]) << selected[qsizetype(i)].toStdString();
    // fromOrdered() does not look for repeated uids itself, so both of them appear twice here. A
    // caller who works in pieces and needs each uid once has to remove repeats beforehand.
    const SelectionSplit pieces = SelectionSplit::fromOrdered(selected, ordered, {}, QStringLiteral("me"), changes);
    EXPECT_EQ(pieces.unreviewed(), (QStringList{"own", "own"}));
    EXPECT_EQ(pieces.reviewed(), (QStringList{"done", "done"}));
    EXPECT_EQ(pieces.changes(), QStringList{"ch1"}) << "a change is listed once";

    // Taken in one piece, the states split exactly as from() does.
    SelectionSplit::OrderedStates inOne;
    // The repeats at index 4 and 7 are now seen within the same call, so each uid is listed once
    // again.
    SelectionSplit::takeInOrder(std::span<const QString>(selected.constData(), std::size_t(selected.size())), states,
                                inOne);
    const SelectionSplit one = SelectionSplit::fromOrdered(selected, inOne, {"ch1"}, QStringLiteral("me"), changes);
    EXPECT_EQ(one.unreviewed(), QStringList{"own"});
    EXPECT_EQ(one.reviewed(), QStringList{"done"});
    EXPECT_TRUE(one.changes().isEmpty()) << "a declining change is left out";
    // The same set may hold uids of records as well as of changes: "ch1" above removed only the
    // change, "done" here removes the record.
    EXPECT_EQ(SelectionSplit::fromOrdered(selected, inOne, {"done"}, QStringLiteral("me"), changes).reviewed(),
              QStringList{})
        << "a declining record is left out";
}

struct OrderedSplitCase
{
    const char* name;
    //! One letter per selected uid: r reviewed, o the user's draft, t someone else's draft,
    //! d soft-deleted, - no state; a selection longer than the states ends with uids not read.
    const char* kinds;
    // The uids are made up as u0, u1 and so on. This may be larger than the number of letters in
    // kinds, as in the case with "rr" and 4.
    qsizetype selected;
    QStringList unreviewed;
    QStringList reviewed;
};

class OrderedSplitTest : public ::testing::TestWithParam<OrderedSplitCase>
{
};

TEST_P(OrderedSplitTest, KeepsTheSelectionOrderInEachSet)
{
    const OrderedSplitCase c = GetParam();
    QStringList selected;
    for (qsizetype i = 0; i < c.selected; ++i)
        selected << QStringLiteral("u%1").arg(i);
    SelectionSplit::OrderedStates states;
    for (const char* k = c.kinds; *k; ++k) {
        if (*k == '-') {
            // An empty entry is added and not skipped, or the states after it would move to the
            // wrong uids.
            states.emplace_back();
            continue;
        }
        // The soft-deleted record is the user's own, so it would count as an unreviewed draft if
        // the deleted flag were ignored.
        const bool own = *k == 'o' || *k == 'd';
        states.push_back(RecordReviewState{"c1", own ? QStringLiteral("me") : QStringLiteral("you"), false, *k == 'r',
                                           *k == 'd'});
    }
    const SelectionSplit split = SelectionSplit::fromOrdered(selected, states, {}, QStringLiteral("me"));
    EXPECT_EQ(split.unreviewed(), c.unreviewed);
    EXPECT_EQ(split.reviewed(), c.reviewed);
    EXPECT_TRUE(split.changes().isEmpty());
    // The sets are values of their own: the selection changing afterwards leaves them as they were.
    selected.fill(QStringLiteral("changed"));
    EXPECT_EQ(split.unreviewed(), c.unreviewed);
    EXPECT_EQ(split.reviewed(), c.reviewed);
}

// The cases vary where the left-out uids fall: "rrtrr" keeps u0 and u1, skips u2 and goes on with
// u3 and u4, while "-rr" starts with a gap. The last argument names each test, so names must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OrderedSplitTest,
    ::testing::Values(OrderedSplitCase{"allReviewed", "rrrr", 4, {}, {"u0", "u1", "u2", "u3"}},
                      OrderedSplitCase{"allOwnDrafts", "ooo", 3, {"u0", "u1", "u2"}, {}},
                      OrderedSplitCase{"gapAfterALeadingRun", "rrtrr", 5, {}, {"u0", "u1", "u3", "u4"}},
                      OrderedSplitCase{"firstLeftOut", "-rr", 3, {}, {"u1", "u2"}},
                      OrderedSplitCase{"interleaved", "orodro", 6, {"u0", "u2", "u5"}, {"u1", "u4"}},
                      OrderedSplitCase{"fewerStatesThanUids", "rr", 4, {}, {"u0", "u1"}},
                      OrderedSplitCase{"nothingKept", "td-", 3, {}, {}}),
    [](const ::testing::TestParamInfo<OrderedSplitCase>& info) { return std::string(info.param.name); });

TEST(SelectionSplitTest, EqualityIgnoresOrder)
{
    const SelectionSplit a({"x", "y"}, {"z"}, {});
    const SelectionSplit b({"y", "x"}, {"z"}, {});
    EXPECT_EQ(a, b);
    // Equal splits must have equal hashes, so the hash can't depend on order either.
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a, SelectionSplit({"x"}, {"z"}, {}));
    EXPECT_EQ(SelectionSplit(), SelectionSplit::empty());
}

struct ItemsCase
{
    int current;
    int count;
    int window;
    // The page numbers to show, with 0 for a gap; pages count from 1, so 0 can't be mistaken for
    // one.
    QList<int> items;
};

class PageItemsTest : public ::testing::TestWithParam<ItemsCase>
{
};

TEST_P(PageItemsTest, ListsPagesAndGaps)
{
    const ItemsCase c = GetParam();
    EXPECT_EQ(PaginationMath::pageItems(c.current, c.count, c.window), c.items);
}

// Near either end a full window is shown: page 3 of 20 gives 1 to 5, page 18 gives 16 to 20. In
// the middle the current page has one neighbour on each side, so page 10 gives 9 to 11 between two
// gaps. Seven pages with a window of 5 are listed without a gap.
INSTANTIATE_TEST_SUITE_P(Windows, PageItemsTest,
                         ::testing::Values(ItemsCase{1, 7, 5, {1, 2, 3, 4, 5, 6, 7}},
                                           ItemsCase{3, 20, 5, {1, 2, 3, 4, 5, 0, 20}},
                                           ItemsCase{10, 20, 5, {1, 0, 9, 10, 11, 0, 20}},
                                           ItemsCase{18, 20, 5, {1, 0, 16, 17, 18, 19, 20}},
                                           ItemsCase{1, 8, 4, {1, 2, 3, 4, 0, 8}},
                                           ItemsCase{5, 8, 4, {1, 0, 4, 5, 6, 0, 8}},
                                           ItemsCase{6, 8, 4, {1, 0, 5, 6, 7, 8}},
                                           ItemsCase{1, 1, 5, {1}}));

TEST(PaginationMathTest, CountsJumpsAndSizes)
{
    // An empty table still has one page. 25 rows fill one page exactly, and 51 need a third for
    // the last row.
    EXPECT_EQ(PaginationMath::pageCount(0, 25), 1);
    EXPECT_EQ(PaginationMath::pageCount(25, 25), 1);
    EXPECT_EQ(PaginationMath::pageCount(51, 25), 3);
    EXPECT_EQ(PaginationMath::currentPage(7, 3), 3) << "a page beyond the count shows the last";
    const QList<int> items{1, 0, 9, 10, 11, 0, 20};
    // The second argument is the gap's index in the list. The jump lands midway between its
    // neighbours: 1 and 9 give 5, 11 and 20 give 15.5, rounded down to 15.
    EXPECT_EQ(PaginationMath::ellipsisJumpTo(items, 1, 20), 5);
    EXPECT_EQ(PaginationMath::ellipsisJumpTo(items, 5, 20), 15);
    // 30 is not among the usual sizes and is inserted in order, so the size in use can be shown as
    // chosen; 50 is there already and is not repeated.
    EXPECT_EQ(PaginationMath::pageSizes(30), (QList<int>{25, 30, 50, 75, 100}));
    EXPECT_EQ(PaginationMath::pageSizes(50), (QList<int>{25, 50, 75, 100}));
}

TEST(TableScrollBarMathTest, ThumbFollowsTheViewportShareAndTextDirection)
{
    EXPECT_FALSE(TableScrollBarMath::thumb(400, 400, 0, 0, false).visible) << "the table fits";
    EXPECT_FALSE(TableScrollBarMath::thumb(0, 400, 400, 0, false).visible);
    // With 400 in view and 400 more to scroll, half of the content shows, so the thumb takes 200
    // of 400.
    const ThumbGeometry half = TableScrollBarMath::thumb(400, 400, 400, 0, false);
    EXPECT_TRUE(half.visible);
    EXPECT_DOUBLE_EQ(half.length, 200);
    EXPECT_DOUBLE_EQ(half.start, 0);
    EXPECT_DOUBLE_EQ(TableScrollBarMath::thumb(400, 400, 400, 0, true).start, 200) << "right to left at offset 0";
    // The plain share would be below 4 here, too small to grab, so the minimum applies.
    EXPECT_DOUBLE_EQ(TableScrollBarMath::thumb(400, 100, 10000, 0, false).length, 48) << "never shorter than 48";
    // The thumb has 200 to travel for 400 of scrolling, so moving it by 100 scrolls by 200.
    // Dragging back beyond the start stops at 0.
    EXPECT_DOUBLE_EQ(TableScrollBarMath::dragged(0, 100, 400, 200, false), 200);
    EXPECT_DOUBLE_EQ(TableScrollBarMath::dragged(0, -100, 400, 200, false), 0);
    // The thumb covers 0 to 200, so a press at 300 is beyond it and scrolls to 400. A press at 100
    // hits the thumb and returns -1, which callers must check for before using the result as an
    // offset.
    EXPECT_DOUBLE_EQ(TableScrollBarMath::pressed(300, half, 400, false), 400);
    EXPECT_DOUBLE_EQ(TableScrollBarMath::pressed(100, half, 400, false), -1) << "a press on the thumb does nothing";
}

} // namespace collection_models_test
} // namespace pellum::test
