// The records table as QML draws it over a scope of 60 records on the temporary store: its
// heading, rows and pagination bar, a page chosen in the bar, and the no-results view of a
// search.
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/views/RecordsTableModel.h"
#include "tests/features/collection/ScopeFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QmlWarnings.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtGui/QAccessible>
#include <QtGui/QAccessibleActionInterface>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <functional>
#include <map>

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

const char* kNamedTableQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Collection
Window {
    width: 1280
    height: 800
    visible: true
    property string opened: ""
    property int fieldsAsked: 0
    RecordsTableView {
        objectName: "table"
        anchors.fill: parent
        host: testHost
        scope: testScope
        showCheckboxes: true
        showAddFieldColumn: true
        onOpenRecord: function (uid) { opened = uid }
        onAddField: function () { fieldsAsked += 1 }
    }
}
)";

//! The cells the table has made under \a item, by row and column.
void collectCells(QQuickItem* item, std::map<std::pair<int, int>, QQuickItem*>& found)
{
    if (item->property("accessibleName").isValid() && item->property("kind").isValid())
        found[{item->property("row").toInt(), item->property("column").toInt()}] = item;
    for (QQuickItem* child : item->childItems())
        collectCells(child, found);
}

std::map<std::pair<int, int>, QQuickItem*> cellsOf(QQuickItem* table)
{
    std::map<std::pair<int, int>, QQuickItem*> found;
    collectCells(table, found);
    return found;
}

//! A host whose text table holds the table's names.
CollectionFeatureHost::Ports namedHostPorts()
{
    static const std::map<QString, QString> texts{{"a11y.records", "Records"},
                                                  {"a11y.select_all_records", "Select all records"},
                                                  {"a11y.select_record", "Select record {}"},
                                                  {"a11y.record_number", "Record {}"},
                                                  {"a11y.checked", "Checked"},
                                                  {"a11y.not_checked", "Not checked"},
                                                  {"common.empty", "Empty"},
                                                  {"collections.settings_menu.add_field", "Add Field"}};
    CollectionFeatureHost::Ports ports;
    ports.syncs.collections = [] { return Future<bool>::ready(true); };
    ports.isConnected = [] { return true; };
    ports.watchConnectivity = [](QObject*, std::function<void()>) {};
    ports.text = [](QString key, QString arg) {
        const auto found = texts.find(key);
        return found == texts.end() ? key : QString(found->second).replace(QStringLiteral("{}"), arg);
    };
    return ports;
}

// Two records of c1, one with a value of every field, in a table of the named host.
class NamedTableTest : public ScopeTest
{
protected:
    //! The window of \a qml over the two records; null, with a test failure, when it cannot be made.
    QQuickWindow* open(const char* qml)
    {
        storeEveryValue(QStringLiteral("r-7"), 7);
        storeOne(QStringLiteral("r-8"), 8, true, QStringLiteral("u1"));
        m_host = std::make_unique<CollectionFeatureHost>(namedHostPorts());
        scope = openScope();
        if (!eventually([&] { return !scope->isLoading() && scope->rows().size() == 2u; })) {
            ADD_FAILURE() << "the two records did not load";
            return nullptr;
        }
        m_theme.giveTo(m_engine);
        m_engine.rootContext()->setContextProperty(QStringLiteral("testHost"), m_host.get());
        std::string error;
        root = makeScopeWindow(m_engine, qml, scope.get(), error);
        if (!root)
            ADD_FAILURE() << error;
        return qobject_cast<QQuickWindow*>(root.get());
    }
    void TearDown() override
    {
        root.reset();
        scope.reset();
        m_host.reset();
        ScopeTest::TearDown();
    }

    std::unique_ptr<collection::CollectionScopeState> scope;
    std::unique_ptr<QObject> root;

private:
    ScopedTheme m_theme;
    QQmlEngine m_engine;
    std::unique_ptr<CollectionFeatureHost> m_host;
};

