// The filter pages and the filter bar as QML draws them, on their own over an open
// collection of a few hundred records: the settings panel's filter steps in the full
// layout, the bar's chips, a chip's popover and the add popover in the compact layout.
// With PELLUM_FILTER_SHOTS naming a folder, a picture of each, light and dark, wide and
// narrow.
#include "features/collection/filters/ActiveFilterBarState.h"
#include "features/collection/field_editors/LocationPickerState.h"
#include "features/collection/filters/FilterConfigPageState.h"
#include "features/collection/filters/FilterFieldPickerState.h"
#include "features/collection/filters/FilterSettingsPanelState.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldFilter.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/extraction/fill/ExtractionFillOffer.h"
#include "tests/features/collection/EditorFixtures.h"
#include "tests/features/collection/ScopeFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QmlWarnings.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace pellum::test {
namespace filter_views_test {

using namespace collection;

// Root window for the bar and panel tests. testWidth, testHost and testScope are context
// properties that show() sets. The bar and the panel share one scope, so a filter applied in the
// panel turns up as a chip in the bar. Above 700 the panel is a 420 wide column at the right; at
// or below 700 it takes the full width.
const char* kFiltersQml = R"(
import QtQuick
import QtQuick.Layouts
import Pellum.Ui
import Pellum.Features.Collection
Window {
    width: testWidth
    height: 760
    visible: true
    color: Theme.colors.pageBackground
    ActiveFilterBar {
        id: filterBar
        objectName: "filterBar"
        width: parent.width
        host: testHost
        scope: testScope
    }
    AppText {
        id: countText
        objectName: "countText"
        x: 16
        y: filterBar.height + 12
        text: testScope.totalCount + " records"
    }
    Rectangle {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.top: countText.bottom
        anchors.topMargin: 12
        width: testWidth > 700 ? 420 : parent.width
        color: Theme.colors.surface
        border.width: 1
        border.color: Theme.colors.outlineVariant
        FilterSettingsPanel {
            objectName: "filterPanel"
            anchors.fill: parent
            anchors.margins: 1
            host: testHost
            scope: testScope
        }
    }
}
)";

// Fixture with one open scope over 300 stored records and the host that the QML views ask for
// their ports. Tests change filters either through a view's state object or directly on the scope,
// call settled(), then read the scope's count and look for drawn items by objectName.
class FilterViewsTest : public ScopeTest
{
protected:
    // Builds in a fixed order: ports, host, records, search index, scope. The scope opens last, so
    // its first load already finds every record stored and indexed.
    void SetUp() override
    {
        // Runs first, because m_environment, ports() and the repository used below come from the
        // base fixture.
        ScopeTest::SetUp();
        CollectionFeatureHost::Ports p;
        p.scope = ports();
        p.fieldEditors.environment = m_environment->shared();
        // Sync succeeds at once and the connection is reported as up. The connectivity watcher
        // drops its callback, so nothing can switch the views to offline during a test.
        p.syncs.collections = [] { return Future<bool>::ready(true); };
        p.isConnected = [] { return true; };
        p.watchConnectivity = [](QObject*, std::function<void()>) {};
        // Looks the key up in the test environment and puts arg in place of "{}". With an empty
        // arg the text is returned as it is, with any "{}" left in it.
        p.text = [this](QString key, QString arg) {
            QString text = m_environment->environment().text(key);
            return arg.isEmpty() ? text : text.replace(QStringLiteral("{}"), arg);
        };
        // An extraction offer with nothing behind it: no scope, nothing to read, and writes that
        // finish at once. The host gets a complete banner port without the filter tests needing
        // any extraction data.
        extraction::ExtractionFillOffer::Ports offer;
        offer.scope = [] { return std::optional<std::pair<QString, QString>>(); };
        offer.read = [](QString) { return Future<std::optional<QJsonObject>>::ready(std::nullopt); };
        offer.write = [](QString, std::optional<QJsonObject>) { return Future<void>::ready(); };
        p.banner.offer = std::make_shared<extraction::ExtractionFillOffer>(offer);
        p.banner.collections = [] { return std::vector<Collection>(); };
        // The ports are moved into the host, so each of them has to be filled in before this line.
        host = std::make_unique<CollectionFeatureHost>(std::move(p));

        // Three hundred records with a text, a number, a select option and a yes/no value.
        const char* words[] = {"Pallet of tiles", "Cement bags", "Steel rods 12mm", "Roof sheets", "Paint 20L",
                               "Timber 2x4", "Glass panes", "Nails 50% off"};
        // Collects every stored uid, so that the search index can be built in one call after the
        // loop.
        QSet<QString> uids;
        // The values repeat with different periods, so the expected counts can be worked out by
        // hand: the words every 8 records, the number every 20, the option every 2, yes/no every
        // 3. Record 47, for example, is "Nails 50% off #47", 7 kg, option o1, and no. Changing a
        // period, the word order or the 300 changes the counts the tests expect.
        for (int i = 1; i <= 300; ++i) {
            const QString uid = QStringLiteral("r%1").arg(i);
            std::vector<FieldValuePtr> values{
                std::make_shared<TextFieldValue>(FieldValue::fresh(field(0), uid),
                                                 QString::fromLatin1(words[i % 8]) + QStringLiteral(" #%1").arg(i)),
                std::make_shared<NumberFieldValue>(FieldValue::fresh(field(1), uid), double(i % 20), QStringLiteral("kg")),
                std::make_shared<SelectFieldValue>(FieldValue::fresh(field(4), uid), i % 2 ? QStringLiteral("o1") : QStringLiteral("o2")),
                std::make_shared<BooleanValue>(FieldValue::fresh(field(3), uid), i % 3 == 0),
            };
            Record::Make make = recordData(uid, QStringLiteral("c1"), QStringLiteral("org-1"), values, 1700000000 + i);
            make.seqNo = i;
            make.id = i;
            make.reviewed = true;
            make.createdByUid = QStringLiteral("u1");
            storeRecord(Record::make(std::move(make)));
            uids.insert(uid);
        }
        // Waits for the index over all 300 records before the scope opens, so a text filter is
        // never counted against a half-built index.
        await(repo().records().reindexSearch(uids));
        scope = openScope();
        EXPECT_TRUE(eventually([&] { return !scope->isLoading(); }));
    }

