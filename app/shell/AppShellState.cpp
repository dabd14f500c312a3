/*
 * Holds what the app shell shows around its pages: current branch, sidebar, assistant panel and
 * counters. Router changes, the host's assistant switch, port listeners and application activity
 * all flow in here, update the fields and end in changed, which the view and the account menu
 * follow. The ports and hooks come from the host's environment and may be absent, so they are
 * tested before use. Listeners are added by start and removed by the destructor under the same
 * names.
 */
#include "app/shell/AppShellState.h"

#include "app/router/RoutePath.h"
#include "app/router/Router.h"
#include "core/async/Async.h"
#include "core/logging/LogCategories.h"

#include <QtCore/QDebug>
#include <QtCore/QRegularExpression>

namespace pellum::app {

namespace {

const QString kInvitesListener = QStringLiteral("app_shell_invites");
const QString kCollectionsListener = QStringLiteral("app_shell_collections");
const QString kCollectionPrefix = QStringLiteral("/home/collections/");

} // namespace

// The default for ports that have no question to ask: the callback is ignored and the switch is
// made directly. A failure arrives as the exception of the awaited future, not as false.
Future<bool> WorkspacePort::switchToOrganisationConfirming(const QString& uid, std::function<Future<bool>(int)>)
{
    Future<void> switched = switchToOrganisation(uid);
    co_await switched;
    co_return true;
}

AppShellState::AppShellState(QObject* parent)
    : QObject(parent), m_sidebarCollections(new SidebarCollectionList(this))
{
}

AppShellState::AppShellState(ShellHost& host, QObject* parent) : AppShellState(parent)
{
    useHost(&host);
}

AppShellState::~AppShellState()
{
    // The listeners exist only after start, so a shell that was not started has nothing to remove.
    if (!m_started)
        return;
    if (environment().workspaces)
        environment().workspaces->removeListener(kInvitesListener);
    if (environment().collections)
        environment().collections->removeListener(kCollectionsListener);
}

void AppShellState::classBegin()
{
    // Before its bindings are set: the router's first location already reaches the ports.
    useHost(ShellHost::of(this));
}

void AppShellState::useHost(ShellHost* host)
{
    m_host = host;
    if (!m_host)
        return;
    m_host->setShown(this);
    // Only the shell on screen follows the switch.
    connect(m_host, &ShellHost::aiVisibleChanged, this, [this] {
        if (m_host->shown() == this)
            onAiSwitchChanged();
    });
}

const ShellEnvironment& AppShellState::environment() const
{
    return ShellHost::environmentOf(m_host);
}

// Anything outside the four named branches, noBranch included, falls back to the chat root.
QString AppShellState::branchRoot(int branch)
{
    switch (branch) {
    case Assistant: return QStringLiteral("/home/ai");
    case Collections: return QStringLiteral("/home/collections");
    case Search: return QStringLiteral("/home/search");
    case Autopilot: return QStringLiteral("/home/autopilot");
    default: return QStringLiteral("/home/chat");
    }
}

QObject* AppShellState::router() const
{
    return m_router.data();
}

void AppShellState::setRouter(QObject* router)
{
    // An object of another type becomes null here and so clears the router.
    auto* r = qobject_cast<Router*>(router);
    if (r == m_router)
        return;
    if (m_router)
        disconnect(m_router, nullptr, this, nullptr);
    m_router = r;
    if (m_router)
        connect(m_router, &Router::changed, this, &AppShellState::onRouterChanged);
    emit routerChanged();
    // Called by hand because the new router already has a location and will not signal it again.
    onRouterChanged();
}

QString AppShellState::path() const
{
    return RoutePaths::pathOf(m_location);
}

double AppShellState::sidebarTrailingEdge() const
{
    // A hidden sidebar floats with a margin on both sides: a width of 240 and a margin of 8 would
    // end at 256.
    return modeSidebarWidth() + (m_sidebarHidden ? 2 * SidebarMetrics::kFloatingMargin : 0);
}

// Names the page the assistant panel would stand beside; an empty result means there is no panel.
// The bare chat list "/home/chat" is such a case, while "/home/chat/r1" gives "chat".
QString AppShellState::assistantContext() const
{
    const QString p = path();
    static const QRegularExpression chatRoom(QStringLiteral("^/home/chat/[^/]+$"));
    static const QRegularExpression collection(QStringLiteral("^/home/collections/[^/]+$"));
    if (chatRoom.match(p).hasMatch())
        return QStringLiteral("chat");
    // With a trailing slash and no id it is still the list; the collection expression below needs
    // at least one character after the slash.
    if (p == QLatin1String("/home/collections") || p == kCollectionPrefix)
        return QStringLiteral("collectionList");
    if (collection.match(p).hasMatch())
        return QStringLiteral("collection");
    return {};
}

bool AppShellState::shouldShowAiSidebar() const
{
    return !assistantContext().isEmpty() && aiVisible();
}

// The assistant branch counts as open whatever the switch says; elsewhere both the switch and a
// fitting page are needed.
bool AppShellState::aiOpen() const
{
    return m_branch == Assistant || shouldShowAiSidebar();
}

int AppShellState::pendingInvites() const
{
    if (!environment().invites)
        return 0;
    int n = 0;
    for (const auto& invite : environment().invites->invites())
        n += invite.id.has_value() ? 1 : 0;
    return n;
}

QString AppShellState::userFullName() const
{
    return environment().hooks.userFullName ? environment().hooks.userFullName() : QString();
}

QString AppShellState::workspaceName() const
{
    if (!environment().workspaces)
        return {};
    const auto current = environment().workspaces->currentOrganisation();
    return current ? current->name : QString();
}

void AppShellState::start()
{
    // A second call would register the listeners again.
    if (m_started)
        return;
    m_started = true;
    m_mode = SidebarMode::expanded;
    if (environment().workspaces) {
        QPointer<AppShellState> self(this);
        environment().workspaces->addListener(kInvitesListener, [self] {
            // The port may call after this object is gone, so the listener holds a guarded pointer
            // instead of relying on the destructor alone.
            if (self)
                emit self->changed();
        });
    }
    if (environment().collections) {
        QPointer<AppShellState> self(this);
        environment().collections->addListener(kCollectionsListener, [self] {
            if (self && self->refreshCollections())
                emit self->changed();
        });
    }
    refreshCollections();
    updateChatVisible();
    refreshUnread();
    emit changed();
}

// The sidebar list is updated on each call, but the result reports only a changed total. Counts
// going from 2 and 3 to 3 and 2 still add up to 5 and give false.
bool AppShellState::refreshCollections()
{
    const auto& port = environment().collections;
    if (!port)
        return false;
    const QHash<QString, int> counts = port->unreviewedCounts();
    int total = 0;
    for (const int n : counts)
        total += n;
    m_sidebarCollections->update(port->collections(), counts, path());
    if (total == m_unreviewedTotal)
        return false;
    m_unreviewedTotal = total;
    return true;
}

void AppShellState::onRouterChanged()
{
    // Pages outside the shell, such as the settings, leave branch and location untouched, so the
    // shell keeps its place beneath them.
    if (!m_router || m_router->page() != QLatin1String("shell"))
        return;
    // Saved before the branch is overwritten; the sync below has to tell a change of branch from a
    // move within one.
    const int previous = m_branch;
    m_branch = m_router->branch();
    m_location = m_router->location();
    // Remembered per branch so that switchBranch can return to it. The range test keeps noBranch,
    // which is -1, from being used as an index.
    if (m_branch >= 0 && m_branch < kBranchCount)
        m_branchLocations[std::size_t(m_branch)] = m_location;
    if (m_started)
        refreshCollections();
    updateChatVisible();
    // Must run before the unseen mark is cleared, because checkAiOpen reports that mark and its
    // waiting time.
    checkAiOpen(m_branch == Assistant ? QStringLiteral("nav") : QString());
    if (aiOpen())
        m_replyUnseen = false;
    const bool dataBranch = m_branch == Collections || m_branch == Assistant || m_branch == Autopilot;
    // Entering one of these branches asks for fresh data; going from one collection to another
    // does not.
    if (m_branch != previous && dataBranch && environment().hooks.syncWorkspaceData)
        environment().hooks.syncWorkspaceData();
    emit changed();
}

void AppShellState::updateChatVisible()
{
    // The chat counts as visible only while the application is active too, so both
    // setApplicationActive and onRouterChanged have to call this.
    if (environment().hooks.setChatScreenVisible)
        environment().hooks.setChatScreenVisible(m_appActive && m_branch == Chats);
}

// Reports the moments when the assistant opens or closes. It compares with the last known state,
// so callers may run it after any change without causing repeated reports.
void AppShellState::checkAiOpen(const QString& from)
{
    const bool open = aiOpen();
    if (open == m_lastAiOpen)
        return;
    m_lastAiOpen = open;
    if (!open) {
        if (environment().hooks.aiSurfaceClosed)
            environment().hooks.aiSurfaceClosed();
        return;
    }
    // The most telling cause wins: an unseen reply, then the source noted by toggleAi, then the
    // caller's reason, else "other". With a reply unseen, an opening through navigation is
    // reported as "unseen_dot", not "nav".
    QString entry = QStringLiteral("other");
    if (m_replyUnseen)
        entry = QStringLiteral("unseen_dot");
    else if (m_pendingAiOpenSource)
        entry = *m_pendingAiOpenSource;
    else if (!from.isEmpty())
        entry = from;
    // Used up by this opening even when no hook listens, or it would be credited with a later one.
    m_pendingAiOpenSource.reset();
    const ShellHooks& hooks = environment().hooks;
    if (!hooks.aiChatOpened)
        return;
    const QString surface = m_branch == Assistant ? QStringLiteral("tab")
                            : m_aiSheets.isEmpty() ? QStringLiteral("sidebar")
                                                   : QStringLiteral("sheet");
    analytics::AnalyticsProperties props{{QStringLiteral("entry_point"), entry},
                                         {QStringLiteral("has_unseen_reply"), m_replyUnseen}};
    // The wait runs from the end of the reply to now, and is given only when the reply was still
    // unseen.
    if (m_replyUnseen && m_replyFinishedAt)
        props.set(QStringLiteral("reply_waited_ms"), std::int64_t(m_replyFinishedAt->msecsTo(QDateTime::currentDateTime())));
    if (hooks.aiHasConversation)
        props.set(QStringLiteral("has_conversation"), hooks.aiHasConversation());
    props.set(QStringLiteral("is_running"), m_wasAssistantRunning);
    hooks.aiChatOpened(surface, props);
}

void AppShellState::onAiSwitchChanged()
{
    // Same order as in onRouterChanged: report first, then clear the mark.
    checkAiOpen({});
    if (aiOpen())
        m_replyUnseen = false;
    emit changed();
}

void AppShellState::onResizeUpdate(double dx)
{
    m_isResizing = true;
    // Clamped before snapping, so the mode is worked out from a width within the limits.
    m_sidebarWidth = std::clamp(m_sidebarWidth + dx, SidebarMetrics::kCompactWidth, SidebarMetrics::kMaxWidth);
    snapSidebarMode(false);
    emit changed();
}

void AppShellState::onResizeEnd()
{
    m_isResizing = false;
    snapSidebarMode(true);
    emit changed();
}

// Takes both mode and width from the snap result, so the two stay in step. The drag passes false
// while moving and true on release.
void AppShellState::snapSidebarMode(bool snapWidth)
{
    const auto snapped = SidebarMetrics::snap(m_sidebarWidth, snapWidth);
    m_mode = snapped.mode;
    m_sidebarWidth = snapped.width;
    emit changed();
}

void AppShellState::toggleSidebarMode()
{
    if (m_mode == SidebarMode::compact) {
        m_mode = SidebarMode::expanded;
        // Compact mode leaves the stored width alone, so expanding brings it back. A width dragged
        // below the expanded minimum is replaced by the default.
        if (m_sidebarWidth < SidebarMetrics::kExpandedMinWidth)
            m_sidebarWidth = SidebarMetrics::kDefaultExpandedWidth;
    } else {
        m_mode = SidebarMode::compact;
    }
    emit changed();
}

void AppShellState::onSidebarPointerEnter()
{
    if (m_sidebarHidden && !m_sidebarPeeking) {
        m_sidebarPeeking = true;
        emit changed();
    }
}

// A running resize keeps the peeking sidebar shown as well, as the pointer can leave it during the
// drag.
void AppShellState::onSidebarPointerExit(double windowX)
{
    // Leaving across the window's very start edge keeps it shown: the pointer is still
    // where it asked for the sidebar.
    if (m_sidebarHidden && !m_isResizing && m_sidebarPeeking && windowX > 1) {
        m_sidebarPeeking = false;
        emit changed();
    }
}

void AppShellState::toggleSidebarVisibility()
{
    m_sidebarHidden = !m_sidebarHidden;
    // A peek left over from before would show the sidebar that was just hidden.
    m_sidebarPeeking = false;
    emit changed();
}

void AppShellState::toggleGroup(const QString& label)
{
    // Removing doubles as the test: it returns false when the label was not in the set, and the
    // label is then inserted.
    if (!m_collapsedGroups.remove(label))
        m_collapsedGroups.insert(label);
    emit changed();
}

void AppShellState::onAiResizeUpdate(double dx)
{
    m_isResizing = true;
    // Subtracted, unlike the sidebar: with a width of 400, a dx of 30 gives 370, before the limits
    // apply.
    m_aiPanelWidth = std::clamp(m_aiPanelWidth - dx, AiPanelMetrics::kMinWidth, AiPanelMetrics::kMaxWidth);
    emit changed();
}

void AppShellState::onAiResizeEnd()
{
    m_isResizing = false;
    emit changed();
}

void AppShellState::toggleAi(const QString& from)
{
    if (!m_host)
        return;
    // Noted before the host is told, since its signal leads to checkAiOpen, which reads the
    // source. It is recorded only for an opening, not for a closing.
    if (!aiVisible() && !from.isEmpty())
        m_pendingAiOpenSource = from;
    m_host->setAiVisible(!aiVisible());
}

void AppShellState::setAiSheetPortal(QObject* portal, bool active)
{
    // Skips calls that would change nothing, which also keeps a repeated activation from adding a
    // second connection.
    if (!portal || m_aiSheets.contains(portal) == active)
        return;
    if (active) {
        m_aiSheets.insert(portal);
        // A portal destroyed while active would stay in the set and make later openings report
        // "sheet". The pointer serves only as a key here.
        connect(portal, &QObject::destroyed, this, [this, portal] {
            if (m_aiSheets.remove(portal))
                emit changed();
        });
    } else {
        m_aiSheets.remove(portal);
        // Without this, activating the same portal again would leave two connections behind.
        disconnect(portal, &QObject::destroyed, this, nullptr);
    }
    emit changed();
}

void AppShellState::switchBranch(int branch, bool resetOnReselect)
{
    if (!m_router || branch < 0 || branch >= kBranchCount)
        return;
    const QString& last = m_branchLocations[std::size_t(branch)];
    const bool reset = resetOnReselect && branch == m_branch;
    // Goes back to where the branch was left, or to its root on a first visit or a reset. With
    // "/home/chat/r1" remembered, reselecting the chats with reset gives "/home/chat". The
    // conditional yields a copy, so go does not hold a reference to the slot that onRouterChanged
    // overwrites.
    m_router->go(reset || last.isEmpty() ? branchRoot(branch) : last);
}

void AppShellState::openCollectionList()
{
    if (!m_router)
        return;
    switchBranch(Collections);
    m_router->go(branchRoot(Collections));
}

void AppShellState::openCollection(const QString& uid)
{
    if (!m_router || uid.isEmpty())
        return;
    // The port hears of the opening and its origin before the navigation begins.
    if (environment().collections)
        environment().collections->openingCollection(QStringLiteral("sidebar"));
    m_router->go(SidebarCollectionList::detailsPath(uid));
}

void AppShellState::openSettings(const QString& section, const QString& open)
{
    if (!m_router)
        return;
    RouteQuery query;
    if (!section.isEmpty())
        query.push_back({QStringLiteral("section"), section});
    if (!open.isEmpty())
        query.push_back({QStringLiteral("open"), open});
    // Pushed, not replaced, so leaving the settings returns to the page below. The section "help"
    // gives "/settings?section=help".
    m_router->push(query.empty() ? QStringLiteral("/settings") : RoutePaths::build(RoutePath::settings, {}, query));
}

void AppShellState::openSearch()
{
    if (environment().hooks.openSearch)
        environment().hooks.openSearch();
}

void AppShellState::refreshUnread()
{
    async::detach(refreshUnreadAsync(), "unread refresh");
}

Future<void> AppShellState::refreshUnreadAsync()
{
    if (!environment().hooks.fetchTotalUnreadCount)
        co_return;
    // After the await this object may be gone, so from there on members are reached through the
    // guarded pointer.
    QPointer<AppShellState> self(this);
    // Numbers the request: if request 2 is made while 1 is still waiting, the answer to 1 finds 2
    // stored and is dropped.
    const quint64 request = ++m_unreadRequest;
    try {
        Future<int> answer = environment().hooks.fetchTotalUnreadCount();
        const int total = co_await answer;
        // An older refresh finishing after a newer one was asked for must not overwrite it.
        if (!self || request != self->m_unreadRequest || total == self->m_unreadChatsTotal)
            co_return;
        self->m_unreadChatsTotal = total;
        emit self->changed();
    } catch (const std::exception& e) {
        // A failed fetch keeps the last total on display. The error text goes to the debug log
        // alone.
        qCWarning(lcShell) << "APP SHELL: unread count failed";
        qCDebug(lcShell).noquote() << e.what();
    }
}

void AppShellState::setApplicationActive(bool active)
{
    if (active == m_appActive)
        return;
    m_appActive = active;
    updateChatVisible();
    // Coming back to the foreground catches up on invites, unread count and workspace data; going
    // to the background only updates the chat's visibility.
    if (active) {
        if (environment().invites) {
            QPointer<AppShellState> self(this);
            Future<void> sync = environment().invites->syncInvites();
            // Invites arrive after this method has returned, so they need an announcement of their
            // own besides the one at the end.
            sync.onComplete([self] {
                if (self)
                    emit self->changed();
            });
        }
        refreshUnread();
        if (environment().hooks.syncWorkspaceData)
            environment().hooks.syncWorkspaceData();
    }
    emit changed();
}

void AppShellState::setAssistantRunning(bool running)
{
    // Marks a reply as unseen when a run ends while the assistant is closed. The previous value is
    // needed for this test, so it is overwritten last.
    if (m_wasAssistantRunning && !running && !aiOpen()) {
        m_replyFinishedAt = QDateTime::currentDateTime();
        m_replyUnseen = true;
        emit changed();
    }
    m_wasAssistantRunning = running;
}

} // namespace pellum::app
