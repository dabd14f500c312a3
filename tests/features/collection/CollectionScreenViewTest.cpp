// The collection screen as QML draws it over 60 records on the temporary store: a row
// opened beside the table at the default width with the record in the location, the
// panel dragged wider through its handle, closed by its close control, and the
// settings from the route's query.
#include "features/collection/filters/FilterConfigPageState.h"
#include "features/collection/filters/FilterStepState.h"
#include "features/collection/layouts/CollectionScreenBars.h"
#include "features/collection/layouts/CollectionScreenState.h"
#include "features/collection/settings/CollectionSettingsController.h"
#include "features/collection/settings/FieldConfigPageState.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "services/extraction/fill/ExtractionFillOffer.h"
#include "features/collection/views/GalleryState.h"
#include "tests/features/collection/ScopeFixture.h"
#include "core/async/Async.h"
#include "features/collection/state/CollectionScopeState.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlPropertyMap>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

namespace pellum::test {
namespace collection_screen_view_test {

using namespace collection;

// The window that the tests load. testHost and testRoute are context properties and must be set on
// the engine before the component is created. testRoute is a property map, so inserting a value
// during a test updates the bindings here. Tests may leave out mobile and embedded: the double
// negation turns a missing mobile into false, and a missing embedded gives no close action. The
// alias lets C++ reach the screen through the root's property.
const char* kScreenQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Collection
Window {
    width: 1000
    height: 760
    visible: true
    property alias screen: screen
    CollectionScreen {
        id: screen
        anchors.fill: parent
        host: testHost
        collectionId: "c1"
        recordId: testRoute.recordId
        openSettings: testRoute.settings
        mobileShell: !!testRoute.mobile
        // Shown inside the assistant when an embedding host gives its close action.
        closeAction: testRoute.embedded ? function () {} : null
    }
    // The narrow shell's settings sheet, as the shell's page layer holds it.
    Loader {
        anchors.fill: parent
        z: 10
        active: screen.screenState.settingsSheetShown
        sourceComponent: screen.settingsSheet
    }
}
)";

// Builds real screens over the store and the scope ports of the base fixture, while syncing,
// connectivity, texts and navigation are answered here. The tests play the router themselves: the
// screen reports a location, and the test changes the route map.
class ScreenViewTest : public ScopeTest
{
protected:
    // Each call makes a new host that captures the fixture for its locations, so it must not
    // outlive the test. The sync succeeds at once and the connection is always up, so no screen
    // here waits on a backend.
    std::unique_ptr<CollectionFeatureHost> makeHost()
    {
        CollectionFeatureHost::Ports ports;
        ports.scope = this->ports();
        ports.fieldEditors.environment = m_environment->shared();
        ports.syncs.collections = [] { return Future<bool>::ready(true); };
        ports.isConnected = [] { return true; };
        ports.watchConnectivity = [](QObject*, std::function<void()>) {};
        // Texts are returned as their keys, so the expectations can name keys and don't depend on
        // a language.
        ports.text = [](QString key, QString) { return key; };
        // The location is only noted. The route doesn't follow by itself, so a test that needs it
        // to must insert the new value into its route map.
        ports.screen.navigate = [this](QString location) { locations << location; };
        // No offer is stored, so the banner stays hidden.
        extraction::ExtractionFillOffer::Ports offer;
        offer.scope = [] { return std::optional<std::pair<QString, QString>>(); };
        offer.read = [](QString) { return Future<std::optional<QJsonObject>>::ready(std::nullopt); };
        offer.write = [](QString, std::optional<QJsonObject>) { return Future<void>::ready(); };
        ports.banner.offer = std::make_shared<extraction::ExtractionFillOffer>(offer);
        ports.banner.collections = [] { return std::vector<Collection>(); };
        return std::make_unique<CollectionFeatureHost>(std::move(ports));
    }
    //! The screen over a host whose ask buttons add their source to \a asked, its route
    //! in \a route (no record, no settings, embedded as \a embedded); null with the
    //! component's errors in \a error when it cannot be made.
    std::unique_ptr<QObject> makeAskingScreen(QQmlEngine& engine, QQmlPropertyMap& route, QStringList& asked,
                                              bool embedded, std::string& error)
    {
        // The host made here is only a source of ports: it lives until the end of this statement,
        // long enough for them to be copied. The second host is then built from the copy with the
        // ask port added.
        CollectionFeatureHost::Ports ports = makeHost()->ports();
        // The list is captured by reference, so the caller's list has to live for as long as its
        // screen can be used.
        ports.askAssistant = [&asked](QString source) { asked << source; };
        // The fixture keeps the host because a context property is only a pointer and doesn't own
        // it. Another call replaces the host, so a screen made earlier must be gone by then.
        m_askingHost = std::make_unique<CollectionFeatureHost>(std::move(ports));
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        route.insert(QStringLiteral("recordId"), QString());
        route.insert(QStringLiteral("settings"), false);
        route.insert(QStringLiteral("embedded"), embedded);
        engine.rootContext()->setContextProperty(QStringLiteral("testHost"), m_askingHost.get());
        engine.rootContext()->setContextProperty(QStringLiteral("testRoute"), &route);
        QQmlComponent component(&engine);
        component.setData(kScreenQml, QUrl(QStringLiteral("qrc:/screen-ask-test.qml")));
        std::unique_ptr<QObject> root(component.create());
        // The errors are read while the component still exists, as it ends with this function. On
        // success error is left as it was.
        if (!root)
            error = component.errorString().toStdString();
        return root;
    }
    //! The screen over \a host on the route \a route (no record, no settings, the wide
    //! shell), with its window, screen state and scope; a failure when it cannot be made.
    struct Shown
    {
        // The root owns the window. The pointers below are reached through it and own nothing, so
        // they are good only while root lives.
        std::unique_ptr<QObject> root;
        QQuickWindow* window = nullptr;
        QQuickItem* content = nullptr;
        CollectionScreenState* state = nullptr;
        CollectionScopeState* scope = nullptr;
    };
    // Returns nothing because the ASSERT macros of GoogleTest return from the function they stand
    // in. Such a failure ends only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE: otherwise the test would go on with null pointers.
    void showScreen(QQmlEngine& engine, QQmlPropertyMap& route, CollectionFeatureHost* host, const char* url, Shown& shown)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The route's values and both context properties are in place before create, since the
        // bindings of the screen are evaluated during it.
        route.insert(QStringLiteral("recordId"), QString());
        route.insert(QStringLiteral("settings"), false);
        route.insert(QStringLiteral("mobile"), false);
        engine.rootContext()->setContextProperty(QStringLiteral("testHost"), host);
        engine.rootContext()->setContextProperty(QStringLiteral("testRoute"), &route);
        QQmlComponent component(&engine);
        component.setData(kScreenQml, QUrl(QString::fromLatin1(url)));
        shown.root.reset(component.create());
        ASSERT_TRUE(shown.root) << component.errorString().toStdString();
        shown.window = qobject_cast<QQuickWindow*>(shown.root.get());
        shown.content = shown.window->contentItem();
        auto* screenItem = shown.root->property("screen").value<QQuickItem*>();
        // The state and the scope are handed out as plain objects, so each is cast, and a wrong
        // type shows up as null in the assertion below.
        shown.state = qobject_cast<CollectionScreenState*>(screenItem->property("screenState").value<QObject*>());
        shown.scope = qobject_cast<CollectionScopeState*>(screenItem->property("scopeState").value<QObject*>());
        ASSERT_TRUE(shown.state && shown.scope);
    }
    QStringList locations;
    std::unique_ptr<CollectionFeatureHost> m_askingHost;
};

