/*
 * Exercises the app shell's state without any QML, by driving an AppShellState against fake
 * accounts, fake collections and a test router. Most tests share one fixture, which starts a shell
 * on /home/chat and records what it sends out through its hooks. A test then drags, navigates,
 * toggles or changes a fake, and reads the result back from the shell, the router location or the
 * recorded calls. Work that finishes asynchronously needs a settle() before its result is checked.
 * The account menu and the shortcut bindings are tested on the same shell, and two shortcut tests
 * build a host with no shell at all.
 */
#include "app/shell/AccountMenuModel.h"
#include "app/shell/AppShellState.h"
#include "app/shell/ShellKeybindings.h"
#include "app/shell/SidebarMetrics.h"
#include "core/ui/QmlProgramObjects.h"
#include "tests/app/shell/ShellFakes.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <QtQml/QJSEngine>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace pellum::test {

using app::AppShellState;
using app::SidebarMetrics;
using app::SidebarMode;

// One row of the snapping table: the dragged width, whether the width itself should snap, then the
// expected mode and width.
struct SnapCase
{
    double width;
    bool snapWidth;
    SidebarMode mode;
    double result;
};

TEST(SidebarSnapTest, WidthSettlesOnAMode)
{
    const SnapCase cases[] = {
        {185, false, SidebarMode::expanded, 185}, {84, false, SidebarMode::expanded, 84},
        {83.9, false, SidebarMode::compact, 83.9}, {48, false, SidebarMode::compact, 48},
        {100, true, SidebarMode::expanded, 120},  {84, true, SidebarMode::expanded, 120},
        {70, true, SidebarMode::compact, 48},     {83.9, true, SidebarMode::compact, 48},
        {150, true, SidebarMode::expanded, 150},  {240, true, SidebarMode::expanded, 240},
        {300, true, SidebarMode::expanded, 240},
    };
    for (const auto& c : cases) {
        const auto snapped = SidebarMetrics::snap(c.width, c.snapWidth);
        EXPECT_EQ(snapped.mode, c.mode) << c.width << " snap " << c.snapWidth;
        EXPECT_DOUBLE_EQ(snapped.width, c.result) << c.width << " snap " << c.snapWidth;
    }
}

// Holds a running shell with everything it depends on. Declaration order matters, since members
// are destroyed in reverse: the shell goes before the router and host it uses, and those go before
// the lists that the hooks write to.
struct ShellFixture : ::testing::Test
{
    std::shared_ptr<FakeAccounts> accounts = std::make_shared<FakeAccounts>();
    std::shared_ptr<FakeCollections> collections = std::make_shared<FakeCollections>();
    // Openings and closings of the assistant in the order they happened, as plain strings that a
    // test can compare in one go.
    QStringList events;
    // The full property set of each opening, kept beside its line in events for tests that check
    // more than the entry point.
    std::vector<analytics::AnalyticsProperties> opened;
    // Read through the hook at the moment the shell asks, so a test can set it after SetUp has
    // run.
    bool hasConversation = false;
    std::vector<bool> chatVisible;
    // One completer per unread request, oldest first, so a test decides when and in what order the
    // answers arrive. Growing a deque at its end leaves the existing completers where they are.
    std::deque<Completer<int>> unread;
    // Builds the shell's outgoing calls as recorders. The lambdas capture the fixture, so the host
    // holding them must not outlive it.
    app::ShellHooks hooks()
    {
        app::ShellHooks h;
        h.aiChatOpened = [this](const QString& surface, const analytics::AnalyticsProperties& p) {
            // Yields lines such as "ai_chat_opened shortcut sidebar": event, entry point, then
            // surface. A missing entry point leaves an empty word rather than failing here.
            events << QStringLiteral("ai_chat_opened ") + p.value(QStringLiteral("entry_point")).text().value_or(QString()) +
                          QLatin1Char(' ') + surface;
            opened.push_back(p);
        };
        h.aiHasConversation = [this] { return hasConversation; };
        h.aiSurfaceClosed = [this] { events << QStringLiteral("closed"); };
        h.setChatScreenVisible = [this](bool v) { chatVisible.push_back(v); };
        // Leaves the request open until the test completes it. Position in the deque is the
        // request number, and index 0 belongs to the refresh made at start.
        h.fetchTotalUnreadCount = [this] {
            unread.emplace_back();
            return unread.back().future();
        };
        return h;
    }
    std::unique_ptr<app::ShellHost> host;
    TestRouter nav;
    std::unique_ptr<AppShellState> shell;