    // Creates the kFiltersQml window in the caller's engine. The engine has to outlive the
    // returned root, so callers declare the engine first and let the root be destroyed before it.
    // The host and the scope are passed as plain pointers and stay owned by the fixture.
    std::unique_ptr<QObject> show(QQmlEngine& engine, int width)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The context properties are set before create(), because the bindings in kFiltersQml read
        // them while the window is being built.
        engine.rootContext()->setContextProperty(QStringLiteral("testWidth"), width);
        engine.rootContext()->setContextProperty(QStringLiteral("testHost"), host.get());
        engine.rootContext()->setContextProperty(QStringLiteral("testScope"), scope.get());
        QQmlComponent component(&engine);
        component.setData(kFiltersQml, QUrl(QStringLiteral("qrc:/filters-test.qml")));
        std::unique_ptr<QObject> root(component.create());
        // An EXPECT, since an ASSERT cannot be used in a function that returns a value. On failure
        // the root is null and the caller's own ASSERT on the window ends the test.
        EXPECT_TRUE(root) << component.errorString().toStdString();
        return root;
    }

    void shoot(QQuickWindow* window, const QString& name) { saveShot(window, "PELLUM_FILTER_SHOTS", name); }

    // Waits until the scope has no load under way. Filter changes are started with async::detach,
    // which does not wait for them, so tests call this before reading totalCount.
    void settled()
    {
        EXPECT_TRUE(eventually([&] { return !scope->isLoading(); }));
    }

    // Members are destroyed in reverse order, so the scope goes before the host, and both go
    // before the base fixture's own members.
    std::unique_ptr<CollectionFeatureHost> host;
    std::unique_ptr<CollectionScopeState> scope;
};

