// The collection screen's panel widths, and what its route opens, over a fake host.
#include "features/collection/layouts/CollectionScreenState.h"
#include "features/collection/layouts/PanelGeometry.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "tests/features/collection/ScopeFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace pellum::test {
namespace collection_screen_state_test {

using namespace pellum::collection;
namespace geometry = collection::PanelGeometry;

// One row of the width table: the available width, then the panel width expected for a single pane
// and for two panes side by side.
struct WidthCase
{
    double available;
    double single;
    double dual;
};

class PanelWidthTest : public ::testing::TestWithParam<WidthCase>
{
};

TEST_P(PanelWidthTest, DefaultAndDualWidthsFollowTheAvailableWidth)
{
    const WidthCase c = GetParam();
    EXPECT_DOUBLE_EQ(geometry::defaultWidth(c.available), c.single);
    EXPECT_DOUBLE_EQ(geometry::dualWidth(c.available), c.dual);
}

// The single widths fit 45 % of the available width, held between 420 and what is available: 900
// gives 405, raised to 420, and 2000 gives 900. The dual widths fit that share plus 380, at least
// 800 and again no more than is available: 1000 gives 450 + 380 = 830, while 700 stays 700.
INSTANTIATE_TEST_SUITE_P(Widths, PanelWidthTest,
                         ::testing::Values(WidthCase{400, 400, 400}, WidthCase{420, 420, 420},
                                           WidthCase{700, 420, 700}, WidthCase{800, 420, 800},
                                           WidthCase{900, 420, 800}, WidthCase{1000, 450, 830},
                                           WidthCase{2000, 900, 1280}));

TEST(PanelGeometryTest, CustomWidthsAreRaisedToTheMinimumAndNearlyAllOfTheWidthIsFull)
{
    // The same inputs are changed step by step, so each stage keeps what the earlier ones set,
    // until an assignment of {} resets them.
    geometry::Inputs in;
    in.available = 1000;
    in.panel = geometry::Panel::record;
    in.customWidth = 300;
    geometry::Layout out = geometry::layout(in);
    EXPECT_DOUBLE_EQ(out.width, 420);
    EXPECT_TRUE(out.resizable);
    in.chatsWanted = true;
    out = geometry::layout(in);
    EXPECT_TRUE(out.dual);
    EXPECT_DOUBLE_EQ(out.minimum, 800);
    EXPECT_DOUBLE_EQ(out.width, 800) << "in dual pane a custom width is raised to 800";
    // 950 of 1000 is 95 %, which counts as full: the layout answers 1000 rather than 950, and a
    // full panel can't be resized.
    in.customWidth = 950;
    out = geometry::layout(in);
    EXPECT_TRUE(out.full);
    EXPECT_FALSE(out.resizable);
    EXPECT_DOUBLE_EQ(out.width, 1000);

    // The window narrower than 420 gives the record the whole width.
    in = {};
    in.available = 380;
    in.panel = geometry::Panel::record;
    EXPECT_DOUBLE_EQ(geometry::layout(in).width, 380);

    in = {};
    in.available = 1000;
    in.panel = geometry::Panel::settings;
    // The request to expand is set on purpose: the settings have one fixed width of 380 and must
    // ignore it.
    in.expanded = true;
    out = geometry::layout(in);
    EXPECT_DOUBLE_EQ(out.width, 380);
    EXPECT_FALSE(out.full);
    EXPECT_FALSE(out.resizable);

    // The chats asked for on a narrow window replace the record view.
    in = {};
    // 700 lies below the 800 that two panes need, so the wish for chats can't give a dual pane
    // here.
    in.available = 700;
    in.panel = geometry::Panel::record;
    in.chatsWanted = true;
    in.chatsFlag = true;
    out = geometry::layout(in);
    EXPECT_FALSE(out.dual);
    EXPECT_TRUE(out.chatsInstead);
}

TEST(PanelGeometryTest, TheCoveredWidthIsThePanelsWithinTheAvailableWidth)
{
    // A panel of 1200 is cut to the 1000 available. With the first flag set, or with no panel,
    // nothing is covered although the width passed is 450. With the second flag set the whole 1000
    // is covered, whatever the panel's own width.
    EXPECT_DOUBLE_EQ(geometry::coveredWidth(false, geometry::Panel::record, false, 1200, 1000), 1000);
    EXPECT_DOUBLE_EQ(geometry::coveredWidth(true, geometry::Panel::record, false, 450, 1000), 0);
    EXPECT_DOUBLE_EQ(geometry::coveredWidth(false, geometry::Panel::none, false, 450, 1000), 0);
    EXPECT_DOUBLE_EQ(geometry::coveredWidth(false, geometry::Panel::record, true, 450, 1000), 1000);
}

//! A host of what the screen asks: the cached collections, records and changes by uid,
//! the locations it goes to and the warnings it shows. Lookups can be held.
class ScreenTest : public ::testing::Test
{
protected:
    // The ports capture the fixture itself, so a test can change a field such as online or
    // holdLookups after this has run and the next call through the host sees it. The host is made
    // here but no screen is: each test opens its own.
    void SetUp() override
    {
        collections.push_back(collection("c1"));
        CollectionFeatureHost::Ports ports;
        ports.scope.collections = [this] { return collections; };
        // The attempt is counted before it can fail, so failed starts count too. Only a successful
        // one sets started, which is what isStarted answers afterwards.
        ports.scope.start = [this] {
            ++starts;
            if (failStart)
                return Future<void>::failed(std::make_exception_ptr(std::runtime_error("offline")));
            started = true;
            return Future<void>::ready();
        };
        // The count goes up first, so a test can wait for syncs == 1 while the sync itself is
        // still held. Holding wins over failing when both flags are set.
        ports.syncs.collections = [this] {
            ++syncs;
            if (holdSyncs)
                return heldSync.future();
            if (failSync)
                return Future<bool>::failed(std::make_exception_ptr(std::runtime_error("no route")));
            for (Collection& c : arrivingCollections)
                collections.push_back(c);
            // Emptied after the copy, so that one sync delivers the collections and a second one
            // doesn't add them again.
            arrivingCollections.clear();
            return Future<bool>::ready(true);
        };
        ports.isConnected = [this] { return online; };
        // The callback is dropped, so changing online notifies nobody; the new value is seen the
        // next time isConnected is asked.
        ports.watchConnectivity = [](QObject*, std::function<void()>) {};
        // The text carries its key, which lets the tests tell from a warning which message was
        // chosen.
        ports.text = [](QString key, QString) { return "text of " + key; };
        CollectionScreenPorts& s = ports.screen;
        s.navigate = [this](QString location) { locations << location; };
        // Only the message is kept. The second text and the callback are dropped, so no test here
        // can run the action a warning offers.
        s.warn = [this](QString message, QString, std::function<void()>) { warnings << message; };
        s.isStarted = [this] { return started; };
        // While lookups are held, each one is stored with its uid in the order asked, and the test
        // completes it by index. That makes it possible to answer them out of order. The record is
        // looked up only when not held; a held lookup gets whatever the test passes.
        s.recordByUid = [this](QString uid) -> Future<std::optional<Record>> {
            if (holdLookups) {
                held.emplace_back(uid, Completer<std::optional<Record>>());
                return held.back().second.future();
            }
            return Future<std::optional<Record>>::ready(find(uid));
        };
        // A uid that belongs to no change is an empty answer, not a failure.
        s.recordOfChange = [this](QString uid) {
            const auto it = changes.find(uid);
            return Future<std::optional<QString>>::ready(it == changes.end() ? std::nullopt
                                                                             : std::optional<QString>(it->second));
        };
        // A pulled record moves from the arriving ones to the cached ones, so a later recordByUid
        // finds it. It is inserted before the erase because erasing ends the iterator. A uid with
        // nothing arriving still succeeds and is still logged in pulled.
        s.pullRecord = [this](QString uid) {
            pulled << uid;
            if (const auto it = arrivingRecords.find(uid); it != arrivingRecords.end()) {
                records.insert(*it);
                arrivingRecords.erase(it);
            }
            return Future<void>::ready();
        };
        s.opensWithChats = [](const Record& r) { return !r.chats().empty() && !r.data().reviewed; };
        s.collectionOpened = [this](QString uid) { opened << uid; };
        host = std::make_unique<CollectionFeatureHost>(std::move(ports));
        records.emplace("r1", record("r1", "c1"));
        records.emplace("r2", record("r2", "c1"));
        // This record can be found by its uid but belongs to c2, while the tests open c1. It
        // covers the case of a record that exists in the wrong collection.
        records.emplace("other", record("other", "c2"));
    }

