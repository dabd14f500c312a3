/*
 * Drives a CollectionListState against a FakeListWorld, whose ports answer from plain fields and
 * record what the state asked of them: calls, analytics events, opened routes, warnings and
 * errors. A test sets up the world, builds the state from world.ports(), fires a callback or calls
 * an action, and compares both sides. Asynchronous answers are held open with a Completer or given
 * ready, and settle() or await() has to run before a result is read. World data must be changed
 * before the callback announcing it is fired. The later tests load the card's QML in a window, or
 * take the syncs from a CollectionFeatureHost in place of the world.
 */
#include "features/collection/list/CollectionListState.h"

#include "core/errors/Errors.h"
#include "core/utils/ScreenSize.h"
#include "services/supabase/SupabaseErrors.h"
#include "tests/features/collection/CollectionFeatureFakes.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <gtest/gtest.h>

#include <QtGui/QAccessible>
#include <QtGui/QAccessibleActionInterface>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

#include <memory>

namespace pellum::test::collection_feature {

using collection::CollectionListState;

namespace {

// Keeps the order of cards(), so a comparison checks the sorting as well as which cards are there.
std::vector<QString> uidsOf(const CollectionListState& state)
{
    std::vector<QString> uids;
    for (const auto& card : state.cards())
        uids.push_back(card.uid);
    return uids;
}

} // namespace

TEST(CollectionListState, ColumnsFollowTheWidthClassOfTheGridsOwnWidth)
{
    struct Case
    {
        double width;
        int columns;
    };
    // Width 0, a grid with no size yet, must still give one column and not zero, since rowsFor()
    // is given this number as its column count. 1300 and 2400 both give 4, which shows the upper
    // limit.
    for (const Case& c : {Case{0, 1}, Case{500, 1}, Case{700, 2}, Case{1000, 3}, Case{1300, 4}, Case{2400, 4}}) {
        const utils::ScreenSize::Value size = utils::ScreenSize::fromWidth(c.width);
        SCOPED_TRACE(c.width);
        // The size class is printed on failure only; the expected columns come from the table
        // above, so the check doesn't repeat the mapping it tests.
        EXPECT_EQ(CollectionListState::columnsFor(c.width), c.columns) << int(size);
    }
    // The classes at their own minimum widths: xs 1 to xl 4.
    const int expected[] = {1, 2, 3, 4, 4};
    // The enum value is the index into expected, so the classes have to run without gaps from 0 to
    // Xl. Another class in between needs its own entry in the array, or the later ones are
    // compared with the wrong number.
    for (int s = utils::ScreenSize::Xs; s <= utils::ScreenSize::Xl; ++s)
        EXPECT_EQ(CollectionListState::columnsFor(utils::ScreenSize::minWidth(utils::ScreenSize::Value(s))), expected[s]);
}

TEST(CollectionListState, FiveCollectionsAtSmMakeThreeRowsTheLastWithOneCard)
{
    // Ten above the minimum puts the width inside the class and not on its edge, which the test
    // before this one covers.
    const int columns = CollectionListState::columnsFor(utils::ScreenSize::minWidth(utils::ScreenSize::Sm) + 10);
    EXPECT_EQ(columns, 2);
    // Rows are rounded up: 5 cards in 2 columns need 3 rows, 4 cards fill exactly 2, and no cards
    // give no row at all.
    EXPECT_EQ(CollectionListState::rowsFor(5, columns), 3);
    EXPECT_EQ(5 - 2 * columns, 1); // the last row: one card and one empty cell
    EXPECT_EQ(CollectionListState::rowsFor(0, columns), 0);
    EXPECT_EQ(CollectionListState::rowsFor(4, columns), 2);
}

TEST(CollectionListState, TheSortByUnreviewedIsStableAndAMissingCountIsZero)
{
    FakeListWorld world;
    world.collections = {makeCollection("a", "A"), makeCollection("b", "B"), makeCollection("c", "C")};
    // "b" has no entry and so counts as 0, while "a" and "c" tie at 3. Sorting with the highest
    // first must give a, c, b, with the tied pair in the order the world lists them.
    world.unreviewed = {{"a", 3}, {"c", 3}};
    CollectionListState state(world.ports());
    EXPECT_EQ(uidsOf(state), (std::vector<QString>{"a", "b", "c"}));
    state.setSortByUnreviewed(true);
    EXPECT_EQ(uidsOf(state), (std::vector<QString>{"a", "c", "b"}));
    // The whole map is replaced, so "a" and "c" lose their 3 and tie at 0 behind "b" with 5. A
    // state that merged the new counts into the old would still report 3 for "a".
    world.unreviewed = {{"b", 5}};
    int redraws = 0;
    QObject::connect(&state, &CollectionListState::cardsChanged, [&] { ++redraws; });
    // This is the callback the state has put into the world. One call must give one cardsChanged,
    // with the new order already in place when the cards are read.
    world.unreviewedChanged();
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(uidsOf(state), (std::vector<QString>{"b", "a", "c"}));
    EXPECT_EQ(state.unreviewedCount("a"), 0);
    EXPECT_EQ(state.unreviewedCount("b"), 5);
}

TEST(CollectionListState, CountsRunTogetherAndReplaceTheMapOnlyWhenAllAnswered)
{
    FakeListWorld world;
    world.collections = {makeCollection("a", "A"), makeCollection("b", "B")};
    // Indexing creates a completer the first time a uid is asked for, so the size of this map
    // tells how many counts have been requested.
    std::map<QString, Completer<int>> pending;
    world.count = [&](QString uid) { return pending[uid].future(); };
    CollectionListState state(world.ports());
    settle();
    // Both asked before either answered.
    ASSERT_EQ(pending.size(), 2u);
    // Only "b" is answered here. Its 7 has to be held back while "a" is open, so that the cards
    // don't show a half-updated set of counts.
    pending["b"].complete(7);
    settle();
    EXPECT_EQ(state.recordCount("b"), 0);
    pending["a"].complete(250);
    settle();
    EXPECT_EQ(state.recordCount("a"), 250);
    EXPECT_EQ(state.recordCount("b"), 7);
    // A uid without a count reads as 0 and is not an error.
    EXPECT_EQ(state.recordCount("missing"), 0);

    // A failed recount leaves the previous counts on the cards.
    world.count = [](QString uid) {
        return uid == "a" ? Future<int>::ready(1) : Future<int>::failed(std::make_exception_ptr(TimeoutError()));
    };
    world.notify();
    settle();
    EXPECT_EQ(state.recordCount("a"), 250);
    EXPECT_EQ(state.recordCount("b"), 7);
}

TEST(CollectionListState, AnEmptyWorkspaceShowsSkeletonThenEmptyOrTheErrorWithRetry)
{
    struct Case
    {
        const char* name;
        bool startFails;
        bool offline;
        bool syncFails;
        int body;
    };
    // The three failing cases stop at different steps, the start, the connection and the sync, yet
    // must all end in the same body. The first case shows that an empty list without a failure is
    // not taken for an error.
    for (const Case& c : {Case{"started", false, false, false, CollectionListState::Empty},
                          Case{"start failed", true, false, false, CollectionListState::NetworkError},
                          Case{"offline at start", false, true, false, CollectionListState::NetworkError},
                          Case{"first sync failed", false, false, true, CollectionListState::NetworkError}}) {
        SCOPED_TRACE(c.name);
        FakeListWorld world;
        world.initialized = false;
        world.connected = !c.offline;
        // Holding the start open makes the skeleton observable; a ready future could move the
        // state on before body() is read.
        Completer<void> start;
        world.initialize = [&] { return start.future(); };
        if (c.syncFails)
            world.sync = [] { return Future<bool>::failed(std::make_exception_ptr(TimeoutError())); };
        CollectionListState state(world.ports());
        EXPECT_EQ(state.body(), CollectionListState::Skeleton);
        if (c.startFails) {
            start.completeError(StateError("no workspace"));
        } else {
            // Set before complete(), so that the state finds an initialized workspace when it
            // continues after the start.
            world.initialized = true;
            start.complete();
        }
        settle();
        EXPECT_EQ(state.body(), c.body);
        // The sync is reached only after a successful start with a connection. A sync that fails
        // still counts as one attempt, so the last case expects 1 like the first.
        EXPECT_EQ(world.syncs, (c.startFails || c.offline) ? 0 : 1);
        if (c.body != CollectionListState::NetworkError)
            continue;
        // Retry clears the error and starts again; a later notification also clears it.
        world.connected = true;
        // Answering false is not a failure: after the retry the body is Empty and not
        // NetworkError.
        world.sync = [] { return Future<bool>::ready(false); };
        world.initialize = [&] {
            world.initialized = true;
            return Future<void>::ready();
        };
        state.retry();
        settle();
        EXPECT_EQ(state.body(), CollectionListState::Empty);
        // With a collection the grid shows even with the failure flag set.
        world.collections = {makeCollection("a", "A")};
        // No notification is fired after the collection is added, so body() has to look at the
        // collections when it is asked and not return a value stored earlier.
        EXPECT_EQ(state.body(), CollectionListState::Grid);
    }
}

TEST(CollectionListState, CardActionsOpenTheDetailsRouteWithTheirQuery)
{
    FakeListWorld world;
    world.collections = {makeCollection("c-1", "Leads")};
    std::vector<QString> sources;
    CollectionListPorts ports = world.ports();
    // The hook is put into a copy of the world's ports, and the state is built from that copy; the
    // routes still land in world.opened.
    ports.openingCollection = [&](QString source) { sources.push_back(source); };
    CollectionListState state(ports);
    state.open("c-1");
    state.openUnreviewed("c-1");
    state.openSettings("c-1");
    // The uid is part of the path in all three, and only the query tells the page what to show
    // first. Changing a query key here means changing it where the route is read.
    EXPECT_EQ(world.opened, (std::vector<QString>{"/home/collections/c-1", "/home/collections/c-1?unreviewed=true",
                                                  "/home/collections/c-1?settings=true"}));
    EXPECT_EQ(sources, (std::vector<QString>{"list", "list", "list"}));
}

TEST(CollectionListState, DeleteCancelAndDismissTrackTheCancelAndDeleteNothing)
{
    FakeListWorld world;
    world.collections = {makeCollection("c-1", "Leads")};
    CollectionListState state(world.ports());
    await(state.answerDelete("c-1", false));
    // nullopt is a dialog closed without an answer. It is tracked just like an explicit no, so two
    // events with the same name are expected.
    await(state.answerDelete("c-1", std::nullopt));
    EXPECT_TRUE(world.calls.empty());
    // An ASSERT, because the lines below read events[0] and must not run on an empty list.
    ASSERT_EQ(world.eventNames(), (std::vector<std::string>{"collection_delete_cancelled", "collection_delete_cancelled"}));
    const auto& properties = world.events[0].properties;
    EXPECT_EQ(properties.value("method"), "list");
    EXPECT_EQ(properties.value("days_since_created"), 0);
    EXPECT_EQ(properties.value("collection_id"), "c-1");
    EXPECT_EQ(properties.keys().front(), "method") << "the deletion's own keys first, then the collection's";
    // No names in the analytics: the collection's name is the user's own words.
    for (const auto& [key, value] : properties)
        EXPECT_FALSE(value.toJson().contains("Leads")) << key.toStdString();
}

TEST(CollectionListState, DeletingAWatchedCollectionFirstDropsTheWatchEvenWhenThatFails)
{
    for (bool forgetFails : {false, true}) {
        SCOPED_TRACE(forgetFails);
        FakeListWorld world;
        world.collections = {makeCollection("c-1", "Leads"), makeCollection("c-2", "Orders")};
        world.watched = {"c-1"};
        // The second round replaces the forget port with one that fails; everything expected below
        // stays the same for both rounds.
        if (forgetFails)
            world.forget = [](QString, QSet<QString>) {
                return Future<void>::failed(std::make_exception_ptr(TimeoutError()));
            };
        CollectionListState state(world.ports());
        await(state.answerDelete("c-1", true));
        // The order matters: the watch is dropped while the collection still exists, and only then
        // is it deleted. With forget failing the same two calls are expected, so an error there
        // must not stop the deletion.
        EXPECT_EQ(world.calls, (std::vector<QString>{"forget c-1 of 2", "delete c-1"}));
        EXPECT_EQ(world.eventNames(), std::vector<std::string>{"collection_deleted"});
        EXPECT_EQ(world.collections.size(), 1u);
    }
    // An unwatched collection is deleted without touching the autopilot.
    FakeListWorld world;
    world.collections = {makeCollection("c-2", "Orders")};
    // The watch is on "c-1" while "c-2" is deleted, so the state has to check this very collection
    // and not merely whether something is watched.
    world.watched = {"c-1"};
    CollectionListState state(world.ports());
    await(state.answerDelete("c-2", true));
    EXPECT_EQ(world.calls, std::vector<QString>{"delete c-2"});
}

TEST(CollectionListState, AFailedDeleteIsToldTheCardStaysAndTheFailureCarriesItsType)
{
    struct Case
    {
        std::exception_ptr error;
        const char* type;
    };
    // A timeout counts as "network" just like a refused connection. An answer from the backend
    // that denies the request, here a 403, proves the network worked and is reported as "unknown".
    for (const Case& c : {Case{std::make_exception_ptr(supabase::BackendNetworkError("refused")), "network"},
                          Case{std::make_exception_ptr(TimeoutError()), "network"},
                          Case{std::make_exception_ptr(supabase::PostgrestException("denied", 403, "42501")), "unknown"}}) {
        SCOPED_TRACE(c.type);
        FakeListWorld world;
        world.collections = {makeCollection("c-1", "Leads")};
        // The lambda refers to the loop's case, which is fine because await() below finishes the
        // deletion within the same round.
        world.deleteCollection = [&](QString) { return Future<void>::failed(c.error); };
        CollectionListState state(world.ports());
        QStringList failed;
        QObject::connect(&state, &CollectionListState::deleteFailed, [&](const QString& uid) { failed << uid; });
        await(state.answerDelete("c-1", true));
        // The user sees one general message whatever the cause; the type of the failure goes into
        // the analytics event only.
        EXPECT_EQ(world.errors, std::vector<QString>{"common.error_occurred"});
        // The signal carries the uid, so a listener can tell which card the failure belongs to.
        EXPECT_EQ(failed, QStringList{"c-1"});
        ASSERT_EQ(world.eventNames(), std::vector<std::string>{"collection_delete_failed"});
        EXPECT_EQ(world.events[0].properties.value("error_type"), c.type);
        EXPECT_EQ(state.count(), 1);
    }
}

TEST(CollectionListState, PullToRefreshOfflineWarnsAndSyncsNothingOnlineSyncsAll)
{
    FakeListWorld world;
    world.collections = {makeCollection("c-1", "Leads")};
    CollectionListState state(world.ports());
    settle();
    // The start runs a sync of its own, so the count is taken after it has settled and later
    // checks compare with this number, not with 0.
    const int syncsAtStart = world.syncs;
    world.connected = false;
    // The offline refresh still completes its future, otherwise await() would not return; the
    // warning is the only effect expected.
    await(state.refresh());
    EXPECT_EQ(world.warnings, std::vector<QString>{"collections.record_not_synced"});
    EXPECT_EQ(world.syncs, syncsAtStart);
    EXPECT_EQ(world.contactSyncs, 0);

    world.connected = true;
    // Keeping the collections' sync open lets the test look into the middle of a refresh: contacts
    // have been asked already, extraction not yet, and refreshing() is true.
    Completer<bool> sync;
    world.sync = [&] { return sync.future(); };
    const int extractionBefore = world.extractionSyncs;
    Future<void> pulled = state.refresh();
    settle();
    EXPECT_TRUE(state.refreshing());
    EXPECT_EQ(world.contactSyncs, 1);
    EXPECT_EQ(world.extractionSyncs, extractionBefore); // after both, not beside them
    sync.complete(true);
    await(pulled);
    EXPECT_FALSE(state.refreshing());
    // Extraction runs once, after the collections' sync has answered, and refreshing() is false
    // again by the time the returned future is done.
    EXPECT_EQ(world.extractionSyncs, extractionBefore + 1);
}

TEST(CollectionListState, TheListenerLivesAsLongAsTheScreenAndANotificationClearsTheFailure)
{
    FakeListWorld world;
    // Being offline sets the failure at the start. The notification further down clears it without
    // a retry, and with no collections the body becomes Empty.
    world.connected = false;
    {
        CollectionListState state(world.ports());
        settle();
        EXPECT_EQ(state.body(), CollectionListState::NetworkError);
        EXPECT_EQ(world.listeners.count(CollectionListState::kListenerName), 1u);
        world.notify();
        EXPECT_EQ(state.body(), CollectionListState::Empty);
        EXPECT_TRUE(world.unreviewedChanged);
    }
    // The inner block has destroyed the state while the world lives on. Both the named listener
    // and the callback must be gone, or the world would call into a destroyed object at its next
    // change.
    EXPECT_TRUE(world.listeners.empty());
    EXPECT_FALSE(world.unreviewedChanged);
}

TEST(CollectionListState, TheAutopilotIconFollowsTheSettingsAndTheWatchEndsWithTheScreen)
{
    FakeListWorld world;
    world.collections = {makeCollection("c-1", "Leads"), makeCollection("c-2", "Orders")};
    world.autopilotOnFor = {QStringLiteral("c-2")};
    {
        CollectionListState state(world.ports());
        settle();
        EXPECT_FALSE(state.autopilotOn(QStringLiteral("c-1")));
        EXPECT_TRUE(state.autopilotOn(QStringLiteral("c-2")));
        ASSERT_TRUE(world.autopilotChanged);

        // The settings change: the cards are told to ask again, and the answer follows.
        int told = 0;
        QObject::connect(&state, &CollectionListState::autopilotChanged, [&] { ++told; });
        // Compared with greater-than below, so the test asks for a new version after a change but
        // not for a certain step.
        const int before = state.autopilotVersion();
        // The new set is in place before the callback runs, since whoever hears autopilotChanged
        // may ask autopilotOn() at once.
        world.autopilotOnFor = {QStringLiteral("c-1")};
        world.autopilotChanged();
        EXPECT_EQ(told, 1);
        EXPECT_GT(state.autopilotVersion(), before);
        EXPECT_TRUE(state.autopilotOn(QStringLiteral("c-1")));
        EXPECT_FALSE(state.autopilotOn(QStringLiteral("c-2")));

        // New collections from the service are asked again as well.
        world.notify();
        // The second signal comes from the collections' notification and not from the settings: a
        // list with new cards has to ask about each of them again.
        EXPECT_EQ(told, 2);
    }
    EXPECT_FALSE(world.autopilotChanged);
}

namespace {

//! A window of one card of \a state (the QML in \a cardQml, which sees the state as
//! `testList`), in \a engine with the theme given.
std::unique_ptr<QObject> cardWindow(QQmlEngine& engine, ScopedTheme& theme, CollectionListState& state, const char* cardQml)
{
    // Theme, import path and testList are all set before create(), because bindings are evaluated
    // while the object is built and would not find these names otherwise.
    theme.giveTo(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.rootContext()->setContextProperty(QStringLiteral("testList"), &state);
    QQmlComponent component(&engine);
    // The card's QML goes inside the Window, whose closing brace is added after it, so cardQml
    // must be balanced in itself. It may hold several objects, as the accessibility test does with
    // its texts.
    component.setData(QByteArray(R"(
import QtQuick
import Pellum.Features.Collection
Window {
    width: 480
    height: 200
    visible: true
)") + cardQml + "\n}\n",
                      QUrl(QStringLiteral("qrc:/list-card-test.qml")));
    std::unique_ptr<QObject> root(component.create());
    // A fatal assertion can't be used in a function that returns a value, so a failed load is
    // reported here and comes back as null. Callers assert on the result before they use the
    // window.
    EXPECT_TRUE(root) << component.errorString().toStdString();
    return root;
}

} // namespace

TEST(CollectionListState, TheCardShowsTheAutopilotIconOnlyWhileTheAutopilotWatchesItsCollection)
{
    ScopedTheme theme;
    FakeListWorld world;
    world.collections = {makeCollection("c-1", "Leads")};
    CollectionListState state(world.ports());
    settle();
    // Locals are destroyed in reverse order: the window goes first, then the engine, then the
    // state and world its bindings refer to. Moving these declarations about would leave bindings
    // pointing at destroyed objects.
    QQmlEngine engine;
    const std::unique_ptr<QObject> root =
        cardWindow(engine, theme, state, "CollectionListItem { width: 440; card: testList.cards[0]; list: testList }");
    ASSERT_TRUE(root);
    QQuickItem* content = qobject_cast<QQuickWindow*>(root.get())->contentItem();
    // The icon is found even while hidden, so the card switches its visibility and does not create
    // it on demand. The pointer therefore stays good for both changes below.
    QQuickItem* icon = findItem(content, QStringLiteral("collectionCardAutopilot"));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->isVisible());