// A screen reader reads the table as it shows: its heading row, each row's check box and
// number, and each field as its heading and value; the cells' actions do what a click does.
TEST_F(NamedTableTest, TheTableReadsToAssistiveTechnologyCellByCell)
{
    QQuickWindow* window = open(kNamedTableQml);
    ASSERT_TRUE(window);
    QQuickItem* content = window->contentItem();
    QQuickItem* table = findItem(content, QStringLiteral("recordsTable"));
    ASSERT_NE(table, nullptr);
    QAccessibleInterface* tableNode = QAccessible::queryAccessibleInterface(table);
    ASSERT_TRUE(tableNode);
    EXPECT_EQ(tableNode->role(), QAccessible::Table);
    EXPECT_EQ(tableNode->text(QAccessible::Name), QStringLiteral("Records"));
    QAccessibleInterface* all = QAccessible::queryAccessibleInterface(findItem(content, QStringLiteral("headerCheckbox")));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->role(), QAccessible::CheckBox);
    EXPECT_EQ(all->text(QAccessible::Name), QStringLiteral("Select all records"));

    std::map<std::pair<int, int>, QQuickItem*> cells;
    ASSERT_TRUE(eventually([&] {
        cells = cellsOf(table);
        return cells.count({0, 0}) && cells.count({0, 1}) && cells.count({1, 2});
    }));
    const QVariantList columns = table->parentItem()->property("tableState").value<QObject*>()->property("columns").toList();
    int firstRow = cells[{0, 1}]->property("seqNo").toString() == QStringLiteral("7") ? 0 : 1;
    const QString uidOf7 = QStringLiteral("r-7");

    struct Expected
    {
        int column;
        QAccessible::Role role;
        QString name;
    };
    const QString heading = columns[2].value<TableColumn>().label;
    ASSERT_FALSE(heading.isEmpty());
    const QString value = cells[{firstRow, 2}]->property("text").toString();
    for (const Expected& expected :
         {Expected{0, QAccessible::CheckBox, QStringLiteral("Select record 7")},
          Expected{1, QAccessible::Cell, QStringLiteral("Record 7")},
          Expected{2, QAccessible::Cell, heading + QStringLiteral(": ") + (value.isEmpty() ? QStringLiteral("Empty") : value)}}) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(cells[{firstRow, expected.column}]);
        ASSERT_TRUE(node) << expected.column;
        EXPECT_EQ(node->role(), expected.role) << expected.column;
        EXPECT_EQ(node->text(QAccessible::Name), expected.name) << expected.column;
    }
    // The record without values reads its cell as empty, not as nothing.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(cells[{1 - firstRow, 2}])->text(QAccessible::Name),
              heading + QStringLiteral(": Empty"));

    // The check box cell checks the row; a field cell opens its record.
    QAccessibleInterface* check = QAccessible::queryAccessibleInterface(cells[{firstRow, 0}]);
    EXPECT_FALSE(check->state().checked);
    check->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(eventually([&] { return QAccessible::queryAccessibleInterface(cellsOf(table)[{firstRow, 0}])->state().checked; }))
        << "the row is selected";
    QAccessible::queryAccessibleInterface(cells[{firstRow, 2}])
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(root->property("opened").toString(), uidOf7);
}

// The heading's add-field cell is a button named from the text table: Tab reaches it after
// the select-all box and before the table, scrolling it into view on a narrow window, and
// Enter, Space, the accessible press and a click each ask for a new field.
TEST_F(ScopeTest, TheAddFieldCellIsAButtonTheKeyboardReaches)
{
    storeEveryValue(QStringLiteral("r-7"), 7);
    CollectionFeatureHost host(namedHostPorts());
    auto scope = openScope();
    ASSERT_TRUE(eventually([&] { return !scope->isLoading() && scope->rows().size() == 1u; }));
    ActiveScopeWindow shown(kNamedTableQml, scope.get(), &host, 480);
    QQuickWindow* window = shown.window;
    ASSERT_NE(window, nullptr) << shown.error;
    QObject* root = shown.root.get();
    QQuickItem* content = window->contentItem();
    QQuickItem* table = findItem(content, QStringLiteral("recordsTable"));
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(eventually([&] { return cellsOf(table).count({0, 2}) > 0; }));
    QQuickItem* button = findItem(content, QStringLiteral("addFieldButton"));
    ASSERT_NE(button, nullptr);
    const auto asked = [&] { return root->property("fieldsAsked").toInt(); };
    const auto shownWhole = [&] {
        const QRectF at = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        return at.left() >= 0 && at.right() <= window->width();
    };
    ASSERT_FALSE(shownWhole()) << "the fields push the add-field column out of a narrow window";

    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Add Field"));
    EXPECT_TRUE(node->state().focusable);

    findItem(content, QStringLiteral("headerCheckbox"))->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_EQ(window->activeFocusItem(), button) << "Tab goes from select-all to add field";
    EXPECT_TRUE(node->state().focused);
    EXPECT_NE(findVisibleItem(button, QStringLiteral("focusRing")), nullptr) << "the focus shows";
    EXPECT_TRUE(eventually(shownWhole)) << "the table scrolls the focused button into view";
    saveShot(window, "PELLUM_TABLE_SHOTS", QStringLiteral("table-add-field-in-focus"));

    struct Way
    {
        const char* name;
        std::function<void()> run;
    };
    const Way ways[] = {
        {"Enter", [&] { QTest::keyClick(window, Qt::Key_Return); }},
        {"Space", [&] { QTest::keyClick(window, Qt::Key_Space); }},
        {"accessible press", [&] { node->actionInterface()->doAction(QAccessibleActionInterface::pressAction()); }},
        {"click", [&] { clickCentre(window, button); }},
    };
    int expected = 0;
    for (const Way& way : ways) {
        way.run();
        EXPECT_EQ(asked(), ++expected) << way.name;
    }

    button->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(window->activeFocusItem(), table) << "then the table";
}

