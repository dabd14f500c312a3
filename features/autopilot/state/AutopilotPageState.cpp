/*
 * Gathers what the autopilot page shows from the host's ports and its activity, and tells the
 * views to re-read it by moving one revision. Work begins in start(), which needs both a host and
 * the end of QML construction, in whichever order they come. From then on listeners, loads and
 * user actions change the state and call bump(), while the getters work out their answers on
 * demand. A load runs three coroutines that each catch their own failure, so one failing leaves
 * the others to finish, and only the extraction part can bring up the error body.
 */
#include "features/autopilot/state/AutopilotPageState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/logging/LogText.h"
#include "features/autopilot/state/AutopilotActivity.h"
#include "features/autopilot/state/AutopilotHost.h"
#include "features/autopilot/state/AutopilotRunRow.h"
#include "features/autopilot/state/AutopilotTabs.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcAutopilot)

namespace pellum::autopilot {

namespace {

const QString kDrafts = QStringLiteral("drafts");
const QString kCollections = QStringLiteral("collections");
const QString kHistory = QStringLiteral("history");

} // namespace

AutopilotPageState::AutopilotPageState(QObject* parent) : QObject(parent) {}

AutopilotPageState::~AutopilotPageState()
{
    // Nothing is registered before start(), so a page that never started has nothing to undo.
    if (!m_started || !m_host)
        return;
    // When a newer page has taken over the name, removing it here would cut off that page's
    // listener instead of this one's.
    if (m_host->collectionsListener() == this)
        m_host->ports().removeListener(kListenerName);
    m_host->activity().unlisten(m_activityListener);
    if (m_unwatchUnreviewed)
        m_unwatchUnreviewed();
    QObject::disconnect(m_scrollConnection);
}

void AutopilotPageState::componentComplete()
{
    m_complete = true;
    start();
}

void AutopilotPageState::setHost(AutopilotHost* host)
{
    // The host is fixed once the page has started, because the listeners are registered with that
    // host and the destructor undoes them there.
    if (m_host == host || m_started)
        return;
    m_host = host;
    emit hostChanged();
    start();
}

void AutopilotPageState::setInitialTab(const QString& tab)
{
    if (m_initialTab == tab)
        return;
    m_initialTab = tab;
    // Before the start the tab follows the input; afterwards a changed input leaves the user on
    // the tab they are looking at.
    if (!m_started)
        m_tab = tabOf(tab);
    emit inputsChanged();
}

void AutopilotPageState::setEntryPoint(const QString& entryPoint)
{
    if (m_entryPoint == entryPoint)
        return;
    m_entryPoint = entryPoint;
    emit inputsChanged();
    bump();
}

void AutopilotPageState::setCollection(const QString& collection)
{
    // A new collection only names the card to highlight from the next build on.
    if (m_collection == collection)
        return;
    m_collection = collection;
    emit inputsChanged();
    bump();
}

void AutopilotPageState::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    emit shownChanged();
}

QString AutopilotPageState::tabOf(const QString& name)
{
    if (name == kCollections || name == kHistory)
        return name;
    return kDrafts;
}

QString AutopilotPageState::entryPointOf(const QString& entry)
{
    if (entry.isEmpty())
        return QStringLiteral("tab");
    static const QStringList known{QStringLiteral("tab"), QStringLiteral("notification"), QStringLiteral("ask_ai"),
                                   QStringLiteral("ai_reads")};
    return known.contains(entry) ? entry : QStringLiteral("other");
}

void AutopilotPageState::start()
{
    // Both componentComplete() and setHost() call this, and the later of the two gets through.
    // m_started keeps the registrations and the view report to one time per page.
    if (m_started || !m_complete || !m_host)
        return;
    m_started = true;
    m_tab = tabOf(m_initialTab);
    const AutopilotPagePorts& ports = m_host->ports();
    m_host->setCollectionsListener(this);
    // The callback holds the page through a QPointer, so a call that comes after the page is
    // destroyed does nothing.
    ports.setListener(kListenerName, [self = QPointer<AutopilotPageState>(this)] {
        if (self)
            self->bump();
    });
    m_activityListener = m_host->activity().listen([this] { onActivity(); });
    m_unwatchUnreviewed = ports.watchUnreviewed([self = QPointer<AutopilotPageState>(this)] {
        if (self)
            self->bump();
    });
    ports.tabViewed(entryPointOf(m_entryPoint), m_tab);
    async::detach(load(), "loading the autopilot page");
    m_scrollConnection = connect(m_host, &AutopilotHost::scrollRequested, this, &AutopilotPageState::onScrollRequest);
    // A request made before the connection above existed did not reach this page as a signal, so
    // the target kept by the host is checked once here.
    if (m_host->pendingScrollTarget())
        emit scrollToHighlight(1);
    emit tabChanged();
    bump();
}

void AutopilotPageState::bump()
{
    ++m_revision;
    emit changed();
}