TEST_F(FilterViewsTest, ThePanelTheBarAndTheirPopoversWorkOnTheirOwn)
{
    // Four passes, light and dark by wide and narrow, each with its own engine and window but all
    // over the fixture's one scope.
    for (bool dark : {false, true}) {
        for (int width : {1280, 560}) {
            const QString suffix = QStringLiteral("%1-%2").arg(width > 700 ? QStringLiteral("wide") : QStringLiteral("narrow"),
                                                             dark ? QStringLiteral("dark") : QStringLiteral("light"));
            // The previous pass ends with two filters still on the scope. They have to go, or the
            // bar would be visible from the start and the panel would open on its list.
            async::detach(scope->replaceFilters({}));
            settled();
            // The theme is declared before the engine and the engine before the root, so they are
            // destroyed the other way round and the window never outlives what it draws with.
            ScopedTheme theme;
            theme.theme.setDark(dark);
            QQmlEngine engine;
            theme.giveTo(engine);
            std::unique_ptr<QObject> root = show(engine, width);
            auto* window = qobject_cast<QQuickWindow*>(root.get());
            ASSERT_NE(window, nullptr);
            QQuickItem* content = window->contentItem();
            QQuickItem* bar = findItem(content, QStringLiteral("filterBar"));
            ASSERT_NE(bar, nullptr);
            EXPECT_FALSE(bar->isVisible()) << "no filter, no bar";

            // No filter: the panel lands on a new filter's page.
            auto* panel = findItem(content, QStringLiteral("filterPanel"))->property("steps").value<FilterSettingsPanelState*>();
            ASSERT_NE(panel, nullptr);
            ASSERT_TRUE(eventually([&] { return !panel->onList(); }));
            // Assigned inside the waiting lambda and used again further down for the add popover's
            // input, which is a different item from this one.
            QQuickItem* textInput = nullptr;
            ASSERT_TRUE(eventually([&] { return (textInput = findVisibleItem(content, QStringLiteral("filterTextInput"))) != nullptr; }));
            // Setting the property stands in for typing. In the panel the text stays on the page
            // until it is applied, which the next check on the scope's filters proves.
            textInput->setProperty("text", QStringLiteral("tiles"));
            EXPECT_TRUE(scope->filters().empty()) << "the settings step waits for Apply";
            shoot(window, QStringLiteral("h88-config-full-") + suffix);
            // Finding the button proves that it is drawn; the filter itself is applied through the
            // page's state, not by a click.
            QQuickItem* apply = findVisibleItem(content, QStringLiteral("applyFilter"));
            ASSERT_NE(apply, nullptr);
            panel->configPage()->applyFilter();
            ASSERT_TRUE(eventually([&] { return panel->onList() && scope->filters().size() == 1; }));
            settled();
            // "Pallet of tiles" is word 0, given to the records where i % 8 is 0: 8, 16 and so on
            // to 296, which makes 37.
            EXPECT_EQ(scope->totalCount(), 37) << "the records holding 'tiles'";

            // A second filter through the panel: number between 5 and 10.
            panel->listPage()->addFilter();
            ASSERT_TRUE(eventually([&] { return panel->configPage() != nullptr; }));
            // The number is a position among the fields still on offer, not a field's own number.
            // Field 0 already has its text filter and is no longer offered, so position 0 is now
            // Field 1, the number.
            panel->configPage()->chooseField(0);
            // Has to come before the inputs are looked up: the maximum input is drawn only for a
            // condition with two ends.
            panel->configPage()->chooseCondition(FilterCondition::between);
            QQuickItem* min = nullptr;
            ASSERT_TRUE(eventually([&] { return (min = findVisibleItem(content, QStringLiteral("filterMinInput"))) != nullptr; }));
            min->setProperty("text", QStringLiteral("5"));
            findVisibleItem(content, QStringLiteral("filterMaxInput"))->setProperty("text", QStringLiteral("10"));
            shoot(window, QStringLiteral("h88-config-between-") + suffix);
            panel->configPage()->applyFilter();
            ASSERT_TRUE(eventually([&] { return panel->onList() && scope->filters().size() == 2; }));
            // The third and fourth filters go straight to the scope, which also shows that the
            // panel's list follows changes made outside it. Each record holds either o1 or o2, so
            // the select filter with both options is there for its row and chip and not to narrow
            // the count.
            async::detach(scope->upsertFilter(std::make_shared<BooleanFieldFilter>(filterCommon(field(3)), true)));
            async::detach(scope->upsertFilter(std::make_shared<SelectFieldFilter>(filterCommon(field(4)), std::nullopt,
                                                                                  QStringList{"o1", "o2"})));
            settled();
            // Rows are numbered from 0, so row 3 is the last of the four filters: text, number,
            // yes/no, select.
            ASSERT_TRUE(eventually([&] { return findVisibleItem(content, QStringLiteral("filterRow3")) != nullptr; }));
            shoot(window, QStringLiteral("h88-list-") + suffix);

            // The bar: its chips, a chip's popover, deleting from it.
            ASSERT_TRUE(eventually([&] { return bar->isVisible(); }));
            QQuickItem* chip = nullptr;
            // Chip 2 is the third filter, the yes/no one on field 3, which is why the popover's
            // header has to read "Field 3:".
            ASSERT_TRUE(eventually([&] { return (chip = findVisibleItem(content, QStringLiteral("filterChip2"))) != nullptr; }));
            QMetaObject::invokeMethod(chip, "activate");
            QQuickItem* popover = nullptr;
            ASSERT_TRUE(eventually([&] {
                popover = findVisibleItem(content, QStringLiteral("compactHeader"));
                return popover != nullptr;
            }));
            EXPECT_EQ(popover->property("text").toString(), QStringLiteral("Field 3:"));
            shoot(window, QStringLiteral("h88-chip-popover-") + suffix);
            QQuickItem* remove = findVisibleItem(content, QStringLiteral("compactDelete"));
            ASSERT_NE(remove, nullptr);
            auto* barState = bar->property("bar").value<ActiveFilterBarState*>();
            ASSERT_NE(barState, nullptr);
            // chipPage() is the page behind the open popover, so it can be used only while a
            // chip's popover is up.
            barState->chipPage()->deleteFilter();
            ASSERT_TRUE(eventually([&] { return findVisibleItem(content, QStringLiteral("compactHeader")) == nullptr; }))
                << "deleting closes the popover";
            // Four filters less the yes/no one: text, number and select remain.
            EXPECT_EQ(scope->filters().size(), 3u);
            settled();

            // The add popover: the field list, then a text filter typed key by key.
            async::detach(scope->removeFilter(scope->filters().front()));
            settled();
            QMetaObject::invokeMethod(bar, "openPicker");
            QQuickItem* search = nullptr;
            ASSERT_TRUE(eventually([&] { return (search = findVisibleItem(content, QStringLiteral("fieldSearch"))) != nullptr; }));
            shoot(window, QStringLiteral("h88-picker-") + suffix);
            // The spaces and capitals are deliberate: for exactly one field to be left, the search
            // has to trim the text and ignore case.
            search->setProperty("text", QStringLiteral(" FIELD 0 "));
            ASSERT_NE(barState->picker(), nullptr);
            ASSERT_EQ(barState->picker()->shownFields().size(), 1u);
            // Only Field 0 is left in the list, so position 0 is that field.
            barState->picker()->chooseField(0);
            ASSERT_TRUE(eventually([&] { return (textInput = findVisibleItem(content, QStringLiteral("filterTextInput"))) != nullptr; }));
            // Five edits with no wait between them, so the searches for the shorter texts may
            // still be running when the last one starts. Unlike the panel's page, the popover has
            // no Apply and each edit goes on to the scope.
            for (const char* typed : {"n", "na", "nai", "nail", "nails"})
                textInput->setProperty("text", QString::fromLatin1(typed));
            settled();
            // Nails are the records where i % 8 is 7, and their weight is i % 20. Of the weights 5
            // to 10 only 7 can go with that remainder, which leaves i = 7, 47, 87 and so on to
            // 287: eight records.
            EXPECT_EQ(scope->totalCount(), 8) << "the count settles on the last text: nails weighing 5 to 10";
            shoot(window, QStringLiteral("h88-picker-text-") + suffix);
            textInput->setProperty("text", QString());
            settled();
            // The number and select filters remain; an empty text takes its filter off the scope
            // instead of leaving one that matches everything.
            EXPECT_EQ(scope->filters().size(), 2u) << "erasing the text removes its filter";
            QMetaObject::invokeMethod(window, "close");
        }
    }
}