// The keyboard's way to a row's far end lays the table out again, and the cells it pools
// come back for other columns: each draws the editor of its new column's kind over that
// column's state, never the old kind's editor over the new state.
TEST_F(NamedTableTest, ACellReusedForAnotherColumnDrawsItsNewEditorOnly)
{
    QQuickWindow* window = open(kNamedTableQml);
    ASSERT_TRUE(window);
    QQuickItem* view = findItem(window->contentItem(), QStringLiteral("table"));
    QQuickItem* table = findItem(window->contentItem(), QStringLiteral("recordsTable"));
    ASSERT_TRUE(view && table);
    ASSERT_TRUE(eventually([&] { return cellsOf(table).count({1, 2}) > 0; }));
    const QmlWarnings warnings(qmlEngine(root.get()));
    for (const bool last : {true, false, true}) {
        QVariant moved;
        QMetaObject::invokeMethod(view, "rowEdgeFocus", Q_RETURN_ARG(QVariant, moved), Q_ARG(QVariant, 1),
                                  Q_ARG(QVariant, last));
        ASSERT_TRUE(moved.toBool()) << (last ? "to the end" : "to the start");
        ASSERT_TRUE(settles(window));
    }
    for (const char* editor : {"NumberWidget.qml", "SingleSelectWidget.qml", "FieldWidgets.qml"})
        EXPECT_TRUE(warnings.from(QString::fromLatin1(editor)).isEmpty())
            << warnings.from(QString::fromLatin1(editor)).join(u'\n').toStdString();
}

// The keyboard reaches the cells through the table: from the table the arrows start at the
// top row's check box, then move cell by cell past the add-field column, Home and End go to
// the row's ends, Space ticks the row and Enter opens the record; the cell in focus is the
// one assistive technology reads.
TEST_F(NamedTableTest, TheArrowsMoveFromCellToCellOnceTheTableHasTheFocus)
{
    QQuickWindow* window = open(kNamedTableQml);
    ASSERT_TRUE(window);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QQuickItem* table = findItem(window->contentItem(), QStringLiteral("recordsTable"));
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(eventually([&] { return cellsOf(table).count({1, 2}) > 0; }));
    table->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(table->hasActiveFocus());
    const int columns = table->property("columns").toInt();
    struct Focus
    {
        int row;
        int column;
        QString name;
    };
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(window, key);
        QQuickItem* focused = window->activeFocusItem();
        if (!focused || !focused->property("accessibleName").isValid())
            return Focus{-1, -1, QString()};
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(focused);
        EXPECT_TRUE(node && node->state().focused);
        return Focus{focused->property("row").toInt(), focused->property("column").toInt(),
                     node ? node->text(QAccessible::Name) : QString()};
    };

    Focus at = press(Qt::Key_Down);
    ASSERT_EQ(at.row, 0);
    EXPECT_EQ(at.column, 0);
    const QString firstSeq = at.name.mid(QStringLiteral("Select record ").size());
    EXPECT_TRUE(firstSeq == QStringLiteral("7") || firstSeq == QStringLiteral("8")) << at.name.toStdString();
    at = press(Qt::Key_Right);
    saveShot(window, "PELLUM_TABLE_SHOTS", QStringLiteral("table-cell-in-focus"));
    EXPECT_EQ(at.column, 1);
    EXPECT_EQ(at.name, QStringLiteral("Record ") + firstSeq);
    at = press(Qt::Key_Down);
    EXPECT_EQ(at.row, 1);
    EXPECT_EQ(at.column, 1);
    EXPECT_NE(at.name, QStringLiteral("Record ") + firstSeq);
    EXPECT_EQ(press(Qt::Key_Down).row, 1) << "the last row stays";
    EXPECT_EQ(press(Qt::Key_Up).row, 0);
    at = press(Qt::Key_End);
    EXPECT_EQ(at.column, columns - 2) << "the last field, not the add-field column";
    EXPECT_EQ(press(Qt::Key_Right).column, columns - 2);
    EXPECT_EQ(press(Qt::Key_Home).column, 0);

    QQuickItem* check = window->activeFocusItem();
    EXPECT_FALSE(check->property("selected").toBool());
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(eventually([&] { return window->activeFocusItem()->property("selected").toBool(); })) << "Space ticks the row";
    press(Qt::Key_Right);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(root->property("opened").toString(), QStringLiteral("r-") + firstSeq) << "Enter opens the record";
}

