// The chat list controller over a scripted store: the start, hydration of the window with
// its margins, the throttle and the debounce on the fake clock, eviction, reloads and
// disposal, with the list model checked by QAbstractItemModelTester throughout.
#include "features/chat/chat_list/ChatListController.h"

#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "core/ui/QmlProgramObjects.h"
#include "tests/features/chat/ChatListFakes.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pellum::chat {
namespace {

using test::FakeChatStore;
using test::roomId;
using pellum::test::await;
using pellum::test::settle;

struct ControllerRig
{
    explicit ControllerRig(int rooms) : store(rooms)
    {
        controller = std::make_unique<ChatListController>(store.ports());
        tester = std::make_unique<QAbstractItemModelTester>(controller.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void start() { await(controller->initialize()); }
    //! The rows whose rooms are in the cache.
    std::vector<int> cachedRows() const
    {
        std::vector<int> rows;
        for (int row = 0; row < controller->length(); ++row) {
            if (controller->cache().containsKey(*controller->idAt(row)))
                rows.push_back(row);
        }
        return rows;
    }

    FakeChatStore store;
    std::unique_ptr<ChatListController> controller;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

std::vector<int> range(int from, int to)
{
    std::vector<int> out;
    for (int n = from; n < to; ++n)
        out.push_back(n);
    return out;
}

TEST(ChatListWindowTest, MarginsFollowViewportAndSpeed)
{
    struct Case
    {
        double viewport;
        double velocity;
        HydrationMargins margins;
    };
    const Case cases[] = {
        {0, 0, {10, 10}},     {780, 0, {25, 25}},   {1170, 0, {30, 30}},  {780, 200, {10, 50}},
        {780, -3, {26, 10}},  {780, 1, {25, 25}},   {780, -1, {25, 25}},  {1170, 20, {12, 34}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hydrationMargins(c.viewport, c.velocity), c.margins) << c.viewport << " " << c.velocity;
}

TEST(ChatListWindowTest, VisibleRowsRoundOutward)
{
    EXPECT_EQ(visibleRows(0, 780), (RowWindow{0, 10}));
    EXPECT_EQ(visibleRows(77, 780), (RowWindow{0, 11}));
    EXPECT_EQ(visibleRows(78, 700), (RowWindow{1, 10}));
    EXPECT_EQ(visibleRows(78, 703), (RowWindow{1, 11}));
}

TEST(ChatListWindowTest, SamplesFurtherThan499MsApartResetTheSpeed)
{
    ScrollVelocity v;
    v.sample(0, 1000);
    v.sample(10, 1100);
    EXPECT_DOUBLE_EQ(v.rowsPerSecond(), 40.0); // 0.4 x 100 rows/s
    v.sample(20, 1599);
    EXPECT_NE(v.rowsPerSecond(), 0.0) << "499 ms keeps the speed";
    v.sample(30, 2099);
    EXPECT_EQ(v.rowsPerSecond(), 0.0) << "500 ms resets it";
    v.sample(40, 2100);
    EXPECT_NE(v.rowsPerSecond(), 0.0);
    v.sample(50, 2100);
    EXPECT_EQ(v.rowsPerSecond(), 0.0) << "no time between samples";
}

TEST(ChatListControllerTest, StartReadsTheIdsAndHydratesTheFirstRows)
{
    ControllerRig rig(100);
    QSignalSpy changed(rig.controller.get(), &ChatListController::changed);
    rig.start();
    EXPECT_TRUE(rig.controller->isInitialized());
    EXPECT_EQ(rig.controller->length(), 100);
    ASSERT_EQ(rig.store.roomReads.size(), 1u);
    // The first 20 rows plus the overscan of a list that has not told its height.
    EXPECT_EQ(rig.cachedRows(), range(0, 30));
    EXPECT_GE(changed.count(), 1);
    EXPECT_NE(rig.controller->roomAt(0), nullptr);
    EXPECT_EQ(rig.controller->roomAt(30), nullptr);
    EXPECT_FALSE(rig.controller->idAt(100).has_value());
    EXPECT_FALSE(rig.controller->idAt(-1).has_value());
    EXPECT_EQ(rig.controller->data(rig.controller->index(0), ChatListController::TitleRole).toString(),
              QStringLiteral("Room 0"));
    EXPECT_FALSE(rig.controller->data(rig.controller->index(40), ChatListController::LoadedRole).toBool());
}

TEST(ChatListControllerTest, AnEmptyListFetchesNothing)
{
    ControllerRig rig(0);
    rig.start();
    EXPECT_EQ(rig.controller->length(), 0);
    EXPECT_TRUE(rig.store.roomReads.empty());
    EXPECT_EQ(rig.controller->lastWindow(), (RowWindow{0, 0}));
}

TEST(ChatListControllerTest, AFailedStartShowsTheErrorAndALaterStartRetries)
{
    ControllerRig rig(5);
    rig.store.failStart = true;
    EXPECT_THROW(await(rig.controller->initialize()), std::exception);
    settle();
    EXPECT_TRUE(rig.controller->hasError());
    EXPECT_FALSE(rig.controller->isInitialized());
    rig.store.failStart = false;
    rig.start();
    EXPECT_FALSE(rig.controller->hasError());
    EXPECT_EQ(rig.controller->length(), 5);
}

TEST(ChatListControllerTest, AFailedBackgroundStartIsStored)
{
    ControllerRig rig(5);
    rig.store.failBackground = true;
    rig.start();
    settle();
    EXPECT_TRUE(rig.controller->isInitialized());
    EXPECT_TRUE(rig.controller->hasError());
}

TEST(ChatListControllerTest, WindowChangesAreThrottledWithATrailingCall)
{
    async::FakeClock clock;
    ControllerRig rig(1000);
    rig.start();
    rig.store.roomReads.clear();
    rig.controller->onWindowChanged(100, 110);
    clock.advance(std::chrono::milliseconds(10));
    rig.controller->onWindowChanged(300, 310);
    clock.advance(std::chrono::milliseconds(10));
    rig.controller->onWindowChanged(600, 610);
    settle();
    EXPECT_EQ(rig.store.roomReads.size(), 1u) << "only the first change is applied at once";
    EXPECT_EQ(rig.controller->lastWindow(), (RowWindow{100, 110}));
    clock.advance(std::chrono::milliseconds(130));
    settle();
    EXPECT_EQ(rig.store.roomReads.size(), 2u) << "the last one when the throttle ends";
    EXPECT_EQ(rig.controller->lastWindow(), (RowWindow{600, 610}));
    EXPECT_TRUE(rig.controller->cache().containsKey(roomId(605)));
    EXPECT_FALSE(rig.controller->cache().containsKey(roomId(305)));
}

TEST(ChatListControllerTest, MarginsGrowInTheDirectionOfScrolling)
{
    async::FakeClock clock;
    ControllerRig rig(1000);
    rig.start();
    await(rig.controller->updateViewportHeight(780));
    // Two samples 100 ms apart, 50 rows down: 200 rows per second after the smoothing.
    rig.controller->onWindowChanged(400, 410);
    clock.advance(std::chrono::milliseconds(200));
    rig.controller->onWindowChanged(450, 460);
    clock.advance(std::chrono::milliseconds(160));
    rig.store.roomReads.clear();
    rig.controller->onWindowChanged(500, 510);
    settle();
    const double v = rig.controller->velocity();
    ASSERT_GT(v, 1.0);
    const HydrationMargins m = hydrationMargins(780, v);
    EXPECT_LT(m.before, m.after);
    ASSERT_EQ(rig.store.roomReads.size(), 1u);
    EXPECT_TRUE(rig.store.roomReads[0].contains(roomId(510 + m.after - 1)));
    EXPECT_FALSE(rig.controller->cache().containsKey(roomId(510 + m.after)));
}

TEST(ChatListControllerTest, RoomUpdatesAreMergedOver80Ms)
{
    async::FakeClock clock;
    ControllerRig rig(50);
    rig.start();
    rig.store.roomReads.clear();
    const int visibleBefore = rig.store.visibleReads;
    for (int n = 0; n < 10; ++n) {
        rig.store.roomsUpdated({roomId(n), roomId(40 + n)});
        clock.advance(std::chrono::milliseconds(79));
    }
    EXPECT_EQ(rig.store.visibleReads, visibleBefore) << "no reload while updates keep coming";
    clock.advance(std::chrono::milliseconds(1));
    settle();
    EXPECT_EQ(rig.store.visibleReads, visibleBefore + 1);
    ASSERT_EQ(rig.store.roomReads.size(), 1u);
    // The union of the ids, of which only the cached ones are read again.
    EXPECT_EQ(rig.store.roomReads[0], QSet<QString>({roomId(0), roomId(1), roomId(2), roomId(3), roomId(4), roomId(5),
                                                     roomId(6), roomId(7), roomId(8), roomId(9)}));
}

TEST(ChatListControllerTest, AChangedRoomRedrawsOnlyItsRow)
{
    async::FakeClock clock;
    ControllerRig rig(50);
    rig.start();
    rig.store.rooms.insert_or_assign(roomId(3), test::makeRoom(3, 7));
    QSignalSpy rows(rig.controller.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(rig.controller.get(), &QAbstractItemModel::modelReset);
    rig.store.roomsUpdated({roomId(3), roomId(4)});
    clock.advance(std::chrono::milliseconds(80));
    settle();
    ASSERT_EQ(rows.count(), 1) << "room 4 came back unchanged";
    EXPECT_EQ(rows[0][0].value<QModelIndex>().row(), 3);
    EXPECT_EQ(rows[0][1].value<QModelIndex>().row(), 3);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(rig.controller->data(rig.controller->index(3), ChatListController::UnreadTextRole).toString(),
              QStringLiteral("7"));
}

TEST(ChatListControllerTest, AMovedRoomMovesItsRowAndALeavingRoomIsDroppedAtTheReload)
{
    async::FakeClock clock;
    ControllerRig rig(50);
    rig.start();
    QSignalSpy moves(rig.controller.get(), &QAbstractItemModel::rowsMoved);
    QSignalSpy resets(rig.controller.get(), &QAbstractItemModel::modelReset);
    auto& v = rig.store.visible;
    std::rotate(v.begin(), v.begin() + 5, v.begin() + 6); // room 5 to the top
    v.erase(std::find(v.begin(), v.end(), roomId(8)));
    v.push_back(QStringLiteral("!new:pellum.test"));
    rig.store.rooms.emplace(QStringLiteral("!new:pellum.test"), ChatRoom(QStringLiteral("!new:pellum.test")));
    rig.store.roomsUpdated({roomId(5)});
    clock.advance(std::chrono::milliseconds(80));
    settle();
    EXPECT_EQ(rig.controller->roomIds(), rig.store.visible);
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_FALSE(rig.controller->cache().containsKey(roomId(8)));
    EXPECT_EQ(*rig.controller->idAt(0), roomId(5));
    EXPECT_TRUE(rig.controller->data(rig.controller->index(0), ChatListController::LoadedRole).toBool());
}

TEST(ChatListControllerTest, ARoomOutOfTheListStaysCachedUntilTheListChanges)
{
    async::FakeClock clock;
    ControllerRig rig(10);
    rig.start();
    // Hidden from the list but the list read is not redone yet.
    rig.store.visible.erase(rig.store.visible.begin() + 2);
    EXPECT_TRUE(rig.controller->cache().containsKey(roomId(2)));
    rig.store.roomsUpdated({roomId(2)});
    clock.advance(std::chrono::milliseconds(80));
    settle();
    EXPECT_FALSE(rig.controller->cache().containsKey(roomId(2)));
    EXPECT_EQ(rig.controller->length(), 9);
}

TEST(ChatListControllerTest, AFailedReloadKeepsTheList)
{
    async::FakeClock clock;
    ControllerRig rig(10);
    rig.start();
    rig.store.failVisibleReads = true;
    rig.store.visible.clear();
    rig.store.roomsUpdated({roomId(1)});
    clock.advance(std::chrono::milliseconds(80));
    settle();
    EXPECT_EQ(rig.controller->length(), 10);
    EXPECT_TRUE(rig.controller->cache().containsKey(roomId(1)));
}

TEST(ChatListControllerTest, TheCacheKeepsAtMost300RoomsButNeverEvictsTheWindow)
{
    async::FakeClock clock;
    ControllerRig rig(3000);
    rig.start();
    await(rig.controller->updateViewportHeight(780));
    for (int start = 100; start < 2000; start += 100) {
        rig.controller->onWindowChanged(start, start + 10);
        clock.advance(std::chrono::milliseconds(600));
        settle();
        EXPECT_LE(rig.controller->cache().size(), 300u);
        for (int row = start - 25; row < start + 35; ++row)
            ASSERT_TRUE(rig.controller->cache().containsKey(roomId(row))) << row;
    }
    // A window wider than the cache keeps every room of it.
    await(rig.controller->updateViewportHeight(78 * 400));
    EXPECT_GT(rig.controller->cache().size(), 300u);
    const RowWindow w = *rig.controller->lastWindow();
    const HydrationMargins m = hydrationMargins(78 * 400, 0);
    for (int row = std::max(0, w.start - m.before); row < std::min(3000, w.end + m.after); ++row)
        ASSERT_TRUE(rig.controller->cache().containsKey(roomId(row))) << row;
}

TEST(ChatListControllerTest, SmallHeightChangesHydrateNothing)
{
    ControllerRig rig(100);
    rig.start();
    await(rig.controller->updateViewportHeight(780));
    EXPECT_EQ(rig.controller->lastHydratedHeight(), 780);
    await(rig.controller->updateViewportHeight(858));
    EXPECT_EQ(rig.controller->lastHydratedHeight(), 780) << "78 is within the threshold";
    EXPECT_EQ(rig.controller->viewportHeight(), 858);
    await(rig.controller->updateViewportHeight(859));
    EXPECT_EQ(rig.controller->lastHydratedHeight(), 859) << "79 is not";
}

TEST(ChatListControllerTest, AFailedHydrationAsksForTheSameRoomsAgain)
{
    async::FakeClock clock;
    ControllerRig rig(500);
    rig.start();
    rig.store.failRoomReads = true;
    rig.controller->onWindowChanged(200, 210);
    settle();
    EXPECT_FALSE(rig.controller->cache().containsKey(roomId(205)));
    rig.store.failRoomReads = false;
    clock.advance(std::chrono::milliseconds(150));
    rig.controller->onWindowChanged(201, 211);
    settle();
    EXPECT_TRUE(rig.controller->cache().containsKey(roomId(205)));
}

TEST(ChatListControllerTest, OverlappingHydrationsFetchARoomOnce)
{
    async::FakeClock clock;
    ControllerRig rig(500);
    rig.start();
    rig.store.holdRoomReads = true;
    rig.store.roomReads.clear();
    rig.controller->onWindowChanged(200, 210);
    clock.advance(std::chrono::milliseconds(150));
    rig.controller->onWindowChanged(202, 212);
    settle();
    ASSERT_EQ(rig.store.roomReads.size(), 2u);
    EXPECT_FALSE(rig.store.roomReads[1].contains(roomId(205))) << "already being read";
    rig.store.releaseHeld();
    settle();
    EXPECT_TRUE(rig.controller->cache().containsKey(roomId(205)));
}

TEST(ChatListControllerTest, AfterDisposeALateFetchChangesNothing)
{
    async::FakeClock clock;
    ControllerRig rig(500);
    rig.start();
    rig.store.holdRoomReads = true;
    rig.controller->onWindowChanged(300, 310);
    settle();
    ASSERT_EQ(rig.store.heldReads.size(), 1u);
    QSignalSpy rows(rig.controller.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy changed(rig.controller.get(), &ChatListController::changed);
    rig.controller->dispose();
    EXPECT_FALSE(static_cast<bool>(rig.store.roomsUpdated)) << "the rooms callback is removed";
    EXPECT_FALSE(static_cast<bool>(rig.store.bridgesListener));
    EXPECT_EQ(rig.controller->cache().size(), 0u);
    rig.store.releaseHeld();
    clock.advance(std::chrono::milliseconds(500));
    settle();
    EXPECT_EQ(rig.controller->cache().size(), 0u);
    EXPECT_EQ(rows.count(), 0);
    EXPECT_EQ(changed.count(), 0);
}

TEST(ChatListControllerTest, ALateFetchAfterTheControllerIsGoneTouchesNothing)
{
    FakeChatStore store(100);
    auto controller = std::make_unique<ChatListController>(store.ports());
    await(controller->initialize());
    store.holdRoomReads = true;
    controller->onWindowChanged(60, 70);
    settle();
    ASSERT_EQ(store.heldReads.size(), 1u);
    controller.reset();
    // The read completes after the controller is gone: its step must return untouched.
    store.releaseHeld();
    settle();
    EXPECT_TRUE(store.heldReads.empty());
}

TEST(ChatListControllerTest, ARequiredPortLeftUnsetFailsAtConstruction)
{
    const std::vector<std::pair<std::string, void (*)(ChatListPorts&)>> cases = {
        {"setRoomsUpdated", [](ChatListPorts& p) { p.setRoomsUpdated = nullptr; }},
        {"fetchVisibleRoomIds", [](ChatListPorts& p) { p.fetchVisibleRoomIds = nullptr; }},
        {"fetchRoomsByIds", [](ChatListPorts& p) { p.fetchRoomsByIds = nullptr; }},
        {"texts", [](ChatListPorts& p) { p.texts = nullptr; }},
    };
    for (const auto& [name, unset] : cases) {
        FakeChatStore store(1);
        ChatListPorts ports = store.ports();
        unset(ports);
        try {
            ChatListController controller(std::move(ports));
            ADD_FAILURE() << name << ": no failure";
        } catch (const ArgumentError& e) {
            EXPECT_EQ(std::string(e.what()), "ChatListController: required ports unset: " + name);
        }
    }
    // The optional ports may all be missing.
    FakeChatStore store(1);
    ChatListPorts required;
    required.setRoomsUpdated = store.ports().setRoomsUpdated;
    required.fetchVisibleRoomIds = store.ports().fetchVisibleRoomIds;
    required.fetchRoomsByIds = store.ports().fetchRoomsByIds;
    required.texts = store.ports().texts;
    EXPECT_NO_THROW(ChatListController controller(std::move(required)));
}

// One that QML makes takes the ports its engine was given at its first start; a required
// one left unset there fails the start, naming it.
TEST(ChatListControllerTest, OneQmlMakesStartsOverItsEnginesPortsOrFailsNamingAnUnsetOne)
{
    struct Case
    {
        const char* what;
        bool given;
        void (*unset)(ChatListPorts&);
        const char* unsetNames; //!< empty when the start succeeds
    };
    const Case cases[] = {
        {"all given", true, [](ChatListPorts&) {}, ""},
        {"no setRoomsUpdated", true, [](ChatListPorts& p) { p.setRoomsUpdated = nullptr; }, "setRoomsUpdated"},
        {"no fetchVisibleRoomIds", true, [](ChatListPorts& p) { p.fetchVisibleRoomIds = nullptr; },
         "fetchVisibleRoomIds"},
        {"no fetchRoomsByIds", true, [](ChatListPorts& p) { p.fetchRoomsByIds = nullptr; }, "fetchRoomsByIds"},
        {"no texts", true, [](ChatListPorts& p) { p.texts = nullptr; }, "texts"},
        {"engine given none", false, [](ChatListPorts&) {}, "setRoomsUpdated, fetchVisibleRoomIds, fetchRoomsByIds, texts"},
    };
    for (const Case& c : cases) {
        FakeChatStore store(3);
        QQmlEngine engine;
        if (c.given) {
            ChatListPorts ports = store.ports();
            c.unset(ports);
            ui::QmlProgramObjects::providePorts<ChatListController>(engine, std::move(ports));
        }
        ChatListController controller;
        QQmlEngine::setContextForObject(&controller, engine.rootContext());
        controller.start();
        settle();
        if (std::string(c.unsetNames).empty()) {
            EXPECT_TRUE(controller.isInitialized()) << c.what;
            EXPECT_EQ(controller.rowCount(), 3) << c.what;
            continue;
        }
        ASSERT_TRUE(controller.hasError()) << c.what;
        try {
            std::rethrow_exception(controller.error());
        } catch (const ArgumentError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("ChatListController: required ports unset: ") + c.unsetNames)
                << c.what;
        } catch (...) {
            ADD_FAILURE() << c.what << ": not an ArgumentError";
        }
        EXPECT_EQ(controller.rowCount(), 0) << c.what;
    }
}

TEST(ChatListControllerTest, AccountsAreMirroredWhenTheBridgeListCalls)
{
    ControllerRig rig(3);
    rig.start();
    EXPECT_FALSE(rig.controller->bridges().has_value());
    QSignalSpy cards(rig.controller.get(), &ChatListController::networkCardsChanged);
    ChatListAccount account;
    account.id = QStringLiteral("a1");
    account.state = QStringLiteral("loggedOut");
    account.network = QStringLiteral("whatsapp");
    rig.store.accounts = std::vector<ChatListAccount>{account};
    ASSERT_TRUE(static_cast<bool>(rig.store.bridgesListener));
    rig.store.bridgesListener();
    ASSERT_TRUE(rig.controller->bridges().has_value());
    EXPECT_EQ(rig.controller->bridges()->size(), 1u);
    EXPECT_EQ(cards.count(), 1);
    EXPECT_EQ(rig.controller->networkCards().size(), 1);
}

} // namespace
} // namespace pellum::chat