void AutopilotPageState::onActivity()
{
    AutopilotActivity& activity = m_host->activity();
    activity.loadCurrentRun();
    // A stop counts as under way until the activity reports that nothing is running.
    if (m_stopping && !activity.isRunning())
        m_stopping = false;
    bump();
}

QString AutopilotPageState::body() const
{
    if (!m_host)
        return QStringLiteral("empty");
    // An existing agent keeps the pane up even after a failed load; the failure decides between
    // "error" and "empty" only when there is no agent.
    const bool neverSetUp = !m_host->activity().ports().agent().has_value();
    if (neverSetUp && m_loadFailed)
        return QStringLiteral("error");
    if (neverSetUp)
        return QStringLiteral("empty");
    return QStringLiteral("pane");
}

bool AutopilotPageState::hasCollections() const
{
    return m_host && !m_host->activity().ports().collections().empty();
}

QString AutopilotPageState::draftsBadge() const
{
    if (!m_host)
        return {};
    int total = 0;
    for (const int count : m_host->ports().unreviewedCounts())
        total += count;
    if (total <= 0)
        return {};
    // A total of 99 shows as "99", while 100 and above show as "99+".
    return total >= 100 ? QStringLiteral("99+") : QString::number(total);
}

void AutopilotPageState::setStopping(bool stopping)
{
    if (m_stopping == stopping)
        return;
    m_stopping = stopping;
    bump();
}

QString AutopilotPageState::highlightCollection() const
{
    if (m_collection.isEmpty())
        return {};
    // The route's collection is highlighted only on the tab its entry point leads to: collections
    // for "ai_reads", drafts for "ask_ai". With "ai_reads" on the history tab, for example,
    // nothing is named.
    const bool named = (m_entryPoint == QStringLiteral("ai_reads") && m_tab == kCollections)
                       || (m_entryPoint == QStringLiteral("ask_ai") && m_tab == kDrafts);
    const bool requested = m_host && m_host->pendingScrollTarget() && m_tab == kCollections;
    // A pending scroll request takes precedence over the collection the route named.
    if (requested)
        return *m_host->pendingScrollTarget();
    return named ? m_collection : QString();
}

QStringList AutopilotPageState::draftsOrder() const
{
    if (!m_host)
        return {};
    const AutopilotActivity& activity = m_host->activity();
    const std::vector<QString> order = AutopilotTabs::draftsOrder(
        activity.ports().collections(), m_host->ports().unreviewedCounts(),
        [&activity](const QString& uid) { return activity.isOn(uid); });
    return QStringList(order.begin(), order.end());
}

QStringList AutopilotPageState::collectionsOrder() const
{
    if (!m_host)
        return {};
    const AutopilotActivityPorts& ports = m_host->activity().ports();
    const std::vector<QString> order = AutopilotTabs::collectionsOrder(ports.collections(), ports.agent());
    return QStringList(order.begin(), order.end());
}

QStringList AutopilotPageState::collectionRows(double width) const
{
    const QStringList order = collectionsOrder();
    QStringList rows;
    for (const std::vector<QString>& row :
         AutopilotTabs::gridRows(std::vector<QString>(order.begin(), order.end()), width))
        rows.push_back(QStringList(row.begin(), row.end()).join(QChar(0x1)));
    return rows;
}

int AutopilotPageState::unreviewedCount(const QString& collectionUid) const
{
    return m_host ? m_host->ports().unreviewedCounts().value(collectionUid, 0) : 0;
}

bool AutopilotPageState::anyUnreviewed() const
{
    if (!m_host)
        return false;
    for (const int count : m_host->ports().unreviewedCounts())
        if (count > 0)
            return true;
    return false;
}

bool AutopilotPageState::isOn(const QString& collectionUid) const
{
    return m_host && m_host->activity().isOn(collectionUid);
}

QString AutopilotPageState::flashingCard() const
{
    if (!m_host || m_highlightConsumed)
        return {};
    const QString uid = highlightCollection();
    if (uid.isEmpty())
        return {};
    const std::vector<QString> collections = m_host->activity().ports().collections();
    // The highlighted uid may come from the route, so it is checked against the current
    // collections; one that is not among them flashes no card.
    return std::find(collections.begin(), collections.end(), uid) != collections.end() ? uid : QString();
}

const std::vector<extraction::ExtractionRunPtr>& AutopilotPageState::history() const
{
    // The history is fetched at most once per revision, so a view reading many rows does not ask
    // the activity for each. m_historyRevision starts at -1 and m_revision at 0, which makes the
    // first read fetch. A change that skips bump() would leave the old runs showing.
    if (m_historyRevision != m_revision) {
        m_history = m_host ? m_host->activity().history() : std::vector<extraction::ExtractionRunPtr>{};
        m_historyRevision = m_revision;
    }
    return m_history;
}

int AutopilotPageState::historyCount() const
{
    return int(history().size());
}