    // The router already stands on /home/chat when the shell receives it, and start() comes last,
    // once the router is set. Starting also sends the first unread request, so unread holds one
    // open completer when a test body begins.
    void SetUp() override
    {
        host = shellHost(accounts, hooks(), collections);
        nav.router.go(QStringLiteral("/home/chat"));
        shell = std::make_unique<AppShellState>(*host);
        shell->setRouter(&nav.router);
        shell->start();
    }
    // Lets queued work finish while the shell still exists, then destroys it before the other
    // members. Resetting again is harmless for a test that has already dropped the shell.
    void TearDown() override
    {
        settle();
        shell.reset();
    }
    // Takes a relative movement, as a pointer drag does, so successive calls add up: from 185,
    // drag(-101) then drag(-1) gives 83.
    void drag(double dx) { shell->onResizeUpdate(dx); }
};

// During a drag the mode follows the raw width in both directions, while snapping waits for the
// release. Let go at 100, the sidebar is expanded but too narrow, so it widens to 120. The next
// drag starts from that 120, so -50 gives 70, which is compact and settles at 48.
TEST_F(ShellFixture, DraggingFlipsTheModeAtTheThresholdAndSettlesOnRelease)
{
    EXPECT_FALSE(shell->compact());
    EXPECT_DOUBLE_EQ(shell->sidebarWidth(), 185);
    drag(-101); // 84
    EXPECT_FALSE(shell->compact());
    drag(-1); // 83
    EXPECT_TRUE(shell->compact());
    EXPECT_TRUE(shell->isResizing());
    drag(1); // 84 again
    EXPECT_FALSE(shell->compact());
    drag(16); // 100
    shell->onResizeEnd();
    EXPECT_FALSE(shell->isResizing());
    EXPECT_FALSE(shell->compact());
    EXPECT_DOUBLE_EQ(shell->sidebarWidth(), 120);
    drag(-50); // 70
    shell->onResizeEnd();
    EXPECT_TRUE(shell->compact());
    EXPECT_DOUBLE_EQ(shell->modeSidebarWidth(), 48);
    EXPECT_DOUBLE_EQ(shell->contentSidebarInset(), 48);
}

// The limits hold during the drag itself, with no release needed: 185 + 500 shows as 240, and the
// long pull back stops at 48.
TEST_F(ShellFixture, DraggingStopsAtTheLimits)
{
    drag(500);
    EXPECT_DOUBLE_EQ(shell->sidebarWidth(), 240);
    drag(-1000);
    EXPECT_DOUBLE_EQ(shell->sidebarWidth(), 48);
}

// The width to restore is the one the sidebar last had when expanded, not the width it was dragged
// through. Dragging 185 down to 48 still restores 185, and after a release at 150 the button goes
// to compact and back to 150.
TEST_F(ShellFixture, HeaderButtonRestoresTheLastExpandedWidth)
{
    drag(-137);
    shell->onResizeEnd(); // compact at 48
    shell->toggleSidebarMode();
    EXPECT_FALSE(shell->compact());
    EXPECT_DOUBLE_EQ(shell->sidebarWidth(), 185);
    drag(-35);
    shell->onResizeEnd(); // expanded at 150
    shell->toggleSidebarMode();
    EXPECT_TRUE(shell->compact());
    shell->toggleSidebarMode();
    EXPECT_DOUBLE_EQ(shell->modeSidebarWidth(), 150);
}

// A hidden sidebar takes no room from the content, yet keeps its own width for peeking; the
// trailing edge is that width plus 8.
TEST_F(ShellFixture, HiddenSidebarPeeksWhileThePointerIsOverIt)
{
    shell->toggleSidebarVisibility();
    EXPECT_TRUE(shell->sidebarHidden());
    EXPECT_DOUBLE_EQ(shell->contentSidebarInset(), 0);
    EXPECT_DOUBLE_EQ(shell->sidebarTrailingEdge(), 185 + 8);
    shell->onSidebarPointerEnter();
    EXPECT_TRUE(shell->sidebarPeeking());
    // The argument is the pointer's position on leaving. At 1 it has slipped over the window's
    // edge beside the sidebar, so the peek remains, whereas 300 is out over the content and ends
    // it.
    shell->onSidebarPointerExit(1); // across the window's start edge: stays
    EXPECT_TRUE(shell->sidebarPeeking());
    // A resize has no separate begin call: the first update starts it and onResizeEnd finishes it.
    // Until then, leaving at 300 does not close the peek, otherwise the sidebar would vanish under
    // the drag.
    shell->onResizeUpdate(4); // a drag under way: leaving keeps it
    shell->onSidebarPointerExit(300);
    EXPECT_TRUE(shell->sidebarPeeking());
    shell->onResizeEnd();
    shell->onSidebarPointerExit(300);
    EXPECT_FALSE(shell->sidebarPeeking());
    shell->toggleSidebarVisibility();
    shell->onSidebarPointerEnter(); // docked: no peeking
    EXPECT_FALSE(shell->sidebarPeeking());
}