// A table sized to its rows, as the drafts cards and panes hold one, in a window narrower
// than its columns: the horizontal scroll bar takes room of its own under the last row.
const char* kRowSizedTableQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Collection
Window {
    width: 320
    height: 400
    visible: true
    Item {
        width: parent.width
        height: 44 * 3 + table.horizontalBarRoom
        RecordsTableView {
            id: table
            objectName: "table"
            anchors.fill: parent
            host: testHost
            scope: testScope
            noVerticalScroll: true
        }
    }
}
)";

TEST_F(NamedTableTest, TheHorizontalScrollBarOfATableSizedToItsRowsLiesUnderTheLastRow)
{
    QQuickWindow* window = open(kRowSizedTableQml);
    ASSERT_TRUE(window);
    QQuickItem* table = findItem(window->contentItem(), QStringLiteral("recordsTable"));
    QQuickItem* bar = findItem(window->contentItem(), QStringLiteral("tableHorizontalBar"));
    ASSERT_TRUE(table && bar);
    ASSERT_TRUE(eventually([&] { return cellsOf(table).count({1, 1}) > 0 && bar->isVisible(); }))
        << "the columns are wider than the window";
    QQuickItem* lastRow = cellsOf(table).at({1, 1});
    const qreal rowBottom = lastRow->mapToScene(QPointF(0, lastRow->height())).y();
    EXPECT_GE(bar->mapToScene(QPointF()).y(), rowBottom) << "the bar lies over the last row";
    EXPECT_GT(findItem(window->contentItem(), QStringLiteral("table"))->property("horizontalBarRoom").toReal(), 0);
}

// Every cell draws the line under its row on a screen of normal density, where a line of half
// a pixel is drawn or dropped by where the row lands.
TEST_F(NamedTableTest, EveryCellOfARowDrawsTheLineUnderIt)
{
    QQuickWindow* window = open(kNamedTableQml);
    ASSERT_TRUE(window);
    QQuickItem* table = findItem(window->contentItem(), QStringLiteral("recordsTable"));
    ASSERT_TRUE(table);
    std::map<std::pair<int, int>, QQuickItem*> cells;
    ASSERT_TRUE(eventually([&] {
        cells = cellsOf(table);
        return cells.count({1, 2}) > 0;
    }));
    settle();
    const QImage image = window->grabWindow();
    const QColor surface = image.pixelColor(cells.at({0, 1})->mapToScene(QPointF(4, 4)).toPoint());
    int drawn = 0;
    int cellsSeen = 0;
    for (const auto& [at, cell] : cells) {
        if (at.first != 0 || cell->property("kind").toInt() == 5)
            continue;
        ++cellsSeen;
        const QPointF bottom = cell->mapToScene(QPointF(4, cell->height()));
        int darkest = 0;
        for (int y = int(bottom.y()) - 2; y <= int(bottom.y()) + 1; ++y) {
            const QColor c = image.pixelColor(int(bottom.x()), y);
            darkest = std::max(darkest, std::abs(c.lightness() - surface.lightness()));
        }
        if (darkest >= 4)
            ++drawn;
    }
    EXPECT_GT(cellsSeen, 3);
    EXPECT_EQ(drawn, cellsSeen) << "cells of the first row with their line drawn";
}

} // namespace records_table_view_test
} // namespace pellum::test