QVariant AutopilotPageState::historyRow(int index) const
{
    const std::vector<extraction::ExtractionRunPtr>& runs = history();
    // A bad index or a null run gives a default row instead of an invalid variant, so the view can
    // still read its fields.
    if (!m_host || index < 0 || index >= int(runs.size()) || !runs[std::size_t(index)])
        return QVariant::fromValue(AutopilotRunRow{});
    return QVariant::fromValue(AutopilotRunRow::of(m_host->activity(), *runs[std::size_t(index)]));
}

void AutopilotPageState::retry()
{
    // Cleared before loading, so the error body goes away at once and comes back only if this load
    // fails too.
    m_loadFailed = false;
    bump();
    async::detach(load(), "loading the autopilot page");
}

void AutopilotPageState::selectTab(const QString& name)
{
    const QString tab = tabOf(name);
    if (tab != m_tab && tab == kHistory && m_host)
        m_host->ports().tabViewed(QStringLiteral("tab"), kHistory);
    if (tab != m_tab) {
        m_tab = tab;
        emit tabChanged();
        bump();
    }
    // Sent even when the tab did not change, so tapping the current tab still reveals its chip.
    emit revealTab(tab);
}

void AutopilotPageState::consumeHighlight()
{
    if (m_highlightConsumed)
        return;
    // flashingCard() stays empty from here until a new scroll request resets the flag.
    m_highlightConsumed = true;
    bump();
}

void AutopilotPageState::scrolledToHighlight()
{
    // The target lives in the host, so leaving it there would make a page created later scroll to
    // it again.
    if (m_host)
        m_host->clearPendingScrollTarget();
}

bool AutopilotPageState::canCreateCollection() const
{
    return m_host && bool(m_host->ports().createCollection);
}

void AutopilotPageState::createCollection()
{
    // The port is optional, and calling an unset std::function throws.
    if (canCreateCollection())
        m_host->ports().createCollection();
}

void AutopilotPageState::onScrollRequest()
{
    // A hidden page leaves the target pending in the host.
    if (!m_shown)
        return;
    // Each new request gets a flash of its own, even if an earlier one was already shown.
    m_highlightConsumed = false;
    if (m_tab == kCollections) {
        bump();
        emit scrollToHighlight(1);
        return;
    }
    // The collections tab's cards are laid out in the frame after the switch; the scroll
    // waits for the one after that.
    m_tab = kCollections;
    emit tabChanged();
    bump();
    emit scrollToHighlight(2);
}

Future<void> AutopilotPageState::load()
{
    // A count and not a flag, because retry() can start a second load while the first still runs:
    // it goes from 1 to 2, and loading() stays true until both have brought it back to 0.
    ++m_loads;
    bump();
    std::vector<Future<void>> tasks;
    tasks.push_back(loadRooms());
    tasks.push_back(syncExtraction());
    tasks.push_back(syncCollections());
    Future<void> all = async::whenAll(std::move(tasks));
    // If the page is destroyed during the wait, this throws OwnerGoneError, so the lines below
    // never touch a dead object.
    co_await async::guarded(this, all);
    --m_loads;
    bump();
}

Future<void> AutopilotPageState::loadRooms()
{
    try {
        Future<AutopilotRooms> loading = m_host->visibleRooms();
        const AutopilotRooms rooms = co_await async::guarded(this, loading);
        // Setting m_groupChats is what makes chatsLoaded() true. A failed load leaves it unset, or
        // keeps the lists of an earlier load.
        m_groupChats = QStringList(rooms.groups.begin(), rooms.groups.end());
        m_directChats = QStringList(rooms.direct.begin(), rooms.direct.end());
        bump();
    } catch (const async::OwnerGoneError&) {
        throw;
    } catch (...) {
        qCWarning(lcAutopilot).noquote() << logging::text("AI AUTOPILOT: loading chat rooms failed", std::current_exception());
    }
}

Future<void> AutopilotPageState::syncExtraction()
{
    try {
        Future<void> initialized = m_host->ports().initializeExtraction();
        // The order matters: the sync starts after initialization has finished, and the scheduler
        // is woken last. If either step throws, it is not woken.
        co_await async::guarded(this, initialized);
        Future<bool> synced = m_host->ports().syncExtraction();
        co_await async::guarded(this, synced);
        m_host->ports().wake();
    } catch (const async::OwnerGoneError&) {
        // This has to come before the catch-all, whose handler writes members of a page that no
        // longer exists in this case.
        throw;
    } catch (...) {
        qCWarning(lcAutopilot).noquote() << logging::text("AI AUTOPILOT: initializing extraction failed",
                                                          std::current_exception());
        // body() shows this as an error only while there is no agent; retry() clears it.
        m_loadFailed = true;
        bump();
    }
}

Future<void> AutopilotPageState::syncCollections()
{
    try {
        Future<void> synced = m_host->ports().syncCollections();
        co_await async::guarded(this, synced);
    } catch (const async::OwnerGoneError&) {
        throw;
    } catch (...) {
        // Only logged: the page goes on showing the collections the activity already has.
        qCWarning(lcAutopilot).noquote() << logging::text("AI AUTOPILOT: collection sync failed", std::current_exception());
    }
}

} // namespace pellum::autopilot