    static Collection collection(const QString& uid)
    {
        Collection::Make make;
        make.uid = uid;
        make.name = "Collection " + uid;
        make.organisation = QStringLiteral("org-1");
        return Collection::make(std::move(make));
    }
    // withChats does two things, adding one chat and marking the record as not reviewed, because
    // opensWithChats above asks for both. Without it, reviewed keeps the default of Make.
    static Record record(const QString& uid, const QString& collection, bool withChats = false)
    {
        Record::Make make;
        make.uid = uid;
        make.collection = collection;
        make.organisationId = QStringLiteral("org-1");
        if (withChats) {
            make.reviewed = false;
            make.chats.push_back(RecordChat{});
        }
        return Record::make(std::move(make));
    }
    std::optional<Record> find(const QString& uid) const
    {
        const auto it = records.find(uid);
        return it == records.end() ? std::nullopt : std::optional<Record>(it->second);
    }

    // The route is set last, since it starts the opening, which needs the host and the width. The
    // screen comes back before the opening need have finished, so the tests wait with eventually
    // for what they expect.
    std::unique_ptr<CollectionScreenState> open(const QString& recordId = {}, bool settings = false, double width = 1000)
    {
        auto screen = std::make_unique<CollectionScreenState>();
        screen->setHost(host.get());
        screen->setAvailableWidth(width);
        screen->setRoute(QStringLiteral("c1"), recordId, false, settings);
        return screen;
    }