    world.autopilotOnFor = {QStringLiteral("c-1")};
    world.autopilotChanged();
    // The visibility is polled while events are processed and not read once, so the check doesn't
    // depend on how soon the change reaches the item.
    EXPECT_TRUE(spinUntil([&] { return icon->isVisible(); })) << "the settings now watch the collection";
    world.autopilotOnFor.clear();
    world.autopilotChanged();
    EXPECT_TRUE(spinUntil([&] { return !icon->isVisible(); })) << "and no longer";
}

// A screen reader reads the card as it shows: name, autopilot, description, what waits for
// review and the records; the card and its unreviewed chip open what a click opens.
TEST(CollectionListState, TheCardReadsToAssistiveTechnologyAsItShows)
{
    ScopedTheme theme;
    FakeListWorld world;
    world.collections = {makeCollection("c-1", "Leads", "Everyone who asked for a quote")};
    world.count = [](QString) { return Future<int>::ready(12); };
    world.unreviewed = {{QStringLiteral("c-1"), 3}};
    world.autopilotOnFor = {QStringLiteral("c-1")};
    CollectionListState state(world.ports());
    settle();
    QQmlEngine engine;
    const std::unique_ptr<QObject> root = cardWindow(engine, theme, state, R"(
    // The texts of the card, as the program's table has them.
    QtObject {
        id: texts
        readonly property var table: ({
            "collections.autopilot.autopilot_on": "Autopilot is on",
            "collections.review.unreviewed_count": "{} to review",
            "collections.records_count": "{} records",
            "a11y.more_actions": "More actions"
        })
        function t(key, arg) { return (table[key] || key).replace("{}", arg) }
    }
    CollectionListItem { width: 440; card: testList.cards[0]; list: testList; host: texts })");
    ASSERT_TRUE(root);
    QQuickItem* content = qobject_cast<QQuickWindow*>(root.get())->contentItem();
    QQuickItem* card = findItem(content, QStringLiteral("collectionCard_c-1"));
    ASSERT_NE(card, nullptr);
    // The record count reaches the card asynchronously and is part of the accessible name, so
    // reading the name before it is 12 could give the wrong text.
    ASSERT_TRUE(spinUntil([&] { return card->property("records").toInt() == 12; }));

    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(card);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::ListItem);
    // The parts are joined by commas in this order. The autopilot part is there because "c-1" is
    // in autopilotOnFor.
    EXPECT_EQ(node->text(QAccessible::Name),
              QStringLiteral("Leads, Autopilot is on, Everyone who asked for a quote, 3 to review, 12 records"));
    EXPECT_TRUE(node->state().focusable);