// Folding is kept per shell object, by label. The second shell on the same host starts unfolded
// even though the first has the group collapsed, so the state is neither stored in the host nor
// saved.
TEST_F(ShellFixture, GroupsFoldByLabelForTheShellsLife)
{
    const QString label = QStringLiteral("Collections");
    EXPECT_FALSE(shell->isGroupCollapsed(label));
    shell->toggleGroup(label);
    EXPECT_TRUE(shell->isGroupCollapsed(label));
    EXPECT_EQ(shell->collapsedGroups(), QStringList{label});
    shell->toggleGroup(label);
    EXPECT_FALSE(shell->isGroupCollapsed(label));
    shell->toggleGroup(label);
    AppShellState fresh(*host);
    EXPECT_FALSE(fresh.isGroupCollapsed(label));
}

// Moving by a negative amount widens this panel, the reverse of the sidebar. It starts at 360, so
// -100 gives 460.
TEST_F(ShellFixture, AssistantPanelWidthStaysBetween280And500)
{
    // The clamped width is what the next step builds on. The second step would reach 560 but stops
    // at 500, and +50 then gives 450, where an unclamped sum would have given 510. Likewise 450 -
    // 400 stops at 280, and -20 gives 300.
    const std::pair<double, double> steps[] = {{-100, 460}, {-100, 500}, {50, 450}, {400, 280}, {-20, 300}};
    for (const auto& [dx, width] : steps) {
        shell->onAiResizeUpdate(dx);
        EXPECT_DOUBLE_EQ(shell->aiPanelWidth(), width) << dx;
        EXPECT_TRUE(shell->isResizing());
    }
    shell->onAiResizeEnd();
    EXPECT_FALSE(shell->isResizing());
}

// Two conditions must both hold for the panel to show: the user's switch is on and the current
// route supplies a context. The switch is turned on once, before the loop, so only the route
// changes between cases.
TEST_F(ShellFixture, AssistantPanelShowsOnlyWherePagesGiveItAContext)
{
    const std::pair<const char*, const char*> contexts[] = {
        {"/home/chat", ""},
        {"/home/chat/!room:example.org", "chat"},
        {"/home/collections", "collectionList"},
        {"/home/collections/c-1?recordId=r", "collection"},
        {"/home/autopilot", ""},
        {"/home/search", ""},
    };
    shell->toggleAi(QStringLiteral("shortcut"));
    for (const auto& [location, context] : contexts) {
        nav.router.go(QString::fromLatin1(location));
        EXPECT_EQ(shell->assistantContext(), QString::fromLatin1(context)) << location;
        // An empty expected context begins with the terminating zero, so this expects the panel on
        // exactly those routes that have a context.
        EXPECT_EQ(shell->shouldShowAiSidebar(), *context != 0) << location;
    }
    EXPECT_TRUE(shell->aiVisible()); // the switch stays on across pages
}

// Portals are tracked by object, and one active portal is enough to keep the assistant out of the
// dock.
TEST_F(ShellFixture, TheAssistantLeavesItsDockWhilePagesShowItAsASheet)
{
    nav.router.go(QStringLiteral("/home/collections/c-1"));
    shell->toggleAi(QStringLiteral("shortcut"));
    ASSERT_TRUE(shell->aiDocked());
    QObject page;
    auto record = std::make_unique<QObject>();
    shell->setAiSheetPortal(&page, true);
    shell->setAiSheetPortal(record.get(), true);
    EXPECT_FALSE(shell->aiDocked());
    EXPECT_TRUE(shell->shouldShowAiSidebar()) << "the assistant still shows, in the sheet";
    shell->setAiSheetPortal(&page, false);
    // Clearing the same portal twice must not cancel the other one, which a bare counter of active
    // portals would do.
    shell->setAiSheetPortal(&page, false);
    EXPECT_FALSE(shell->aiDocked()) << "the record page's sheet still shows it";
    // Destroyed without being switched off first, so the shell has to notice the object's end by
    // itself. Otherwise the assistant would stay out of its dock for a page that no longer exists.
    record.reset();
    EXPECT_TRUE(shell->aiDocked()) << "a portal that went away shows no sheet";
    // A null portal is ignored rather than counted as an active sheet.
    shell->setAiSheetPortal(nullptr, true);
    EXPECT_TRUE(shell->aiDocked());
    shell->toggleAi();
    EXPECT_FALSE(shell->aiDocked());
    // An active portal keeps the dock away before the assistant is shown at all.
    QObject waiting;
    shell->setAiSheetPortal(&waiting, true);
    shell->toggleAi();
    EXPECT_FALSE(shell->aiDocked());
}