    std::vector<Collection> collections;
    std::vector<Collection> arrivingCollections;
    std::map<QString, Record> records;
    std::map<QString, Record> arrivingRecords;
    std::map<QString, QString> changes;
    bool online = true;
    bool started = true;
    bool failStart = false;
    bool failSync = false;
    bool holdLookups = false;
    bool holdSyncs = false;
    // Every sync asked for while holdSyncs is set gets the future of this one completer.
    Completer<bool> heldSync;
    std::vector<std::pair<QString, Completer<std::optional<Record>>>> held;
    int starts = 0;
    int syncs = 0;
    QStringList locations;
    QStringList warnings;
    QStringList pulled;
    QStringList opened;
    // Declared last and so destroyed first, while the containers its ports refer to still exist.
    // The screens hold a plain pointer to it; being locals of the test bodies, they are gone
    // before the fixture is.
    std::unique_ptr<CollectionFeatureHost> host;
};

TEST_F(ScreenTest, ARouteRecordOpensBesideTheTableAtTheDefaultWidth)
{
    auto screen = open(QStringLiteral("r1"));
    ASSERT_TRUE(eventually([&] { return screen->panel() == CollectionScreenState::Panel::Record; }));
    EXPECT_EQ(screen->recordUid(), "r1");
    EXPECT_TRUE(screen->collectionKnown());
    EXPECT_EQ(opened, QStringList{"c1"});
    EXPECT_EQ(syncs, 1) << "an opened collection syncs once";
    EXPECT_DOUBLE_EQ(screen->panelWidth(), 450);
    EXPECT_DOUBLE_EQ(screen->coveredWidth(), 450);
    EXPECT_TRUE(screen->resizable());
    EXPECT_TRUE(locations.isEmpty()) << "the location already names the record";
    // A panel nobody has dragged keeps following the window: 45 % of 1000 was 450 and 45 % of 2000
    // is 900.
    screen->setAvailableWidth(2000);
    EXPECT_DOUBLE_EQ(screen->panelWidth(), 900);
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(ScreenTest, AnAiChangeUidOpensItsRecordAndTheLocationNamesTheRecord)
{
    // No record has the uid change-1; only this entry links it to r2. The location must then be
    // rewritten, as it would otherwise go on naming the change instead of the record shown.
    changes.emplace("change-1", "r2");
    auto screen = open(QStringLiteral("change-1"));
    ASSERT_TRUE(eventually([&] { return screen->recordUid() == "r2"; }));
    EXPECT_EQ(locations, QStringList{"/home/collections/c1?recordId=r2"});
}

TEST_F(ScreenTest, ARecordOfAnotherCollectionIsUnavailableAndTheLocationDropsIt)
{
    auto screen = open(QStringLiteral("other"));
    ASSERT_TRUE(eventually([&] { return !warnings.isEmpty(); }));
    EXPECT_EQ(warnings, QStringList{"text of collections.unavailable_message"});
    EXPECT_EQ(locations, QStringList{"/home/collections/c1"});
    EXPECT_EQ(screen->panel(), CollectionScreenState::Panel::None);
}

TEST_F(ScreenTest, EmbeddedAMissingRecordClosesThePanelSilently)
{
    auto screen = std::make_unique<CollectionScreenState>();
    screen->setHost(host.get());
    // Embedding is set before the route, so the opening already runs under it. It suppresses both
    // the warning and the navigation, which leaves openRequests as the sign that the opening has
    // come to its end.
    screen->setEmbedded(true);
    screen->setAvailableWidth(1000);
    screen->setRoute(QStringLiteral("c1"), QStringLiteral("other"), false, false);
    EXPECT_TRUE(eventually([&] { return screen->openRequests() == 2; })) << "the opening, then the close";
    EXPECT_EQ(screen->panel(), CollectionScreenState::Panel::None);
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_TRUE(locations.isEmpty());
}

TEST_F(ScreenTest, OfTwoQuickRouteChangesOnlyTheSecondOpens)
{
    // The first route names no record, and its check and sync are waited for, so that the lookups
    // held afterwards are just those of the two route changes.
    auto screen = open();
    ASSERT_TRUE(eventually([&] { return screen->collectionKnown() && syncs == 1; }));
    holdLookups = true;
    screen->setRoute(QStringLiteral("c1"), QStringLiteral("r1"), false, false);
    screen->setRoute(QStringLiteral("c1"), QStringLiteral("r2"), false, false);
    ASSERT_EQ(held.size(), 2u);
    // The answers come in reverse order: the newer lookup first, then the older one. The late
    // answer for r1 must be discarded, or it would replace r2, which the current route names.
    held[1].second.complete(find("r2"));
    held[0].second.complete(find("r1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->recordUid(), "r2");

    // A close cancels an opening under way.
    screen->setRoute(QStringLiteral("c1"), QStringLiteral("r1"), false, false);
    ASSERT_EQ(held.size(), 3u);
    screen->closePanel(false);
    // The lookup is answered only after the close. If the close did not cancel it, r1 would reopen
    // the panel.
    held[2].second.complete(find("r1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->panel(), CollectionScreenState::Panel::None);
}

TEST_F(ScreenTest, ALinkToACollectionOrRecordNotYetHereSyncsOnceBeforeItIsUnavailable)
{
    // The collection arrives with the one sync.
    collections.clear();
    arrivingCollections.push_back(collection("c1"));
    arrivingRecords.emplace("fresh", record("fresh", "c1"));
    auto screen = open(QStringLiteral("fresh"));
    ASSERT_TRUE(eventually([&] { return screen->recordUid() == "fresh"; }));
    EXPECT_EQ(pulled, QStringList{"fresh"}) << "the record is read from the backend once";
    EXPECT_TRUE(warnings.isEmpty());

    // Nothing arrives: one sync, then the collection is unavailable.
    collections.clear();
    // The counters belong to the fixture and still hold what the first screen did, so they are
    // reset before the next screen is opened.
    syncs = 0;
    locations.clear();
    auto missing = open();
    ASSERT_TRUE(eventually([&] { return !warnings.isEmpty(); }));
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(warnings, QStringList{"text of collections.unavailable_message"});
    EXPECT_EQ(locations, QStringList{"/home/collections"});

    // Offline nothing is synced before saying so.
    online = false;
    syncs = 0;
    warnings.clear();
    auto offline = open();
    ASSERT_TRUE(eventually([&] { return !warnings.isEmpty(); }));
    EXPECT_EQ(syncs, 0);
}

TEST_F(ScreenTest, ACollectionTheScopeFindsWhileTheOpeningSyncWaitsIsShown)
{
    collections.clear();
    holdSyncs = true;
    auto screen = open();
    ASSERT_TRUE(eventually([&] { return syncs == 1; }));
    EXPECT_FALSE(screen->collectionKnown());
    CollectionScopePorts scopePorts = host->scopePorts();
    // The three lookups the scope makes for records are answered at once with nothing, as this
    // test is only about how the scope and the screen agree on the collection.
    scopePorts.countEntities = [](EntityQuery) { return Future<int>::ready(0); };
    scopePorts.getEntities = [](EntityQuery) { return Future<std::vector<Record>>::ready({}); };
    scopePorts.reviewStatesOf = [](QStringList) { return Future<QHash<QString, RecordReviewState>>::ready({}); };
    CollectionScopeState scope(scopePorts);
    screen->setScope(&scope);
    QSignalSpy known(screen.get(), &CollectionScreenState::collectionKnownChanged);
    // Another sync brings the collection and the scope resolves it.
    collections.push_back(collection("c1"));
    // The collection has to be in the list before the signal goes out: the screen reacts during
    // the emit, which is why the next line can count the change without waiting.
    emit scope.collectionChanged();
    EXPECT_EQ(known.count(), 1);
    EXPECT_TRUE(screen->collectionKnown());
    // The scope is declared after the screen and is therefore destroyed before it, so the screen
    // has to let go of it while it is still alive.
    screen->setScope(nullptr);
    // The sync of the opening ends only now. The opening began without a collection, but one has
    // turned up in the meantime, so it must not end in the unavailable warning.
    heldSync.complete(false);
    settle();
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(ScreenTest, AFailedSyncOfAnOpenedCollectionOffersARetry)
{
    // Here c1 is cached already. The failure therefore gives the refresh message and leaves the
    // location alone, unlike a missing collection, which is reported as unavailable and left.
    failSync = true;
    auto screen = open();
    ASSERT_TRUE(eventually([&] { return !warnings.isEmpty(); }));
    EXPECT_EQ(warnings, QStringList{"text of collections.refresh_failed"});
    EXPECT_TRUE(screen->collectionKnown()) << "what is on the device stays shown";
    EXPECT_TRUE(locations.isEmpty());
}

TEST_F(ScreenTest, AFailedStartShowsTheErrorUntilARetrySucceeds)
{
    started = false;
    failStart = true;
    auto screen = open();
    ASSERT_TRUE(eventually([&] { return screen->loadFailed(); }));
    EXPECT_FALSE(screen->collectionKnown() && screen->panel() != CollectionScreenState::Panel::None);
    EXPECT_TRUE(warnings.isEmpty()) << "no message bar for a failed start";
    failStart = false;
    // The retry goes through the start again, making two starts in all, one failed and one
    // successful. The sync count is waited for as well, to see that the opening goes on to its
    // sync after the start.
    screen->retry();
    ASSERT_TRUE(eventually([&] { return !screen->loadFailed() && syncs == 1; }));
    EXPECT_EQ(starts, 2);
}

TEST_F(ScreenTest, TheSettingsQueryOpensTheSettingsAfterTheTurnAndLeavesTheLocation)
{
    auto screen = open({}, true);
    // Checked before the event loop has run again. The settings open a turn later, and the query
    // is then taken out of the location.
    EXPECT_EQ(screen->panel(), CollectionScreenState::Panel::None) << "not during the opening itself";
    ASSERT_TRUE(eventually([&] { return screen->panel() == CollectionScreenState::Panel::Settings; }));
    EXPECT_EQ(screen->settingsStep(), "settings");
    EXPECT_DOUBLE_EQ(screen->panelWidth(), 380);
    EXPECT_FALSE(screen->resizable());
    EXPECT_EQ(locations, QStringList{"/home/collections/c1"});
}

TEST_F(ScreenTest, TheLocationFollowsTheOpenRecord)
{
    auto screen = open(QStringLiteral("r1"));
    ASSERT_TRUE(eventually([&] { return screen->recordUid() == "r1"; }));
    // A location without the record while it stays open gets it back.
    screen->setRoute(QStringLiteral("c1"), {}, false, false);
    ASSERT_TRUE(eventually([&] { return !locations.isEmpty(); }));
    EXPECT_EQ(locations, QStringList{"/home/collections/c1?recordId=r1"});
    // The tests play the router here: the screen only asks for a location, and the route changes
    // when it is set by hand.
    screen->setRoute(QStringLiteral("c1"), QStringLiteral("r1"), false, false);
    EXPECT_EQ(screen->recordUid(), "r1");
    // Closing drops it.
    locations.clear();
    screen->closePanel(true);
    EXPECT_EQ(locations, QStringList{"/home/collections/c1"});
    // This is the router's answer to the close. With no record open any more it must not cause
    // another navigation, hence the count of one below.
    screen->setRoute(QStringLiteral("c1"), {}, false, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(locations.size(), 1);
    // Another collection closes the panel and checks again.
    screen->setRoute(QStringLiteral("c1"), QStringLiteral("r2"), false, false);
    ASSERT_TRUE(eventually([&] { return screen->recordUid() == "r2"; }));
    collections.push_back(collection("c2"));
    // The panel has to be closed as soon as setRoute returns, because r2 belongs to the old
    // collection; only the opening of c2 is waited for.
    screen->setRoute(QStringLiteral("c2"), {}, false, false);
    EXPECT_EQ(screen->panel(), CollectionScreenState::Panel::None);
    EXPECT_TRUE(eventually([&] { return opened.contains("c2"); }));
}

TEST_F(ScreenTest, ChatsSideBySideFromEightHundredElseInPlaceOfTheRecord)
{
    records.insert_or_assign("draft", record("draft", "c1", true));
    auto screen = open(QStringLiteral("draft"), false, 700);
    ASSERT_TRUE(eventually([&] { return screen->recordUid() == "draft"; }));
    EXPECT_TRUE(screen->chatsWanted()) << "a draft with chats opens with them";
    EXPECT_FALSE(screen->dualPane());
    EXPECT_FALSE(screen->chatsInstead()) << "until they are asked for, the record view shows";
    // Wanting chats and asking for them are kept apart: at 700 there is no room for both views,
    // and the chats take over only after this call.
    screen->openRecordChats();
    EXPECT_TRUE(screen->chatsInstead());
    EXPECT_EQ(screen->toggleDuration(), CollectionScreenState::kToggleMs);
    screen->setAvailableWidth(1000);
    EXPECT_TRUE(screen->dualPane()) << "widening turns it into the dual pane without any action";
    EXPECT_FALSE(screen->chatsInstead());
    EXPECT_DOUBLE_EQ(screen->panelWidth(), 830);
    EXPECT_DOUBLE_EQ(screen->minimumWidth(), 800);
    screen->toggleRecordChats();
    EXPECT_FALSE(screen->dualPane());
    EXPECT_DOUBLE_EQ(screen->panelWidth(), 450);
    // The duration is set for the change made by an action and falls back to 0 by itself, so later
    // width changes, such as those of the window, are not animated with it.
    EXPECT_TRUE(eventually([&] { return screen->toggleDuration() == 0; }));
}

TEST_F(ScreenTest, FullWidthByToggleOrDragAndSettingsTurnItOff)
{
    auto screen = open(QStringLiteral("r1"));
    ASSERT_TRUE(eventually([&] { return screen->recordUid() == "r1"; }));
    screen->toggleExpand();
    EXPECT_TRUE(screen->fullWidth());
    EXPECT_DOUBLE_EQ(screen->panelWidth(), 1000);
    EXPECT_DOUBLE_EQ(screen->coveredWidth(), 1000);
    screen->toggleExpand();
    EXPECT_FALSE(screen->fullWidth());
    EXPECT_DOUBLE_EQ(screen->panelWidth(), 450);

    screen->beginDrag();
    EXPECT_TRUE(screen->dragging());
    // A negative distance widens the panel: 450 becomes 550. Moving back by 400 would leave 150
    // and is raised to 420. The next step starts from that 420, so 600 more passes 950 and gives
    // full width; counted from 150 it would reach only 750.
    screen->dragBy(-100);
    EXPECT_DOUBLE_EQ(screen->panelWidth(), 550);
    screen->dragBy(400);
    EXPECT_DOUBLE_EQ(screen->panelWidth(), 420) << "never below 420";
    screen->dragBy(-600);
    EXPECT_TRUE(screen->fullWidth()) << "95 % of the width is full width";
    EXPECT_DOUBLE_EQ(screen->sharedWidth()->value(), 1000) << "the side panel draws the screen's width";
    screen->dragTo(600.0);
    EXPECT_FALSE(screen->fullWidth()) << "the side panel's own drag reports a width";
    EXPECT_DOUBLE_EQ(screen->sharedWidth()->value(), 600);
    screen->dragTo(QVariant());
    EXPECT_TRUE(screen->fullWidth()) << "and no width at full width";
    screen->endDrag();
    EXPECT_FALSE(screen->dragging());

    screen->openSettings();
    EXPECT_FALSE(screen->fullWidth());
    EXPECT_DOUBLE_EQ(screen->panelWidth(), 380);
}

TEST_F(ScreenTest, TheNarrowShellPushesTheOpenPanelAndTheWideOneTakesItBack)
{
    auto screen = open(QStringLiteral("r1"));
    ASSERT_TRUE(eventually([&] { return screen->recordUid() == "r1"; }));
    // The spy is made after the record has opened, so it counts just the two switches of the
    // shell.
    QSignalSpy pages(screen.get(), &CollectionScreenState::pagesChanged);
    screen->setMobileShell(true);
    EXPECT_TRUE(screen->recordPageShown());
    // On the narrow shell the record is a page of its own and no longer lies beside the table, so
    // it covers none of it.
    EXPECT_DOUBLE_EQ(screen->coveredWidth(), 0);
    screen->setMobileShell(false);
    EXPECT_FALSE(screen->recordPageShown());
    EXPECT_EQ(screen->recordUid(), "r1") << "the record stays open across the switch";
    EXPECT_EQ(pages.count(), 2);
    screen->openSettings();
    screen->setMobileShell(true);
    EXPECT_TRUE(screen->settingsSheetShown());
    EXPECT_EQ(screen->panel(), CollectionScreenState::Panel::Settings);
}

TEST_F(ScreenTest, OnTheNarrowShellADraftWithChatsShowsTheRecordUnderTheSheetOfItsChats)
{
    records.insert_or_assign("draft", record("draft", "c1", true));
    struct Case
    {
        const char* name;
        const char* record;
        bool mobile;
        bool askChats;
        bool sheet;
    };
    const Case cases[] = {
        {"a draft with chats on the narrow shell", "draft", true, false, true},
        {"its chats asked for show instead", "draft", true, true, false},
        {"the wide shell shows the panel", "draft", false, false, false},
        {"a record without chats", "r1", true, false, false},
    };
    for (const Case& c : cases) {
        // 480 is below the 800 for two panes in every row, so the sheet depends only on the
        // record, the shell and whether the chats were asked for.
        auto screen = open(QString::fromLatin1(c.record), false, 480);
        ASSERT_TRUE(eventually([&] { return screen->recordUid() == QLatin1String(c.record); })) << c.name;
        QSignalSpy geometry(screen.get(), &CollectionScreenState::geometryChanged);
        screen->setMobileShell(c.mobile);
        if (c.askChats)
            screen->openRecordChats();
        EXPECT_EQ(screen->chatsSheetShown(), c.sheet) << c.name;
        // Read a second time by property name, the way QML reaches it.
        EXPECT_EQ(screen->property("chatsSheetShown").toBool(), c.sheet) << c.name;
        if (c.mobile) {
            EXPECT_GE(geometry.count(), 1) << c.name;
        }
    }
}

TEST_F(ScreenTest, NothingRunsOnceTheScreenHasEnded)
{
    holdLookups = true;
    auto screen = open(QStringLiteral("r1"));
    ASSERT_TRUE(eventually([&] { return held.size() == 1; }));
    screen->end();
    // The lookup was under way when the screen ended, so its answer arrives late and must open
    // nothing.
    held[0].second.complete(find("r1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->panel(), CollectionScreenState::Panel::None);
    screen->setRoute(QStringLiteral("c1"), QStringLiteral("r2"), false, false);
    // A route set after the end doesn't even start a lookup: the count stays at the one from
    // before.
    EXPECT_EQ(held.size(), 1u);
    EXPECT_TRUE(locations.isEmpty());
}

} // namespace collection_screen_state_test
} // namespace pellum::test