    struct Part
    {
        const char* objectName;
        QString name;
    };
    // The button and the chip inside the card need nodes of their own, or a screen reader could
    // open the card but not reach the menu or the review.
    for (const Part& part : {Part{"collectionCardMore", QStringLiteral("More actions")},
                             Part{"unreviewedChip", QStringLiteral("3 to review")}}) {
        QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(findItem(content, QString::fromLatin1(part.objectName)));
        ASSERT_TRUE(inner) << part.objectName;
        EXPECT_EQ(inner->role(), QAccessible::Button) << part.objectName;
        EXPECT_EQ(inner->text(QAccessible::Name), part.name) << part.objectName;
    }

    // Cleared so that the two entries checked below come from the two presses alone.
    world.opened.clear();
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(world.opened.size(), 1u);
    // Pressed through the accessibility action and not with a mouse event, since assistive
    // technology takes this way; one press must open exactly one route.
    QAccessible::queryAccessibleInterface(findItem(content, QStringLiteral("unreviewedChip")))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(world.opened.size(), 2u);
    EXPECT_NE(world.opened[0], world.opened[1]) << "the chip opens the review, not the collection";
}

TEST(CollectionListState, AListMadeWithAHostSyncsThroughTheHostsSyncs)
{
    FakeListWorld world;
    world.collections = {makeCollection("c-1", "Leads")};
    collection::CollectionFeatureHost::Ports ports;
    ports.list = world.ports();
    // The list's own sync ports are not the ones a host-made list runs.
    ports.list.syncs = {};
    // If the list used this sync, failed() would turn true and "collections" would be missing from
    // ran, so a mix-up shows in two places.
    ports.list.syncs.collections = [] { return Future<bool>::failed(std::make_exception_ptr(StateError("not this one"))); };
    std::vector<QString> ran;
    ports.syncs.collections = [&] {
        ran.push_back(QStringLiteral("collections"));
        return Future<bool>::ready(true);
    };
    ports.syncs.contacts = [&] {
        ran.push_back(QStringLiteral("contacts"));
        return Future<bool>::ready(true);
    };
    ports.syncs.extractionInitialized = [] { return true; };
    ports.syncs.extraction = [&] {
        ran.push_back(QStringLiteral("extraction"));
        // Extraction answers false where the others answer true, and failed() must still be false
        // afterwards: only a failed future counts as a failure.
        return Future<bool>::ready(false);
    };
    ports.isConnected = [] { return true; };
    // The watcher drops its callback, so the connection stays as isConnected reports it for the
    // whole test.
    ports.watchConnectivity = [](QObject*, std::function<void()>) {};
    ports.text = [](QString key, QString) { return key; };
    // Declared before the list, which is given a pointer to it, so the list is destroyed first.
    collection::CollectionFeatureHost host(std::move(ports));

    CollectionListState state;
    state.setHost(&host);
    settle();
    // The start syncs the collections and the extraction data, and nothing failed.
    EXPECT_EQ(ran, (std::vector<QString>{"collections", "extraction"}));
    EXPECT_FALSE(state.failed());

    ran.clear();
    await(state.refresh());
    // A pull adds the contacts, which the start leaves out, and extraction still comes last.
    EXPECT_EQ(ran, (std::vector<QString>{"collections", "contacts", "extraction"}));
}

TEST(CollectionListState, MissingRequiredPortsFailAtConstruction)
{
    CollectionListPorts ports;
    // The braces matter: with parentheses this statement would declare a default-made list named
    // ports, and nothing would be checked. A list made without arguments is allowed, as the host
    // test shows, but one given ports must have the required ones.
    EXPECT_THROW(CollectionListState{ports}, ArgumentError);
}

} // namespace pellum::test::collection_feature