// Each branch remembers its own location. A branch not yet visited opens at its root, a visited
// one where it was left, and passing true as the second argument goes to the root regardless.
TEST_F(ShellFixture, BranchesReturnToTheirLastLocation)
{
    nav.router.go(QStringLiteral("/home/chat/room-1"));
    shell->switchBranch(AppShellState::Collections);
    EXPECT_EQ(nav.router.location(), QStringLiteral("/home/collections"));
    nav.router.go(QStringLiteral("/home/collections/c-9"));
    shell->switchBranch(AppShellState::Chats);
    EXPECT_EQ(nav.router.location(), QStringLiteral("/home/chat/room-1"));
    shell->switchBranch(AppShellState::Collections);
    EXPECT_EQ(nav.router.location(), QStringLiteral("/home/collections/c-9"));
    shell->switchBranch(AppShellState::Collections, true);
    EXPECT_EQ(nav.router.location(), QStringLiteral("/home/collections"));
}

namespace {

// What one sidebar entry shows. The defaulted comparison lets whole lists be checked with a single
// EXPECT_EQ, so order and length are covered too.
struct SidebarRow
{
    QString name;
    int badge;
    bool selected;
    bool operator==(const SidebarRow&) const = default;
};

// Reads names from the collection list but badges and selection through the index accessors, so a
// mismatch between the two orders shows up as a wrong row.
std::vector<SidebarRow> rows(const app::SidebarCollectionList& list)
{
    std::vector<SidebarRow> out;
    for (int i = 0; i < list.rowCount(); ++i)
        out.push_back({list.collections()[std::size_t(i)].name, list.badgeAt(i), list.selectedAt(i)});
    return out;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// SidebarRow. Without it a failed comparison would print raw bytes instead of names and badges.
void PrintTo(const SidebarRow& row, std::ostream* os)
{
    *os << row.name.toStdString() << " badge " << row.badge << (row.selected ? " selected" : "");
}

} // namespace

// The list mirrors each change the service announces: order, names and badges are all taken over.
// A collection with no count shows 0, as Payments does once its entry is gone from the counts.
TEST_F(ShellFixture, SidebarListsTheCollectionsAsTheServiceChangesThem)
{
    auto* list = shell->sidebarCollections();
    ASSERT_TRUE(collections->listeners.contains(QStringLiteral("app_shell_collections")));
    EXPECT_EQ(list->rowCount(), 0);

    QSignalSpy changed(shell.get(), &AppShellState::changed);
    collections->change({{QStringLiteral("c1"), QStringLiteral("Orders")}, {QStringLiteral("c2"), QStringLiteral("Payments")}},
                        {{QStringLiteral("c2"), 3}});
    EXPECT_EQ(rows(*list), (std::vector<SidebarRow>{{QStringLiteral("Orders"), 0, false}, {QStringLiteral("Payments"), 3, false}}));
    EXPECT_EQ(shell->unreviewedTotal(), 3);
    // At least one signal is required, not an exact number, so the shell may announce the list and
    // the total separately.
    EXPECT_GE(changed.count(), 1);

    // Renamed, one added in front, the counts moved.
    collections->change({{QStringLiteral("c3"), QStringLiteral("Deliveries")},
                         {QStringLiteral("c1"), QStringLiteral("Cake orders")},
                         {QStringLiteral("c2"), QStringLiteral("Payments")}},
                        {{QStringLiteral("c1"), 2}, {QStringLiteral("c3"), 5}});
    EXPECT_EQ(rows(*list), (std::vector<SidebarRow>{{QStringLiteral("Deliveries"), 5, false},
                                                    {QStringLiteral("Cake orders"), 2, false},
                                                    {QStringLiteral("Payments"), 0, false}}));
    // 2 for c1 plus 5 for c3; the earlier 3 for c2 is replaced, not added to.
    EXPECT_EQ(shell->unreviewedTotal(), 7);

    // Deleted; a count of a collection no longer listed still adds to the total.
    collections->change({{QStringLiteral("c1"), QStringLiteral("Cake orders")}}, {{QStringLiteral("c1"), 1}});
    EXPECT_EQ(rows(*list), (std::vector<SidebarRow>{{QStringLiteral("Cake orders"), 1, false}}));
    EXPECT_EQ(shell->unreviewedTotal(), 1);
}

// Selection follows the collection id within the collections branch. A recordId query does not
// disturb it, the bare list selects nothing, and /home/chat/c1 selects nothing although it ends in
// the same id.
TEST_F(ShellFixture, ACollectionEntryIsSelectedOnItsOwnRoutesOnly)
{
    collections->change({{QStringLiteral("c1"), QStringLiteral("Orders")}, {QStringLiteral("c2"), QStringLiteral("Payments")}}, {});
    auto* list = shell->sidebarCollections();
    struct Case
    {
        const char* location;
        bool first, second;
    };
    const Case cases[] = {
        {"/home/collections/c1", true, false},
        {"/home/collections/c1?recordId=r7", true, false},
        {"/home/collections/c2", false, true},
        {"/home/collections", false, false},
        {"/home/chat/c1", false, false},
    };
    for (const auto& c : cases) {
        nav.router.go(QString::fromLatin1(c.location));
        EXPECT_EQ(list->selectedAt(0), c.first) << c.location;
        EXPECT_EQ(list->selectedAt(1), c.second) << c.location;
    }
}

// Unlike switchBranch, which would return to c1 here, this ignores the remembered location and
// goes to the list.
TEST_F(ShellFixture, PressingCollectionsLeavesAnOpenCollectionForTheList)
{
    nav.router.go(QStringLiteral("/home/collections/c1?recordId=r7"));
    nav.router.go(QStringLiteral("/home/chat"));
    shell->openCollectionList();
    EXPECT_EQ(nav.router.location(), QStringLiteral("/home/collections"));
    EXPECT_EQ(shell->branch(), AppShellState::Collections);
    // From inside the branch too.
    nav.router.go(QStringLiteral("/home/collections/c2"));
    shell->openCollectionList();
    EXPECT_EQ(nav.router.location(), QStringLiteral("/home/collections"));
}

// Opening does two things: it moves the router, which in turn makes the entry selected, and it
// tells the collections service that the opening came from the sidebar.
TEST_F(ShellFixture, ACollectionEntryOpensItsCollectionFromTheSidebar)
{
    collections->change({{QStringLiteral("c1"), QStringLiteral("Orders")}}, {});
    shell->openCollection(QStringLiteral("c1"));
    EXPECT_EQ(nav.router.location(), QStringLiteral("/home/collections/c1"));
    EXPECT_EQ(collections->openings, QStringList{QStringLiteral("sidebar")});
    EXPECT_TRUE(shell->sidebarCollections()->selectedAt(0));
}

// The service outlives the shell through the fixture's shared pointer, so a listener left behind
// would be called on a destroyed object.
TEST_F(ShellFixture, AShellGoneStopsListeningToTheCollections)
{
    shell.reset();
    EXPECT_FALSE(collections->listeners.contains(QStringLiteral("app_shell_collections")));
}

// An opening is reported when the assistant comes into view, not when the switch is pressed. The
// full page reports the surface "tab", the docked panel "sidebar", and leaving or toggling off
// gives "closed".
TEST_F(ShellFixture, OpeningsOfTheAssistantAreReportedWithWhereTheyCameFrom)
{
    // Drops what SetUp recorded, so only the two navigations below are compared.
    chatVisible.clear();
    nav.router.go(QStringLiteral("/home/ai"));
    nav.router.go(QStringLiteral("/home/chat"));
    EXPECT_EQ(chatVisible, (std::vector<bool>{false, true}));
    nav.router.go(QStringLiteral("/home/chat/room-1"));
    shell->toggleAi(QStringLiteral("shortcut"));
    shell->toggleAi();
    nav.router.go(QStringLiteral("/home/autopilot"));
    // This route has no assistant context, so the switch goes on unseen. The entry point is held
    // until the next page that can show the panel, which is why the last event names room_header
    // although navigation brought it into view.
    shell->toggleAi(QStringLiteral("room_header")); // nothing opens here
    nav.router.go(QStringLiteral("/home/chat/room-1"));
    EXPECT_EQ(events, (QStringList{QStringLiteral("ai_chat_opened nav tab"), QStringLiteral("closed"),
                                   QStringLiteral("ai_chat_opened shortcut sidebar"), QStringLiteral("closed"),
                                   QStringLiteral("ai_chat_opened room_header sidebar")}));
}

// Going from running to not running while the assistant is out of sight sets the unseen mark.
// Opening it clears the mark, and the entry point becomes unseen_dot where the same navigation
// would otherwise report nav.
TEST_F(ShellFixture, AFinishedTurnWhileClosedMarksAReplyUntilOpened)
{
    hasConversation = true;
    shell->setAssistantRunning(true);
    shell->setAssistantRunning(false);
    EXPECT_TRUE(shell->replyUnseen());
    nav.router.go(QStringLiteral("/home/ai"));
    EXPECT_FALSE(shell->replyUnseen());
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last(), QStringLiteral("ai_chat_opened unseen_dot tab"));
    // The opening's properties, in their order and with their types.
    const analytics::AnalyticsProperties& sent = opened.back();
    EXPECT_EQ(sent.keys(), (std::vector<QString>{QStringLiteral("entry_point"), QStringLiteral("has_unseen_reply"),
                                                 QStringLiteral("reply_waited_ms"), QStringLiteral("has_conversation"),
                                                 QStringLiteral("is_running")}));
    EXPECT_EQ(sent.value(QStringLiteral("has_unseen_reply")), true);
    // Only the type is checked, since the waiting time differs from run to run.
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(sent.value(QStringLiteral("reply_waited_ms")).variant()));
    EXPECT_EQ(sent.value(QStringLiteral("has_conversation")), true);
    EXPECT_EQ(sent.value(QStringLiteral("is_running")), false);
}

