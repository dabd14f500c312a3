// The records table as QML draws it over a scope of 60 records on the temporary store: its
// heading, rows and pagination bar, a page chosen in the bar, and the no-results view of a
// search.
#include "tests/features/collection/ScopeFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

Q_IMPORT_QML_PLUGIN(Pellum_Features_CollectionPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)
// The record chats panel draws its messages with the chat's message views.
Q_IMPORT_QML_PLUGIN(Pellum_Features_ChatPlugin)

namespace pellum::test {
namespace records_table_view_test {

using namespace collection;

const char* kTableQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Collection
Window {
    width: 1280
    height: 800
    visible: true
    color: Theme.colors.pageBackground
    RecordsTableView {
        objectName: "table"
        anchors.fill: parent
        scope: testScope
        showCheckboxes: true
        showPagination: true
        showEmptyView: true
        showAddFieldColumn: true
    }
}
)";

TEST_F(ScopeTest, TheTableDrawsItsPageAndPagesThroughTheBar)
{
    ScopedTheme theme;
    storeRecords(60);
    auto scope = openScope();
    ASSERT_TRUE(eventually([&] { return !scope->isLoading(); }));
    QQmlEngine engine;
    theme.giveTo(engine);
    std::string error;
    std::unique_ptr<QObject> root = makeScopeWindow(engine, kTableQml, scope.get(), error);
    ASSERT_TRUE(root) << error;
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    QQuickItem* content = window->contentItem();
    ASSERT_TRUE(eventually([&] { return findItem(content, QStringLiteral("page3")) != nullptr; }))
        << "three pages of 25 in the bar";
    EXPECT_NE(findItem(content, QStringLiteral("headerCheckbox")), nullptr);
    EXPECT_TRUE(eventually([&] { return findItem(content, QStringLiteral("recordNumber")) != nullptr; }));
    QQuickItem* empty = findItem(content, QStringLiteral("recordsEmptyView"));
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->isVisible());

    QMetaObject::invokeMethod(findItem(content, QStringLiteral("page3")), "activate");
    EXPECT_TRUE(eventually([&] { return scope->page() == 2 && scope->rows().size() == 10u; }))
        << "the bar's page 3 is the scope's page 2, the last ten records";

    await(scope->setSearchQuery(QStringLiteral("nothing matches this")));
    EXPECT_TRUE(eventually([&] { return empty->isVisible(); }));
    QQuickItem* title = findItem(content, QStringLiteral("emptyTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), "collections.empty_no_results_title")
        << "no text table is installed here, so the key shows";
    EXPECT_FALSE(findItem(content, QStringLiteral("emptyAction"))->isVisible()) << "no add button for no results";

    // Back from no results to every record, the bar hidden and shown again with new pages:
    // its page buttons are never a layout's own children, which a layout pass could size
    // after the Repeater freed them.
    await(scope->setSearchQuery(QString()));
    ASSERT_TRUE(eventually([&] { return findItem(content, QStringLiteral("page3")) != nullptr; }))
        << "the pages come back with the records";
    for (const char* name : {"page1", "page2", "page3"}) {
        QQuickItem* button = findItem(content, QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_FALSE(button->parentItem()->inherits("QQuickLayout")) << name << " is a layout's child";
    }
}

} // namespace records_table_view_test
} // namespace pellum::test
