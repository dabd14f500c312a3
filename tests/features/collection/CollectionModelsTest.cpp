#include "features/collection/models/SelectionSplit.h"
#include "features/collection/views/PaginationMath.h"
#include "features/collection/views/TableScrollBarMath.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace collection_models_test {

using namespace collection;

TEST(SelectionSplitTest, SortsTheSelectionByWhatCanBeDoneWithIt)
{
    QHash<QString, RecordReviewState> states;
    states["own"] = {"c1", QStringLiteral("me"), false, false, false};
    states["other"] = {"c1", QStringLiteral("you"), false, false, false};
    states["changed"] = {"c1", QStringLiteral("you"), false, true, false};
    states["declining"] = {"c1", QStringLiteral("you"), false, true, false};
    states["deleted"] = {"c1", QStringLiteral("me"), false, true, true};
    states["rejecting"] = {"c1", QStringLiteral("me"), true, true, false};
    const QHash<QString, QString> changes{{"changed", "ch1"}, {"declining", "ch2"}};
    const SelectionSplit split = SelectionSplit::from(
        {"own", "other", "changed", "declining", "deleted", "rejecting", "unknown"}, states, {"ch2"},
        QStringLiteral("me"), changes);
    EXPECT_EQ(split.unreviewed(), QStringList{"own"});
    EXPECT_EQ(split.reviewed(), (QStringList{"changed", "declining"}));
    EXPECT_EQ(split.changes(), QStringList{"ch1"});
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
    const QHash<QString, QString> changes{{"a", "ch1"}, {"b", "ch1"}};
    const SelectionSplit split =
        SelectionSplit::from({"own", "a", "own", "b", "a"}, states, {}, QStringLiteral("me"), changes);
    EXPECT_EQ(split.unreviewed(), QStringList{"own"});
    EXPECT_EQ(split.reviewed(), (QStringList{"a", "b"}));
    EXPECT_EQ(split.changes(), QStringList{"ch1"});
    EXPECT_EQ(states.size(), 3) << "the caller's states are left as they were";
}

TEST(SelectionSplitTest, EqualityIgnoresOrder)
{
    const SelectionSplit a({"x", "y"}, {"z"}, {});
    const SelectionSplit b({"y", "x"}, {"z"}, {});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a, SelectionSplit({"x"}, {"z"}, {}));
    EXPECT_EQ(SelectionSplit(), SelectionSplit::empty());
}

struct ItemsCase
{
    int current;
    int count;
    int window;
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
    EXPECT_EQ(PaginationMath::pageCount(0, 25), 1);
    EXPECT_EQ(PaginationMath::pageCount(25, 25), 1);
    EXPECT_EQ(PaginationMath::pageCount(51, 25), 3);
    EXPECT_EQ(PaginationMath::currentPage(7, 3), 3) << "a page beyond the count shows the last";
    const QList<int> items{1, 0, 9, 10, 11, 0, 20};
    EXPECT_EQ(PaginationMath::ellipsisJumpTo(items, 1, 20), 5);
    EXPECT_EQ(PaginationMath::ellipsisJumpTo(items, 5, 20), 15);
    EXPECT_EQ(PaginationMath::pageSizes(30), (QList<int>{25, 30, 50, 75, 100}));
    EXPECT_EQ(PaginationMath::pageSizes(50), (QList<int>{25, 50, 75, 100}));
}

TEST(TableScrollBarMathTest, ThumbFollowsTheViewportShareAndTextDirection)
{
    EXPECT_FALSE(TableScrollBarMath::thumb(400, 400, 0, 0, false).visible) << "the table fits";
    EXPECT_FALSE(TableScrollBarMath::thumb(0, 400, 400, 0, false).visible);
    const ThumbGeometry half = TableScrollBarMath::thumb(400, 400, 400, 0, false);
    EXPECT_TRUE(half.visible);
    EXPECT_DOUBLE_EQ(half.length, 200);
    EXPECT_DOUBLE_EQ(half.start, 0);
    EXPECT_DOUBLE_EQ(TableScrollBarMath::thumb(400, 400, 400, 0, true).start, 200) << "right to left at offset 0";
    EXPECT_DOUBLE_EQ(TableScrollBarMath::thumb(400, 100, 10000, 0, false).length, 48) << "never shorter than 48";
    EXPECT_DOUBLE_EQ(TableScrollBarMath::dragged(0, 100, 400, 200, false), 200);
    EXPECT_DOUBLE_EQ(TableScrollBarMath::dragged(0, -100, 400, 200, false), 0);
    EXPECT_DOUBLE_EQ(TableScrollBarMath::pressed(300, half, 400, false), 400);
    EXPECT_DOUBLE_EQ(TableScrollBarMath::pressed(100, half, 400, false), -1) << "a press on the thumb does nothing";
}

} // namespace collection_models_test
} // namespace pellum::test