// With an active portal the same toggle reports "sheet" instead of "sidebar". No reply was
// waiting, so reply_waited_ms is left out altogether rather than sent as zero.
TEST_F(ShellFixture, TheAssistantOpenedAsAPagesSheetIsReportedOnTheSheet)
{
    nav.router.go(QStringLiteral("/home/chat/room-1"));
    QObject portal;
    shell->setAiSheetPortal(&portal, true);
    shell->toggleAi(QStringLiteral("shortcut"));
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last(), QStringLiteral("ai_chat_opened shortcut sheet"));
    EXPECT_FALSE(opened.back().contains(QStringLiteral("reply_waited_ms")));
    EXPECT_EQ(opened.back().value(QStringLiteral("has_conversation")), false);
}

// Requests can overlap and finish out of order. The total follows the latest request made, not the
// latest answer received: once request 2 has given 7, the 5 from request 1 is dropped.
TEST_F(ShellFixture, OnlyTheNewestUnreadAnswerIsKept)
{
    ASSERT_EQ(unread.size(), 1u); // the first refresh, at start
    unread[0].complete(3);
    settle();
    EXPECT_EQ(shell->unreadChatsTotal(), 3);
    shell->refreshUnread(); // older
    shell->refreshUnread(); // newer
    ASSERT_EQ(unread.size(), 3u);
    unread[2].complete(7);
    settle();
    EXPECT_EQ(shell->unreadChatsTotal(), 7);
    unread[1].complete(5); // finishes last, but was asked for first
    settle();
    EXPECT_EQ(shell->unreadChatsTotal(), 7);
}