// The add-filter popover's fields are buttons named by the field: Tab goes from the search
// to the first, on down the list, and Enter, Space or the accessible press choose the field
// as a tap does.
TEST_F(FilterViewsTest, TheAddFiltersFieldsAreButtonsTheKeyboardChooses)
{
    async::detach(scope->replaceFilters({}));
    // One filter is needed for the bar to be visible at all. It is on field 3, which leaves the
    // other fields for the picker.
    async::detach(scope->upsertFilter(std::make_shared<BooleanFieldFilter>(filterCommon(field(3)), true)));
    settled();
    ScopedTheme theme;
    QQmlEngine engine;
    theme.giveTo(engine);
    std::unique_ptr<QObject> root = show(engine, 1280);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    // Key events go to the focused item of an active window, so the test waits for activation
    // before it sends any.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QQuickItem* content = window->contentItem();
    QQuickItem* bar = findItem(content, QStringLiteral("filterBar"));
    ASSERT_TRUE(eventually([&] { return bar->isVisible(); }));
    auto* barState = bar->property("bar").value<ActiveFilterBarState*>();
    ASSERT_NE(barState, nullptr);
    QMetaObject::invokeMethod(bar, "openPicker");
    QQuickItem* search = nullptr;
    ASSERT_TRUE(eventually([&] { return (search = findVisibleItem(content, QStringLiteral("fieldSearch"))) != nullptr; }));
    ASSERT_NE(barState->picker(), nullptr);
    const auto shownFields = barState->picker()->shownFields();
    ASSERT_GE(shownFields.size(), 2u);
    QQuickItem* first = nullptr;
    ASSERT_TRUE(eventually([&] { return (first = findVisibleItem(content, QStringLiteral("fieldRow0"))) != nullptr; }));
    QQuickItem* second = nullptr;
    ASSERT_TRUE(eventually([&] { return (second = findVisibleItem(content, QStringLiteral("fieldRow1"))) != nullptr; }));
    // The accessible name is compared with the name in the row's own model data, so the check does
    // not depend on which fields come first. No children means that a screen reader meets one
    // button per field and not a button with a text inside.
    for (QQuickItem* row : {first, second}) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row);
        EXPECT_EQ(node->role(), QAccessible::Button);
        EXPECT_EQ(node->text(QAccessible::Name), row->property("modelData").toMap().value(QStringLiteral("name")).toString());
        EXPECT_FALSE(node->text(QAccessible::Name).isEmpty());
        EXPECT_TRUE(node->state().focusable);
        EXPECT_EQ(node->childCount(), 0) << "its drawn name is not read again";
    }
    // Focus is put on the first row directly. Tab then has to reach the second row, and Return has
    // to choose the row that holds the focus.
    first->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_EQ(window->activeFocusItem(), second) << "down the list";
    QTest::keyClick(window, Qt::Key_Return);
    // picker() is checked for null on each try, and a page on the picker is the sign that a field
    // was chosen.
    EXPECT_TRUE(eventually([&] { return barState->picker() && barState->picker()->page() != nullptr; }))
        << "Enter chooses the field and opens its filter";
}

