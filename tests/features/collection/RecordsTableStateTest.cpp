#include "features/collection/views/PaginationState.h"
#include "features/collection/views/RecordsTableState.h"
#include "tests/features/collection/ScopeFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtTest/QAbstractItemModelTester>

namespace pellum::test {
namespace records_table_state_test {

using namespace collection;

TEST_F(ScopeTest, TheHeaderCheckboxJudgesTheWholePageAndKeepsOtherPagesSelections)
{
    storeRecords(30);
    auto scope = openScope();
    ASSERT_TRUE(eventually([&] { return !scope->isLoading(); }));
    RecordsTableState table;
    QAbstractItemModelTester tester(table.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    table.setShowCheckboxes(true);
    table.setMaxRows(4);
    table.setScope(scope.get());
    EXPECT_EQ(table.model()->rowCount(), 4) << "maxRows limits the shown rows";
    EXPECT_EQ(table.headerCheck(), RecordsTableState::none);
    scope->toggleSelectAll({"elsewhere"}, true);
    scope->toggleRecordSelection(QStringLiteral("r30"), true);
    EXPECT_EQ(table.headerCheck(), RecordsTableState::mixed);
    table.toggleHeader(false); // from mixed: the whole page
    EXPECT_EQ(table.headerCheck(), RecordsTableState::all) << "judged over all 25 rows, not the 4 shown";
    table.toggleHeader(false);
    EXPECT_EQ(table.headerCheck(), RecordsTableState::none);
    EXPECT_TRUE(scope->selectedIds().contains("elsewhere"));
}

TEST_F(ScopeTest, TheMobileShellShowsCheckboxesOnlyOnceALongPressSelects)
{
    storeRecords(3);
    auto scope = openScope();
    ASSERT_TRUE(eventually([&] { return !scope->isLoading(); }));
    RecordsTableState table;
    table.setShowCheckboxes(true);
    table.setMobileShell(true);
    table.setScope(scope.get());
    EXPECT_FALSE(table.checkboxColumnShown());
    table.longPress(QStringLiteral("r2"));
    EXPECT_TRUE(table.checkboxColumnShown());
    EXPECT_DOUBLE_EQ(table.columnWidth(0), 48);
}

TEST_F(ScopeTest, SkeletonEmptyViewAndPaginationFollowTheScope)
{
    m_holdCounts = true;
    auto scope = openScope();
    RecordsTableState table;
    table.setProperty("showEmptyView", true);
    table.setProperty("showPagination", true);
    table.setScope(scope.get());
    EXPECT_TRUE(table.skeletonShown());
    EXPECT_EQ(table.model()->rowCount(), RecordsTableState::kSkeletonRows);
    EXPECT_FALSE(table.emptyViewShown());
    m_heldCounts[0].complete(0);
    ASSERT_TRUE(eventually([&] { return !scope->isLoading(); }));
    EXPECT_FALSE(table.skeletonShown());
    EXPECT_TRUE(table.emptyViewShown());
    m_heldCounts.clear();
    m_holdCounts = false;

    storeRecords(24);
    await(scope->refreshRecords());
    EXPECT_FALSE(table.paginationShown()) << "24 records fit one page of the smallest size";
    storeOne(QStringLiteral("r25"), 25, true, QStringLiteral("u1"));
    await(scope->refreshRecords());
    EXPECT_TRUE(table.paginationShown());
    PaginationState bar;
    bar.setScope(scope.get());
    EXPECT_TRUE(bar.shown());
    EXPECT_EQ(bar.pageCount(), 1);
    EXPECT_FALSE(bar.canGoBack());
    EXPECT_FALSE(bar.canGoOn());
}

TEST_F(ScopeTest, AFirstLoadThatFailsShowsTheErrorViewNotTheEmptyOne)
{
    m_failLoads = true;
    auto scope = openScope();
    RecordsTableState table;
    table.setProperty("showEmptyView", true);
    table.setScope(scope.get());
    ASSERT_TRUE(eventually([&] { return scope->loadFailed(); }));
    EXPECT_TRUE(table.errorViewShown());
    EXPECT_FALSE(table.emptyViewShown());
}

} // namespace records_table_state_test
} // namespace pellum::test