// A failure is logged and the total stays at the last good value, so being offline does not reset
// the count to zero.
TEST_F(ShellFixture, AFailedUnreadRefreshKeepsTheOldTotal)
{
    unread[0].complete(4);
    settle();
    LogCapture log;
    shell->refreshUnread();
    unread[1].completeError(BackendError("offline"));
    settle();
    EXPECT_EQ(shell->unreadChatsTotal(), 4);
    EXPECT_TRUE(log.contains("APP SHELL: unread count failed"));
}

TEST_F(ShellFixture, ReturningToTheForegroundRefreshesInvitesAndCounts)
{
    chatVisible.clear();
    shell->setApplicationActive(false);
    EXPECT_EQ(chatVisible, std::vector<bool>{false});
    // Taken after going inactive, so the difference counts only the request that returning to the
    // foreground sends.
    const auto before = unread.size();
    shell->setApplicationActive(true);
    EXPECT_EQ(chatVisible.back(), true);
    EXPECT_TRUE(accounts->calls.contains(QStringLiteral("syncInvites")));
    EXPECT_EQ(unread.size(), before + 1);
}

// An invite without an id is left out of the count, so three pending entries give 2.
TEST_F(ShellFixture, PendingInvitesCountOnlyEntriesWithAnId)
{
    accounts->pending = {invite(1, QStringLiteral("w1")), invite(2, QStringLiteral("w2"))};
    accounts->pending.push_back({std::nullopt, QStringLiteral("w3"), {}, {}, {}});
    EXPECT_EQ(shell->pendingInvites(), 2);
}

// Flattens menu entries to "kind:id" so that a whole menu compares as one list. A divider has no
// id and therefore reads "divider:".
QStringList idsOf(const QVariantList& entries)
{
    QStringList ids;
    for (const auto& e : entries)
        ids << e.toMap().value(QStringLiteral("kind")).toString() + QLatin1Char(':') +
                   e.toMap().value(QStringLiteral("id")).toString();
    return ids;
}

