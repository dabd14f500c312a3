// What the collection screen releases when it closes: what it made goes with it, the open
// collection's state it only followed stays untouched and usable.
#include "features/collection/layouts/CollectionScreenState.h"
#include "features/collection/views/CollectionSidePanelState.h"
#include "tests/features/collection/ScopeFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QPointer>

#include <gtest/gtest.h>

namespace pellum::test {
namespace collection_teardown_test {

using namespace collection;

TEST_F(ScopeTest, AClosedScreenReleasesItsPanelWidthAndLeavesTheFollowedScopeAlone)
{
    storeRecords(3);
    auto scope = openScope();
    ASSERT_TRUE(eventually([&] { return !scope->isLoading(); }));
    QPointer<PanelWidth> width;
    {
        CollectionScreenState screen;
        screen.setScope(scope.get());
        width = screen.sharedWidth();
        ASSERT_FALSE(width.isNull());
        screen.end();
        EXPECT_FALSE(width.isNull()) << "ending stops the screen; its objects go with it";
    }
    EXPECT_TRUE(width.isNull()) << "the panel width went with the screen";
    ASSERT_FALSE(scope->isDisposed()) << "a followed scope is only unsubscribed from";
    scope->toggleRecordSelection(QStringLiteral("r1"), true);
    EXPECT_EQ(scope->selectedIds(), QStringList{"r1"});
    await(scope->refreshRecords());
    EXPECT_EQ(scope->rowCount(), 3);
}

TEST_F(ScopeTest, AScreenClosedBeforeAnyScopeReleasesOnlyWhatItMade)
{
    QPointer<PanelWidth> width;
    {
        CollectionScreenState screen;
        width = screen.sharedWidth();
        screen.end();
        screen.end(); // once only
    }
    EXPECT_TRUE(width.isNull());
}

} // namespace collection_teardown_test
} // namespace pellum::test