TEST_F(FilterViewsTest, TheOptionListStaysOpenWhileTickingAndTheDateDialogOpensOnToday)
{
    for (bool dark : {false, true}) {
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        async::detach(scope->replaceFilters({}));
        settled();
        ScopedTheme theme;
        theme.theme.setDark(dark);
        QQmlEngine engine;
        theme.giveTo(engine);
        std::unique_ptr<QObject> root = show(engine, 1280);
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_NE(window, nullptr);
        QQuickItem* content = window->contentItem();
        auto* panel = findItem(content, QStringLiteral("filterPanel"))->property("steps").value<FilterSettingsPanelState*>();
        ASSERT_TRUE(eventually([&] { return panel->configPage() != nullptr; }));
        // The same page object serves both halves of the test: changing the field changes the
        // page's contents and does not replace the page.
        FilterConfigPageState* page = panel->configPage();
        // No filter is set, so every field is still on offer and position 5 is Field 5. The name
        // check below would catch a change in the fixture's fields.
        page->chooseField(5);
        ASSERT_EQ(page->fieldName(), QStringLiteral("Field 5"));
        page->chooseCondition(FilterCondition::hasAll);
        QQuickItem* selector = nullptr;
        ASSERT_TRUE(eventually([&] { return (selector = findVisibleItem(content, QStringLiteral("optionSelector"))) != nullptr; }));
        QMetaObject::invokeMethod(selector, "open");
        // Ticks the second option before the first. The text "One, Two" then proves that the
        // options' order is used and not the order of ticking. Finding the next entry after a tick
        // also needs the list to be still open.
        for (const char* entry : {"dropdownEntry1", "dropdownEntry0"}) {
            QQuickItem* row = nullptr;
            ASSERT_TRUE(eventually([&] { return (row = findVisibleItem(content, QString::fromLatin1(entry))) != nullptr; }));
            QMetaObject::invokeMethod(row, "activate");
        }
        EXPECT_TRUE(selector->property("isOpen").toBool()) << "the list stays open while ticking";
        EXPECT_EQ(page->selectorText(), QStringLiteral("One, Two")) << "in the options' order";
        shoot(window, QStringLiteral("h88-options-open-") + suffix);
        // Closes the list before the field changes, so that it does not lie over the date controls
        // that are clicked next.
        QMetaObject::invokeMethod(selector, "close");

        page->chooseField(7);
        ASSERT_EQ(page->fieldName(), QStringLiteral("Field 7"));
        QQuickItem* start = nullptr;
        ASSERT_TRUE(eventually([&] { return (start = findVisibleItem(content, QStringLiteral("startDateTrigger"))) != nullptr; }));
        // A real mouse click at the middle of the item, so it also proves that nothing covers the
        // trigger.
        clickCentre(window, start);
        QQuickItem* calendar = nullptr;
        ASSERT_TRUE(eventually([&] { return (calendar = findVisibleItem(content, QStringLiteral("filterCalendar"))) != nullptr; }));
        EXPECT_EQ(calendar->property("firstYear").toInt(), 2000);
        EXPECT_EQ(calendar->property("lastYear").toInt(), 2100);
        EXPECT_EQ(calendar->property("shownYear").toInt(), QDate::currentDate().year()) << "today without a date";
        shoot(window, QStringLiteral("h88-date-dialog-") + suffix);
        QQuickItem* ok = findVisibleItem(content, QStringLiteral("filterDateOk"));
        ASSERT_NE(ok, nullptr);
        // No day is picked in the calendar: OK alone has to take the day the dialog opened on,
        // which is today.
        clickCentre(window, ok);
        ASSERT_TRUE(eventually([&] { return page->startDate().has_value(); }));
        EXPECT_EQ(*page->startDate(), QDate::currentDate());
        EXPECT_TRUE(scope->filters().empty()) << "still waiting for Apply";
        QMetaObject::invokeMethod(window, "close");
    }
}