// Entries are worked out afresh on each call: the same menu object shows the new workspaces and
// invite with no signal in between. With neither present, the workspace submenu and the invites
// item are absent rather than empty.
TEST_F(ShellFixture, AccountMenuEntriesFollowTheWorkspaceAndInvites)
{
    app::AccountMenuModel menu;
    menu.setShell(shell.get());
    EXPECT_EQ(idsOf(menu.entries()), (QStringList{QStringLiteral("item:settings"), QStringLiteral("divider:"),
                                                  QStringLiteral("item:help")}));
    accounts->workspaces = {{QStringLiteral("w1"), QStringLiteral("Acme"), {}},
                            {QStringLiteral("w2"), QStringLiteral("Globex"), {}}};
    accounts->currentUid = QStringLiteral("w2");
    accounts->pending = {invite(9, QStringLiteral("w9"))};
    const QVariantList entries = menu.entries();
    EXPECT_EQ(idsOf(entries), (QStringList{QStringLiteral("submenu:workspaces"), QStringLiteral("item:settings"),
                                           QStringLiteral("item:pendingInvites"), QStringLiteral("divider:"),
                                           QStringLiteral("item:help")}));
    const QVariantMap submenu = entries[0].toMap();
    // The submenu carries the name of the current workspace, here w2.
    EXPECT_EQ(submenu.value(QStringLiteral("label")).toString(), QStringLiteral("Globex"));
    // The workspace switcher's entries: both workspaces, a divider and the new workspace.
    const QVariantList children = submenu.value(QStringLiteral("children")).toList();
    EXPECT_EQ(idsOf(children), (QStringList{QStringLiteral("item:workspace:w1"), QStringLiteral("item:workspace:w2"),
                                            QStringLiteral("divider:"), QStringLiteral("item:createWorkspace")}));
    EXPECT_FALSE(children[0].toMap().value(QStringLiteral("current")).toBool());
    EXPECT_TRUE(children[1].toMap().value(QStringLiteral("current")).toBool());
    EXPECT_EQ(entries[2].toMap().value(QStringLiteral("badge")).toInt(), 1);
}

// The ids used here are the ones the menu's entries carry. Workspace ids have the prefix
// "workspace:" followed by the uid to switch to.
TEST_F(ShellFixture, AccountMenuChoicesOpenSettingsOrSwitchWorkspace)
{
    accounts->workspaces = {{QStringLiteral("w1"), QStringLiteral("Acme"), {}},
                            {QStringLiteral("w2"), QStringLiteral("Globex"), {}}};
    accounts->currentUid = QStringLiteral("w1");
    app::AccountMenuModel menu;
    menu.setShell(shell.get());
    const std::pair<const char*, const char*> settings[] = {{"settings", "/settings"},
                                                            {"pendingInvites", "/settings?section=account"},
                                                            {"help", "/settings?section=help"},
                                                            {"createWorkspace", "/settings?open=create-workspace"}};
    for (const auto& [id, location] : settings) {
        menu.choose(QString::fromLatin1(id));
        EXPECT_EQ(nav.router.location(), QString::fromLatin1(location)) << id;
        // Returns to the page below, so each choice starts from the same place.
        nav.router.pop();
    }
    // Choosing the current workspace must not reach the account service at all, hence the empty
    // call list after settling.
    menu.choose(QStringLiteral("workspace:w1")); // already current
    settle();
    EXPECT_TRUE(accounts->calls.isEmpty());
    menu.choose(QStringLiteral("workspace:w2"));
    settle();
    EXPECT_EQ(accounts->calls, QStringList{QStringLiteral("switch:w2")});
    EXPECT_EQ(nav.router.location(), QStringLiteral("/splash"));
}

// With unsent changes the switch stops half way: the service asks, the menu publishes the count,
// and nothing moves until answerUnsent. No keeps workspace w1 and clears the count; yes lets the
// switch go through to /splash. A refusal is not remembered, so the second attempt asks again.
TEST_F(ShellFixture, ASwitchThatWouldLeaveChangesUnsentWaitsForTheUsersAnswer)
{
    accounts->workspaces = {{QStringLiteral("w1"), QStringLiteral("Acme"), {}},
                            {QStringLiteral("w2"), QStringLiteral("Globex"), {}}};
    accounts->currentUid = QStringLiteral("w1");
    accounts->unsentOnLeaving = 3;
    app::AccountMenuModel menu;
    menu.setShell(shell.get());
    QSignalSpy asked(&menu, &app::AccountMenuModel::unsentChanged);

    menu.choose(QStringLiteral("workspace:w2"));
    settle();
    EXPECT_EQ(menu.unsentCount(), 3);
    EXPECT_EQ(accounts->calls, QStringList{QStringLiteral("ask:3")}) << "nothing switched while the question is open";
    menu.answerUnsent(false);
    settle();
    EXPECT_EQ(menu.unsentCount(), 0);
    EXPECT_EQ(accounts->currentUid, QStringLiteral("w1"));
    EXPECT_NE(nav.router.location(), QStringLiteral("/splash"));

    menu.choose(QStringLiteral("workspace:w2"));
    settle();
    ASSERT_EQ(menu.unsentCount(), 3);
    menu.answerUnsent(true);
    settle();
    EXPECT_EQ(accounts->calls, (QStringList{QStringLiteral("ask:3"), QStringLiteral("ask:3"), QStringLiteral("switch:w2")}));
    EXPECT_EQ(nav.router.location(), QStringLiteral("/splash"));
    // The count goes 0 to 3 and back to 0 in each of the two rounds, one signal per change.
    EXPECT_EQ(asked.count(), 4) << "asked twice, answered twice";
}