TEST_F(ScreenViewTest, ARowOpensBesideTheTableIsDraggedWiderAndClosed)
{
    ScopedTheme theme;
    storeRecords(60);
    // The order of these locals matters: they are destroyed in reverse, so the root goes first,
    // then the route and the engine, and the host last, after everything in QML that refers to it.
    auto host = makeHost();
    QQmlEngine engine;
    theme.giveTo(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlPropertyMap route;
    route.insert(QStringLiteral("recordId"), QString());
    route.insert(QStringLiteral("settings"), false);
    engine.rootContext()->setContextProperty(QStringLiteral("testHost"), host.get());
    engine.rootContext()->setContextProperty(QStringLiteral("testRoute"), &route);
    QQmlComponent component(&engine);
    component.setData(kScreenQml, QUrl(QStringLiteral("qrc:/screen-test.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    QQuickItem* content = window->contentItem();
    auto* screenItem = root->property("screen").value<QQuickItem*>();
    ASSERT_NE(screenItem, nullptr);
    auto* state = qobject_cast<CollectionScreenState*>(screenItem->property("screenState").value<QObject*>());
    ASSERT_NE(state, nullptr);
    // A drawn record number shows that the rows have been loaded and laid out; before that there
    // would be no first row to open.
    ASSERT_TRUE(eventually([&] { return findVisibleItem(content, QStringLiteral("recordNumber")) != nullptr; }));
    EXPECT_FALSE(findVisibleItem(content, QStringLiteral("collectionSidePanel")));

    // A row tap as the table reports it.
    QQuickItem* table = findVisibleItem(content, QStringLiteral("recordsTableView"));
    ASSERT_NE(table, nullptr);
    auto* scope = qobject_cast<CollectionScopeState*>(screenItem->property("scopeState").value<QObject*>());
    ASSERT_TRUE(scope && !scope->rows().empty());
    const QString uid = scope->rows().front().record.uid();
    // A function written in QML takes its arguments as QVariant, so the uid is passed as one. The
    // state has the record as soon as the call returns, while the panel on screen is waited for
    // further down.
    QMetaObject::invokeMethod(table, "openRecord", Q_ARG(QVariant, uid));
    EXPECT_EQ(state->recordUid(), uid);
    EXPECT_EQ(locations, QStringList{"/home/collections/c1?recordId=" + uid});
    // Plays the router's part by putting the location the screen asked for back into its route.
    // The record is open already, so this must not disturb it.
    route.insert(QStringLiteral("recordId"), uid);
    QQuickItem* panel = nullptr;
    // The panel may exist before it has its final width, so the condition includes the width: 45 %
    // of the window's 1000 is 450. The table then gets the same 450 as its end inset.
    ASSERT_TRUE(eventually([&] {
        panel = findVisibleItem(content, QStringLiteral("collectionSidePanel"));
        return panel && qFuzzyCompare(panel->width(), 450.0);
    }));
    EXPECT_DOUBLE_EQ(table->property("endInset").toDouble(), 450);

    // The drag handle on the panel's start edge widens it.
    QQuickItem* handle = findVisibleItem(content, QStringLiteral("sidePanelHandle"));
    ASSERT_NE(handle, nullptr);
    const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    // Ten moves of 10 to the left, not one jump, so the handle sees a drag as a mouse would give
    // it. The panel grows towards its start edge: 450 + 100 = 550.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(window, from - QPoint(10 * step, 0));
    // Checked before the release, since the release is what ends the drag.
    EXPECT_TRUE(state->dragging());
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from - QPoint(100, 0));
    EXPECT_FALSE(state->dragging());
    EXPECT_NEAR(state->panelWidth(), 550, 1);
    // The width in the state is there at once, but the drawn panel may need some frames to reach
    // it.
    EXPECT_TRUE(eventually([&] { return qAbs(panel->width() - state->panelWidth()) < 0.5; }));

    // The record's close control closes it and drops the record from the location.
    QQuickItem* close = findVisibleItem(content, QStringLiteral("recordViewLeading"));
    ASSERT_NE(close, nullptr);
    clickCentre(window, close);
    EXPECT_EQ(state->panel(), CollectionScreenState::Panel::None);
    EXPECT_EQ(locations.last(), "/home/collections/c1");
    // The router's answer to the close. Without it the route would still name the record, although
    // the panel is closed.
    route.insert(QStringLiteral("recordId"), QString());
    EXPECT_TRUE(eventually([&] { return !findVisibleItem(content, QStringLiteral("collectionSidePanel")); }));

    // The settings query opens the settings panel.
    route.insert(QStringLiteral("settings"), true);
    ASSERT_TRUE(eventually([&] { return state->panel() == CollectionScreenState::Panel::Settings; }));
    EXPECT_TRUE(eventually([&] { return findVisibleItem(content, QStringLiteral("stepHeaderClose")) != nullptr; }));
    // The panel is looked up anew, because the one from before was seen to go when the record
    // closed. The settings have their fixed 380, not the 550 the record was dragged to.
    EXPECT_TRUE(eventually([&] {
        QQuickItem* p = findVisibleItem(content, QStringLiteral("collectionSidePanel"));
        return p && qFuzzyCompare(p->width(), 380.0);
    }));
}

TEST_F(ScreenViewTest, TheChosenLayoutShowsTheGalleryInPlaceOfTheTableAndSavesIt)
{
    ScopedTheme theme;
    storeRecords(5);
    auto host = makeHost();
    QQmlEngine engine;
    theme.giveTo(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlPropertyMap route;
    route.insert(QStringLiteral("recordId"), QString());
    route.insert(QStringLiteral("settings"), false);
    engine.rootContext()->setContextProperty(QStringLiteral("testHost"), host.get());
    engine.rootContext()->setContextProperty(QStringLiteral("testRoute"), &route);
    QQmlComponent component(&engine);
    component.setData(kScreenQml, QUrl(QStringLiteral("qrc:/screen-test.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QQuickItem* content = window->contentItem();
    auto* screenItem = root->property("screen").value<QQuickItem*>();
    auto* scope = qobject_cast<CollectionScopeState*>(screenItem->property("scopeState").value<QObject*>());
    ASSERT_TRUE(scope);
    ASSERT_TRUE(eventually([&] { return findVisibleItem(content, QStringLiteral("recordNumber")) != nullptr; }));
    // findItem also returns hidden items, so null here means that the gallery hasn't been made at
    // all, which is more than not being visible.
    EXPECT_EQ(findItem(content, QStringLiteral("galleryView")), nullptr) << "no gallery while the table shows";

    scope->setLayout(CollectionLayout::gallery);
    QQuickItem* gallery = nullptr;
    // The assignment inside the condition keeps the item found by the last try, so it needn't be
    // looked up again.
    ASSERT_TRUE(eventually([&] { return (gallery = findVisibleItem(content, QStringLiteral("galleryView"))) != nullptr; }));
    auto* galleryState = qobject_cast<GalleryState*>(gallery->property("galleryState").value<QObject*>());
    ASSERT_NE(galleryState, nullptr);
    EXPECT_TRUE(eventually([&] { return galleryState->cardCount() == 5; }));
    EXPECT_TRUE(eventually([&] { return findVisibleItem(content, QStringLiteral("galleryCard_r5")) != nullptr; }));
    EXPECT_EQ(findVisibleItem(content, QStringLiteral("recordsTableView")), nullptr);
    // Saving is seen through the list of the base fixture. Its newest entry has the layout's name
    // in second place.
    ASSERT_FALSE(m_saved.empty());
    EXPECT_EQ(std::get<1>(m_saved.back()), QStringLiteral("gallery")) << "saved in the view preference";

    scope->setLayout(CollectionLayout::table);
    // The gallery has to be gone, not merely hidden, once the table is back.
    EXPECT_TRUE(eventually([&] { return findItem(content, QStringLiteral("galleryView")) == nullptr; }));
    EXPECT_NE(findVisibleItem(content, QStringLiteral("recordsTableView")), nullptr);
}

//! A new field's configuration keeps what was typed, unsaved, when the window narrows and
//! the settings move from the side panel into the narrow shell's sheet, and again when it
//! widens: the one panel on show is made anew over the screen's history of the settings.
TEST_F(ScreenViewTest, TheOpenSettingsGoOnWithTheirUnsavedEditsAcrossTheNarrowShell)
{
    ScopedTheme theme;
    auto host = makeHost();
    QQmlEngine engine;
    theme.giveTo(engine);
    QQmlPropertyMap route;
    // Declared after the engine and the route, so the window is destroyed before both of them.
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(showScreen(engine, route, host.get(), "qrc:/screen-narrow-test.qml", shown));
    QQuickWindow* window = shown.window;
    QQuickItem* content = shown.content;
    CollectionScreenState* state = shown.state;
    CollectionScopeState* scope = shown.scope;
    // The collection must be there first, because the scope is passed on below when a kind of
    // field is picked.
    ASSERT_TRUE(eventually([&] { return scope->hasCollection(); }));
    state->openSettings();
    CollectionSettingsController* controller = state->settingsController();
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(eventually([&] { return findVisibleItem(content, QStringLiteral("collectionViewSettings")) != nullptr; }));
    // Picking a kind puts the configuration of a new field on top of the settings root, so the
    // history has two steps. The loop at the end checks that it still has two.
    controller->pickFieldKind(scope, int(FieldType::text), QString());
    // The page on show: the field's configuration, in view once the slide has ended, and
    // the only one made.
    const std::function<int(QQuickItem*)> fieldPages = [&](QQuickItem* item) {
        // Counts the page objects in the whole item tree, hidden ones included, so a second page
        // left over from a switch is noticed. It is a std::function because a lambda has to be
        // held in a named type to call itself.
        int count = item->objectName() == QLatin1String("settingsPage_editField");
        for (QQuickItem* child : item->childItems())
            count += fieldPages(child);
        return count;
    };
    // Gives the field's state only when all conditions hold: the page exists and has started, its
    // left edge is within half a pixel of the panel's, and it is the only such page. In the middle
    // of a slide it gives null, so eventually goes on waiting.
    const auto shownField = [&]() -> FieldConfigPageState* {
        QQuickItem* page = findVisibleItem(content, QStringLiteral("settingsPage_editField"));
        QQuickItem* panel = findVisibleItem(content, QStringLiteral("collectionViewSettings"));
        auto* field = page ? qobject_cast<FieldConfigPageState*>(page->property("state").value<QObject*>()) : nullptr;
        const bool inView = page && panel && std::abs(page->mapToScene({0, 0}).x() - panel->mapToScene({0, 0}).x()) < 0.5;
        return field && field->started() && inView && fieldPages(content) == 1 ? field : nullptr;
    };
    ASSERT_TRUE(eventually([&] { return shownField() != nullptr; }));
    QQuickItem* name = findVisibleItem(content, QStringLiteral("fieldNameInput"));
    ASSERT_NE(name, nullptr);
    QQuickItem* input = name->property("input").value<QQuickItem*>();
    ASSERT_NE(input, nullptr);
    // Key events go to the window's focused item, so the focus is set first. The text is emptied
    // so that the typed letters are the whole name and not an addition to a preset one.
    input->forceActiveFocus();
    input->setProperty("text", QString());
    for (const char key : {'W', 'e', 'i', 'g', 'h', 't'})
        QTest::keyClick(window, key);
    ASSERT_EQ(shownField()->name(), QStringLiteral("Weight"));

    // Narrow comes first and wide second, so the edits have to survive both moves: from the panel
    // into the sheet and back again.
    for (const bool mobile : {true, false}) {
        SCOPED_TRACE(mobile ? "narrow" : "wide");
        route.insert(QStringLiteral("mobile"), mobile);
        // All three are waited for together: the state has switched, the sheet on screen agrees
        // with it, and the field's page has settled in its new place.
        ASSERT_TRUE(eventually([&] {
            return state->settingsSheetShown() == mobile
                   && (findVisibleItem(content, QStringLiteral("collectionSettingsSheet")) != nullptr) == mobile
                   && shownField() != nullptr;
        }));
        // Looked up again after each switch. The page is made anew, so neither a state nor an
        // input item fetched before the switch may be used any more.
        FieldConfigPageState* field = shownField();
        EXPECT_EQ(field->name(), QStringLiteral("Weight"));
        EXPECT_TRUE(field->isCreating()) << "the new field is still waiting for its add button";
        EXPECT_EQ(controller->count(), 2);
    }
}

TEST_F(ScreenViewTest, TheBarsAddSearchSelectAndWalkTheSettings)
{
    ScopedTheme theme;
    storeRecords(30);
    auto host = makeHost();
    QQmlEngine engine;
    theme.giveTo(engine);
    QQmlPropertyMap route;
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(showScreen(engine, route, host.get(), "qrc:/screen-bars-test.qml", shown));
    QQuickWindow* window = shown.window;
    QQuickItem* content = shown.content;
    CollectionScreenState* state = shown.state;
    CollectionScopeState* scope = shown.scope;
    auto* screenItem = shown.root->property("screen").value<QQuickItem*>();
    ASSERT_TRUE(eventually([&] { return findVisibleItem(content, QStringLiteral("collectionAddRecord")) != nullptr; }));
    // Laid out at the window's width, the bars are wide.
    ASSERT_TRUE(eventually([&] { return state->availableWidth() == 1000; }));
    auto* barsState = qobject_cast<CollectionScreenBars*>(screenItem->property("bars").value<QObject*>());
    // The bars must work on the very same state and scope as the screen; with others of their own,
    // their buttons would change something that isn't shown.
    ASSERT_TRUE(barsState && barsState->screen() == state && barsState->scope() == scope);
    EXPECT_FALSE(barsState->compact());
    ASSERT_TRUE(eventually([&] { return findVisibleItem(content, QStringLiteral("wideActionBar")) != nullptr; }));
    EXPECT_TRUE(findVisibleItem(content, QStringLiteral("layoutSwitch")));
    EXPECT_TRUE(findItem(content, QStringLiteral("filterBarSlot")));
    EXPECT_FALSE(findVisibleItem(content, QStringLiteral("unreviewedChip"))) << "nothing waits on review";

    // The search icon opens the field; typing narrows the scope.
    clickCentre(window, findVisibleItem(content, QStringLiteral("collectionSearchOpen")));
    QQuickItem* field = nullptr;
    ASSERT_TRUE(eventually([&] { return (field = findVisibleItem(content, QStringLiteral("collectionSearchField"))); }));
    // The keys are sent without clicking the field first, so this also shows that opening the
    // search gives it the focus.
    QTest::keyClick(window, Qt::Key_R);
    QTest::keyClick(window, Qt::Key_2);
    EXPECT_TRUE(eventually([&] { return scope->searchQuery() == QStringLiteral("r2"); }));
    // The query is emptied so the following steps see all the records again. The call returns a
    // future that nobody waits for here, so it is handed to detach.
    async::detach(scope->setSearchQuery(QString()));

    // The add button opens a new record in the panel and names it in the location.
    clickCentre(window, findVisibleItem(content, QStringLiteral("collectionAddRecord")));
    EXPECT_EQ(state->panel(), CollectionScreenState::Panel::Record);
    EXPECT_TRUE(state->recordIsNew());
    EXPECT_EQ(locations.last(), "/home/collections/c1?recordId=" + state->recordUid());
    // The new record is closed again, so that the steps on the selection and the filter start
    // without a panel.
    state->closePanel(false);

    // A selection brings the selection bar with its count in place of the action bar.
    scope->toggleSelectAll({QStringLiteral("r1"), QStringLiteral("r2")}, true);
    ASSERT_TRUE(eventually([&] { return findVisibleItem(content, QStringLiteral("selectionBar")) != nullptr; }));
    EXPECT_FALSE(findVisibleItem(content, QStringLiteral("wideActionBar")));
    EXPECT_FALSE(findVisibleItem(content, QStringLiteral("selectionAccept"))) << "reviewed records only";
    // The label reads as its bare key here, so the number of selected records is not part of what
    // is compared.
    EXPECT_EQ(findVisibleItem(content, QStringLiteral("selectionCount"))->property("text").toString(),
              QStringLiteral("collections.records_selected"));
    clickCentre(window, findVisibleItem(content, QStringLiteral("selectionClear")));
    EXPECT_TRUE(scope->selectedIds().isEmpty());

    // The filter icon opens the filter step; its back leads to the settings root.
    ASSERT_TRUE(eventually([&] { return findVisibleItem(content, QStringLiteral("collectionFilterButton")) != nullptr; }));
    clickCentre(window, findVisibleItem(content, QStringLiteral("collectionFilterButton")));
    ASSERT_EQ(state->settingsStep(), QStringLiteral("filter"));
    QQuickItem* title = nullptr;
    // The title is kept from the last try, both for the failure message, where it may be null, and
    // for the later steps, which read the same item again as the header moves from step to step.
    ASSERT_TRUE(eventually([&] {
        title = findVisibleItem(content, QStringLiteral("stepHeaderTitle"));
        return title && title->property("text").toString() == QStringLiteral("collections.settings_menu.filter");
    })) << (title ? title->property("text").toString().toStdString() : std::string("no title"));
    EXPECT_NE(findVisibleItem(content, QStringLiteral("stepHeaderBack")), nullptr);
    QQuickItem* settingsView = findVisibleItem(content, QStringLiteral("collectionViewSettings"));
    ASSERT_NE(settingsView, nullptr);
    auto* controller =
        qobject_cast<CollectionSettingsController*>(settingsView->property("controller").value<QObject*>());
    ASSERT_NE(controller, nullptr);
    // Nothing is filtered yet, so the step puts a new filter's configuration in its place.
    FilterConfigPageState* newFilter = nullptr;
    // Waits until the step has a configuration page and the history holds two entries, the
    // settings root and the filter. A third entry would mean that the new filter had been stacked
    // on the step instead of taking its place.
    EXPECT_TRUE(eventually([&] {
        QQuickItem* page = findVisibleItem(content, QStringLiteral("settingsPage_filterConfig"));
        auto* step = page ? page->findChild<FilterStepState*>() : nullptr;
        newFilter = step ? step->configPage() : nullptr;
        return newFilter && controller->count() == 2;
    })) << "steps: " << controller->count() << ", current " << controller->currentName().toStdString();
    // The expectation above doesn't stop the test when it fails, so the pointer may still be null
    // here.
    if (newFilter) {
        EXPECT_FALSE(newFilter->isExisting());
        EXPECT_FALSE(newFilter->compact());
    }
    // Back leads to the settings root, whose header has no back button.
    controller->navigateBack();
    EXPECT_TRUE(eventually([&] {
        return title->property("text").toString() == QStringLiteral("collections.settings_menu.settings")
               && !findVisibleItem(content, QStringLiteral("stepHeaderBack"));
    }));
    EXPECT_TRUE(eventually([&] { return findVisibleItem(content, QStringLiteral("settingsEntry_layout")) != nullptr; }));
    controller->navigateToNamed(QStringLiteral("layout"));
    EXPECT_TRUE(eventually([&] {
        return title->property("text").toString() == QStringLiteral("collections.settings_menu.layout.title");
    }));
    state->closePanel(true);
    EXPECT_EQ(state->panel(), CollectionScreenState::Panel::None);
}

TEST_F(ScreenViewTest, TheAskButtonOpensTheAssistantAndHidesWhileItShows)
{
    storeRecords(3);
    QStringList asked;
    QQmlEngine engine;
    QQmlPropertyMap route;
    std::string error;
    std::unique_ptr<QObject> root = makeAskingScreen(engine, route, asked, false, error);
    ASSERT_TRUE(root) << error;
    QQuickItem* content = qobject_cast<QQuickWindow*>(root.get())->contentItem();
    auto* screenItem = root->property("screen").value<QQuickItem*>();
    QQuickItem* ask = nullptr;
    ASSERT_TRUE(eventually([&] { return (ask = findVisibleItem(content, QStringLiteral("collectionAskAssistant"))) != nullptr; }));
    // The press is invoked on the button directly, so the test doesn't depend on where the button
    // lies in the window.
    QMetaObject::invokeMethod(ask, "press");
    // The source tells which button asked; the one in the record's header reports another name in
    // the next test.
    EXPECT_EQ(asked, QStringList{QStringLiteral("collection_header")});

    // Visibility is read right after the property is set, with no wait, so the button has to be
    // bound to it directly.
    screenItem->setProperty("assistantShown", true);
    EXPECT_FALSE(ask->isVisible()) << "the button hides while the assistant shows";
    screenItem->setProperty("assistantShown", false);
    EXPECT_TRUE(ask->isVisible());
}

TEST_F(ScreenViewTest, TheRecordHeadersAskButtonOpensTheAssistantUnlessTheScreenIsShownInsideIt)
{
    ScopedTheme theme;
    storeRecords(3);
    // embedded decides whether the QML hands the screen a close action, and offered is whether the
    // button may then show.
    const struct
    {
        bool embedded;
        bool offered;
    } cases[] = {{false, true}, {true, false}};
    // Every round has its own engine, route and window, all destroyed at the end of the round.
    // That has to happen before the next call to makeAskingScreen replaces the host they point to.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.embedded ? "inside the assistant" : "on its own");
        QStringList asked;
        QQmlEngine engine;
        theme.giveTo(engine);
        QQmlPropertyMap route;
        std::string error;
        std::unique_ptr<QObject> root = makeAskingScreen(engine, route, asked, c.embedded, error);
        ASSERT_TRUE(root) << error;
        QQuickItem* content = qobject_cast<QQuickWindow*>(root.get())->contentItem();
        auto* screenItem = root->property("screen").value<QQuickItem*>();
        auto* scope = qobject_cast<CollectionScopeState*>(screenItem->property("scopeState").value<QObject*>());
        ASSERT_TRUE(scope);
        // The rows must be loaded before the first one is read, since front on an empty list is
        // undefined.
        ASSERT_TRUE(eventually([&] { return !scope->isLoading() && !scope->rows().empty(); }));
        // A row tap as the table reports it.
        QQuickItem* table = nullptr;
        ASSERT_TRUE(eventually([&] { return (table = findVisibleItem(content, QStringLiteral("recordsTableView"))) != nullptr; }));
        QMetaObject::invokeMethod(table, "openRecord", Q_ARG(QVariant, scope->rows().front().record.uid()));
        QQuickItem* header = nullptr;
        ASSERT_TRUE(eventually([&] { return (header = findVisibleItem(content, QStringLiteral("recordViewLeading"))) != nullptr; }))
            << "the record view opens beside the table";
        // Looked up with findItem because the embedded round expects the button to exist but be
        // hidden; a lookup of visible items would find nothing there to check.
        QQuickItem* ask = findItem(content, QStringLiteral("recordAskAssistant"));
        ASSERT_NE(ask, nullptr);
        if (!c.offered) {
            EXPECT_FALSE(ask->isVisible()) << "the screen is itself inside the assistant";
            // The rest presses the button and toggles the assistant, which makes sense only where
            // the button is offered.
            continue;
        }
        ASSERT_TRUE(ask->isVisible());
        EXPECT_EQ(ask->property("text").toString(), "chat.ai_chat");
        QMetaObject::invokeMethod(ask, "press");
        EXPECT_EQ(asked, QStringList{QStringLiteral("record_header")});

        // The button is offered on this screen, yet it has to give way while the assistant is open
        // and return afterwards, with the record still open.
        screenItem->setProperty("assistantShown", true);
        EXPECT_FALSE(ask->isVisible()) << "the button is absent while the assistant shows";
        screenItem->setProperty("assistantShown", false);
        EXPECT_TRUE(ask->isVisible());
    }
}

} // namespace collection_screen_view_test
} // namespace pellum::test