// A single filter page without the bar, the panel or their steps. The page's state is made in C++
// and handed in as testPage, so a test can choose the field, the layout and the ports. The t
// function passes the page's texts on to the host.
const char* kPageQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Collection
Window {
    width: 480
    height: 400
    visible: true
    color: Theme.colors.pageBackground
    FilterConfigPage {
        objectName: "page"
        width: testPage.compact ? 320 : 440
        height: 380
        page: testPage
        t: function (key) { return testHost.t(key) }
    }
}
)";

//! The window of kPageQml over \a page, in \a engine with \a theme; null when it cannot be
//! made, with the component's errors in \a error.
std::unique_ptr<QObject> pageWindow(QQmlEngine& engine, ScopedTheme& theme, FilterConfigPageState& page,
                                    CollectionFeatureHost* host, std::string& error)
{
    theme.giveTo(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The page is handed over as a plain pointer and stays the caller's, so it has to outlive the
    // returned window. Callers declare it before the engine and the root.
    engine.rootContext()->setContextProperty(QStringLiteral("testPage"), &page);
    engine.rootContext()->setContextProperty(QStringLiteral("testHost"), host);
    QQmlComponent component(&engine);
    component.setData(kPageQml, QUrl(QStringLiteral("qrc:/filter-page-test.qml")));
    std::unique_ptr<QObject> root(component.create());
    // The errors are read here because the component is local and gone once the function returns;
    // the caller puts the text in its ASSERT message.
    if (!root)
        error = component.errorString().toStdString();
    return root;
}

TEST_F(FilterViewsTest, EachKindShowsItsControlsInBothLayouts)
{
    // One page to draw: the field's number in the fixture, the condition to choose or none to keep
    // the page's default, and the controls expected on it.
    struct Case
    {
        int field;
        std::optional<FilterCondition> condition;
        QStringList shown;
        QStringList hidden;
    };
    // Each name in this list is checked in every case, and one that is not in the case's shown
    // list has to be absent. Field 7 with its default condition, for example, shows conditionMenu
    // and startDateTrigger, so the other five must not be visible. A new kind of control has to be
    // added here to be checked at all.
    const QStringList all{"conditionMenu", "filterTextInput", "filterMinInput", "filterMaxInput", "startDateTrigger",
                          "endDateTrigger", "optionSelector"};
    const std::vector<Case> cases{
        {0, std::nullopt, {"conditionMenu", "filterTextInput"}, {}},
        {1, std::nullopt, {"conditionMenu", "filterMinInput"}, {"filterMaxInput"}},
        {1, FilterCondition::between, {"conditionMenu", "filterMinInput", "filterMaxInput"}, {}},
        {3, std::nullopt, {"conditionMenu"}, {}},
        {4, std::nullopt, {"conditionMenu", "optionSelector"}, {}},
        {7, std::nullopt, {"conditionMenu", "startDateTrigger"}, {"endDateTrigger"}},
        {7, FilterCondition::isBetween, {"conditionMenu", "startDateTrigger", "endDateTrigger"}, {}},
        {8, std::nullopt, {}, {}},
        {12, std::nullopt, {"conditionMenu", "optionSelector"}, {}},
    };
    ScopedTheme theme;
    FilterPorts ports = FilterPorts::of(*host);
    // Nine cases in two layouts make 18 windows, each with a new page and a new engine, so nothing
    // carries over from one case to the next.
    for (bool compact : {false, true}) {
        for (const Case& c : cases) {
            FilterConfigPageParams params;
            params.field = field(c.field);
            params.compact = compact;
            FilterConfigPageState page(scope.get(), ports, params);
            // Chosen before the window is made, so the view is built with the condition already in
            // place.
            if (c.condition)
                page.chooseCondition(*c.condition);
            QQmlEngine engine;
            std::string error;
            std::unique_ptr<QObject> root = pageWindow(engine, theme, page, host.get(), error);
            ASSERT_TRUE(root) << error;
            auto* window = qobject_cast<QQuickWindow*>(root.get());
            QQuickItem* content = window->contentItem();
            const std::string where = (compact ? "compact " : "full ") + std::to_string(c.field);
            for (const QString& name : all) {
                const bool expected = c.shown.contains(name);
                EXPECT_EQ(eventually([&] { return (findVisibleItem(content, name) != nullptr) == expected; }), true)
                    << where << " " << name.toStdString() << (expected ? " shown" : " hidden");
            }
            if (!compact) {
                // findItem is used here, not findVisibleItem, because the label exists for field 3
                // too and is only hidden; the check is on its visibility.
                QQuickItem* valueLabel = findItem(content, QStringLiteral("valueLabel"));
                ASSERT_NE(valueLabel, nullptr);
                EXPECT_EQ(valueLabel->isVisible(), c.field != 3) << where << ": no value row for yes/no";
            } else {
                QQuickItem* header = findVisibleItem(content, QStringLiteral("compactHeader"));
                ASSERT_NE(header, nullptr);
                EXPECT_EQ(header->property("text").toString(), field(c.field)->name() + QLatin1Char(':'));
                EXPECT_EQ(findVisibleItem(content, QStringLiteral("compactDelete")), nullptr) << "a new filter has no delete";
            }
        }
    }
}

// A location field's value is a place search over the place service; without one the page
// has no search to show, and the row stays empty rather than drawing a search over nothing.
TEST_F(FilterViewsTest, ALocationFieldShowsThePlaceSearchOnlyOverAPlaceService)
{
    ScopedTheme theme;
    // Declared outside the loops because the port returns a reference to it, so it has to outlive
    // every page made below.
    NoPlaces places;
    for (bool withPlaces : {false, true}) {
        for (bool compact : {false, true}) {
            FilterPorts ports = FilterPorts::of(*host);
            if (withPlaces)
                ports.location.places = [&places]() -> location::LocationService& { return places; };
            else
                ports.location.places = nullptr;
            FilterConfigPageParams params;
            params.field = field(8);
            params.compact = compact;
            FilterConfigPageState page(scope.get(), ports, params);
            // The page has a place search exactly when the port is set; the view then only follows
            // what the page has.
            ASSERT_EQ(page.place() != nullptr, withPlaces);
            QQmlEngine engine;
            // Made before the window, so that warnings raised while the QML loads are collected
            // too.
            const QmlWarnings warnings(&engine);
            std::string error;
            std::unique_ptr<QObject> root = pageWindow(engine, theme, page, host.get(), error);
            ASSERT_TRUE(root) << error;
            QQuickItem* content = qobject_cast<QQuickWindow*>(root.get())->contentItem();
            const std::string where = std::string(compact ? "compact" : "full") + (withPlaces ? " with" : " without");
            EXPECT_TRUE(eventually([&] { return (findVisibleItem(content, QStringLiteral("locationSearch")) != nullptr) == withPlaces; }))
                << where << ": the search is shown only over the place service";
            // The window is destroyed before the warnings are read, so bindings that fail while
            // the view is being taken down are counted as well.
            root.reset();
            EXPECT_TRUE(warnings.from(QStringLiteral("LocationPickerContent.qml")).isEmpty())
                << where << "\n" << warnings.from(QStringLiteral("LocationPickerContent.qml")).join(u'\n').toStdString();
        }
    }
}

// The place search belongs to the page: a chosen place redraws the page, and closing the
// view leaves the page its search for the next view over it; the page ends it when it goes.
TEST_F(FilterViewsTest, ThePlaceSearchOutlivesTheViewsDrawnOverIt)
{
    ScopedTheme theme;
    NoPlaces places;
    for (bool compact : {false, true}) {
        const std::string where = compact ? "compact" : "full";
        FilterPorts ports = FilterPorts::of(*host);
        ports.location.places = [&places]() -> location::LocationService& { return places; };
        FilterConfigPageParams params;
        params.field = field(8);
        params.compact = compact;
        FilterConfigPageState page(scope.get(), ports, params);
        // A QPointer turns null when its object is deleted, so the test can ask whether the search
        // still lives without touching a dead object.
        const QPointer<LocationPickerState> search = page.place();
        ASSERT_NE(search, nullptr);
        QQmlEngine engine;
        std::string error;
        std::unique_ptr<QObject> root = pageWindow(engine, theme, page, host.get(), error);
        ASSERT_TRUE(root) << error;
        QQuickItem* content = qobject_cast<QQuickWindow*>(root.get())->contentItem();
        ASSERT_TRUE(eventually([&] { return findVisibleItem(content, QStringLiteral("locationSearch")) != nullptr; }))
            << where;

        page.setPlace(48.85, 2.35, QStringLiteral("Paris"));
        // Runs any deletion queued with deleteLater() now. Without it a search already marked for
        // deletion would still look alive in the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Both halves matter: the first says that the search was not deleted, the second that the
        // page did not swap it for a new one.
        EXPECT_TRUE(search && page.place() == search.data()) << where << ": a chosen place kept the page's search";
        EXPECT_TRUE(eventually([&] { return findVisibleItem(content, QStringLiteral("locationSearch")) != nullptr; }))
            << where << ": the search is still shown after a place was chosen";

        // Closes only the view; the page stays. Items that take the search for their own would
        // delete it here or in the queued deletions that follow.
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(search && page.place() == search.data()) << where << ": the closed view left the page its search";

        // A second window in the same engine over the same page, which has to draw the search that
        // the first window left behind.
        root = pageWindow(engine, theme, page, host.get(), error);
        ASSERT_TRUE(root) << error;
        content = qobject_cast<QQuickWindow*>(root.get())->contentItem();
        EXPECT_TRUE(eventually([&] { return findVisibleItem(content, QStringLiteral("locationSearch")) != nullptr; }))
            << where << ": a view opened again over the page shows its search";
        root.reset();
    }
}

TEST_F(FilterViewsTest, WithoutAFieldTheFullLayoutAsksForOneAndShowsNoCondition)
{
    // Puts a filter on each field still on offer, so that none is left for a new page to start
    // with. The filters are yes/no ones whatever the field's kind, since all that matters here is
    // that the field is taken.
    for (const SchemaFieldPtr& f : FilterConfigPageState::availableFields(*scope, FilterPorts::of(*host)))
        async::detach(scope->upsertFilter(std::make_shared<BooleanFieldFilter>(filterCommon(f), true)));
    settled();
    ScopedTheme theme;
    // Empty parameters name no field, so the page would have to pick one from the fields on offer,
    // and there are none.
    FilterConfigPageState page(scope.get(), FilterPorts::of(*host), {});
    QQmlEngine engine;
    std::string error;
    std::unique_ptr<QObject> root = pageWindow(engine, theme, page, host.get(), error);
    ASSERT_TRUE(root) << error;
    QQuickItem* content = qobject_cast<QQuickWindow*>(root.get())->contentItem();
    QQuickItem* fieldMenu = nullptr;
    ASSERT_TRUE(eventually([&] { return (fieldMenu = findVisibleItem(content, QStringLiteral("fieldMenu"))) != nullptr; }));
    EXPECT_EQ(fieldMenu->property("text").toString(), QStringLiteral("Select field"));
    EXPECT_EQ(findVisibleItem(content, QStringLiteral("conditionMenu")), nullptr);
    QQuickItem* cell = findVisibleItem(content, QStringLiteral("fullValueCell"));
    ASSERT_NE(cell, nullptr);
    // The cell itself is still drawn. It counts as empty if it has no child items, or if what it
    // has takes up no height.
    EXPECT_EQ(cell->childItems().isEmpty() || cell->implicitHeight() == 0, true) << "an empty value cell";
}

} // namespace filter_views_test
} // namespace pellum::test