// Destroying the menu counts as staying. The settle after the inner scope gives the waiting switch
// its chance to run, so a wrongly continued one would show in the calls.
TEST_F(ShellFixture, AMenuGoingAwayWithAnOpenQuestionStays)
{
    accounts->workspaces = {{QStringLiteral("w1"), QStringLiteral("Acme"), {}},
                            {QStringLiteral("w2"), QStringLiteral("Globex"), {}}};
    accounts->currentUid = QStringLiteral("w1");
    accounts->unsentOnLeaving = 1;
    {
        app::AccountMenuModel menu;
        menu.setShell(shell.get());
        menu.choose(QStringLiteral("workspace:w2"));
        settle();
        ASSERT_EQ(menu.unsentCount(), 1);
    }
    settle();
    EXPECT_EQ(accounts->currentUid, QStringLiteral("w1"));
    EXPECT_EQ(accounts->calls, QStringList{QStringLiteral("ask:1")});
}

// The bindings are compared by position, so their order is part of the check. The size assertion
// comes first because the loop indexes the expected table by the bindings' own size.
TEST_F(ShellFixture, ShortcutTableRunsTheHomeActions)
{
    const std::tuple<const char*, const char*> table[] = {
        {"Ctrl+E", "toggleAi"}, {"Ctrl+S", "toggleSidebarVisibility"}, {"Ctrl+K", "openSearch"}};
    const auto& home = app::ShellKeybindings::homeBindings();
    ASSERT_EQ(home.size(), std::size(table));
    for (std::size_t i = 0; i < home.size(); ++i) {
        EXPECT_EQ(home[i].sequence, QString::fromLatin1(std::get<0>(table[i])));
        EXPECT_EQ(home[i].action, QString::fromLatin1(std::get<1>(table[i])));
    }
    // Given only the host, the bindings still act on the fixture's shell, which they reach through
    // it. An unknown action returns false.
    const app::ShellKeybindings keys(host.get());
    EXPECT_TRUE(keys.run(QStringLiteral("toggleAi")));
    EXPECT_TRUE(shell->aiVisible());
    EXPECT_TRUE(keys.run(QStringLiteral("toggleSidebarVisibility")));
    EXPECT_TRUE(shell->sidebarHidden());
    EXPECT_FALSE(keys.run(QStringLiteral("unknown")));
}

// Home actions need a shell on display and return false without one, leaving the host unchanged.
// Hiding the app goes straight to the host's hook, so it works before any shell exists.
TEST(ShortcutTest, HomeShortcutsDoNothingWithoutAShellAndHideWorksEverywhere)
{
    int hidden = 0;
    app::ShellEnvironment env;
    env.hooks.hideApp = [&hidden] { ++hidden; };
    app::ShellHost host(std::move(env));
    ASSERT_EQ(host.shown(), nullptr);
    const app::ShellKeybindings keys(&host);
    EXPECT_FALSE(keys.run(QStringLiteral("toggleAi")));
    EXPECT_FALSE(host.aiVisible());
    // The variable shares its name with the namespace. A name before "::" is looked up only among
    // namespaces, types and templates, so app:: still means the namespace here.
    const auto& app = app::ShellKeybindings::appBindings();
    ASSERT_EQ(app.size(), 1u);
    EXPECT_EQ(app[0].sequence, QStringLiteral("Ctrl+W"));
    EXPECT_TRUE(keys.run(app[0].action));
    EXPECT_EQ(hidden, 1);
}

// QML builds the bindings through create(), which takes the host from the engine it is handed.
// Each engine has its own host, so the second one, given none, gets an object that logs the lack
// once and refuses every action tried here.
TEST(ShortcutTest, QmlsShortcutsRunOnTheHostTheirEngineWasGiven)
{
    int hidden = 0;
    app::ShellEnvironment env;
    env.hooks.hideApp = [&hidden] { ++hidden; };
    app::ShellHost host(std::move(env));
    QJSEngine given, none;
    ui::QmlProgramObjects::provide(given, &host);
    // create() returns a raw pointer and no QML engine takes it over in this test, so the
    // unique_ptr owns it.
    const std::unique_ptr<app::ShellKeybindings> keys(app::ShellKeybindings::create(nullptr, &given));
    EXPECT_TRUE(keys->run(QStringLiteral("hideApp")));
    EXPECT_EQ(hidden, 1);
    LogCapture log;
    const std::unique_ptr<app::ShellKeybindings> lost(app::ShellKeybindings::create(nullptr, &none));
    EXPECT_EQ(log.countIn(QStringLiteral("core.ui"), QStringLiteral("ShellHost")), 1) << "the missing host is named";
    EXPECT_FALSE(lost->run(QStringLiteral("hideApp")));
    EXPECT_EQ(hidden, 1);
}

} // namespace pellum::test
