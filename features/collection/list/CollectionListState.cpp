/*
 * Feeds the collection list screen by turning the ports' data into cards, counts and a choice of
 * body, and by passing card actions back to those ports. Both ways in, the constructor with ports
 * and setHost(), check the ports and then call start(), which registers the callbacks and detaches
 * init(). From there control runs through init() to the record counts and the sync, and each later
 * data change comes back through onDataChanged(). Cards are not cached: cards() and body() read
 * the ports on every call, so the signals only tell QML to ask again.
 */
#include "features/collection/list/CollectionListState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "core/utils/ScreenSize.h"
#include "features/collection/list/CollectionDeletion.h"
#include "features/collection/list/CollectionFeatureCommon.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "services/collection/analytics/CollectionAnalytics.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <chrono>

namespace pellum::collection {

namespace collection_list_state {

// Ports missing from this list, such as unreviewedCounts or showWarning, are optional, so each use
// has to test them first.
void checkPorts(const CollectionListPorts& p)
{
    requirePorts("CollectionListState",
                 {{"collections", bool(p.collections)}, {"isInitialized", bool(p.isInitialized)},
                  {"initialize", bool(p.initialize)}, {"setListener", bool(p.setListener)},
                  {"removeListener", bool(p.removeListener)}, {"countRecords", bool(p.countRecords)},
                  {"syncs.collections", bool(p.syncs.collections)}, {"deleteCollection", bool(p.deleteCollection)},
                  {"isConnected", bool(p.isConnected)}, {"open", bool(p.open)}});
}

} // namespace collection_list_state

CollectionListState::CollectionListState(QObject* parent) : QObject(parent) {}

CollectionListState::CollectionListState(CollectionListPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports))
{
    // Has to come before start(), which calls several of these ports at once. A throw here leaves
    // the constructor, so the destructor does not run and no listener has been registered yet.
    collection_list_state::checkPorts(m_ports);
    start();
}

CollectionListState::~CollectionListState()
{
    // Without a start the ports were never filled in and nothing was registered, so there is
    // nothing to undo.
    if (!m_started)
        return;
    m_ports.removeListener(kListenerName);
    if (m_stopWatchingUnreviewed)
        m_stopWatchingUnreviewed();
    if (m_stopWatchingAutopilot)
        m_stopWatchingAutopilot();
}

void CollectionListState::setHost(CollectionFeatureHost* host)
{
    // One host for the object's life: start() registers the listener and watchers, and the
    // destructor undoes them through the same ports.
    if (m_host || !host)
        return;
    m_host = host;
    // The whole struct is assigned first, because it would overwrite syncs if that were set
    // earlier.
    m_ports = host->listPorts();
    // The list syncs as the open collection's table and gallery do.
    m_ports.syncs = host->syncPorts();
    collection_list_state::checkPorts(m_ports);
    emit hostChanged();
    start();
}

void CollectionListState::start()
{
    m_started = true;
    // The ports keep these callbacks, so each one checks a QPointer, which turns null once this
    // object is destroyed.
    QPointer<CollectionListState> self(this);
    m_ports.setListener(kListenerName, [self] {
        if (self)
            self->onDataChanged();
    });
    if (m_ports.watchUnreviewedCounts)
        m_stopWatchingUnreviewed = m_ports.watchUnreviewedCounts([self] {
            if (!self)
                return;
            // The version rises before the signal, so a binding that reads it sees a new value and
            // asks unreviewedCount() again.
            ++self->m_unreviewedVersion;
            emit self->unreviewedChanged();
            if (self->m_sortByUnreviewed)
                emit self->cardsChanged();
        });
    if (m_ports.watchAutopilot)
        m_stopWatchingAutopilot = m_ports.watchAutopilot([self] {
            if (self)
                self->autopilotChangedNow();
        });
    async::detach(init(), "collection list start");
    // With m_started set, body() and cards() now answer from the ports, so bindings evaluated
    // before the start must be read again.
    emit bodyChanged();
    emit cardsChanged();
}

Future<void> CollectionListState::init()
{
    if (!m_ports.isInitialized()) {
        try {
            Future<void> started = m_ports.initialize();
            co_await async::guarded(this, started);
        } catch (...) {
            qCWarning(lcCollectionScreens) << "COLLECTION LIST: loading failed"
                                                   << QString::fromStdString(errorText(std::current_exception()));
            setFailed(true);
            co_return;
        }
        // Even with no collections the body changes here, from Skeleton to Empty.
        emit bodyChanged();
        emit cardsChanged();
    }
    async::detach(fetchRecordCounts(), "collection list counts");
    syncCollections();
}

void CollectionListState::syncCollections()
{
    if (!m_ports.isInitialized())
        return;
    if (!m_ports.isConnected()) {
        // This shows as NetworkError only while there are no collections, since body() prefers the
        // grid.
        setFailed(true);
        return;
    }
    async::detach(watchSync(), "collection list sync");
    if (m_ports.syncs.runsExtraction())
        async::detach(m_ports.syncs.extraction(), "collection list extraction sync");
}

Future<void> CollectionListState::watchSync()
{
    try {
        Future<bool> synced = m_ports.syncs.collections();
        co_await async::guarded(this, synced);
    } catch (...) {
        qCWarning(lcCollectionScreens) << "COLLECTION LIST: sync failed"
                                  << QString::fromStdString(errorText(std::current_exception()));
        setFailed(true);
    }
}

Future<void> CollectionListState::fetchRecordCounts()
{
    // A copy that lasts across the wait: answered[i] belongs to all[i], even if the service's list
    // changes meanwhile.
    const std::vector<collection::Collection> all = m_ports.collections();
    std::vector<Future<int>> counts;
    counts.reserve(all.size());
    for (const collection::Collection& c : all)
        counts.push_back(m_ports.countRecords(c.uid()));
    std::vector<int> answered;
    try {
        Future<std::vector<int>> all = async::whenAll(std::move(counts));
        answered = co_await async::guarded(this, all);
    } catch (const async::OwnerGoneError&) {
        throw;
    } catch (...) {
        // The previous counts stay on the cards.
        qCDebug(lcCollectionScreens) << "COLLECTION LIST: a count failed"
                                             << QString::fromStdString(errorText(std::current_exception()));
        co_return;
    }
    QHash<QString, int> next;
    for (std::size_t i = 0; i < all.size() && i < answered.size(); ++i)
        next.insert(all[i].uid(), answered[i]);
    // Replaced as a whole, so collections that are gone lose their entries too.
    m_recordCounts = std::move(next);
    ++m_countsVersion;
    emit countsChanged();
}

void CollectionListState::onDataChanged()
{
    // Set directly rather than through setFailed(), which is silent when the flag is unchanged,
    // while new data can still turn Empty into Grid.
    m_failed = false;
    emit bodyChanged();
    emit cardsChanged();
    // The autopilot's settings may name collections that only now arrived.
    autopilotChangedNow();
    async::detach(fetchRecordCounts(), "collection list counts");
}

void CollectionListState::autopilotChangedNow()
{
    ++m_autopilotVersion;
    emit autopilotChanged();
}

void CollectionListState::setFailed(bool failed)
{
    if (m_failed == failed)
        return;
    m_failed = failed;
    emit bodyChanged();
}

void CollectionListState::setSortByUnreviewed(bool sort)
{
    if (m_sortByUnreviewed == sort)
        return;
    m_sortByUnreviewed = sort;
    emit cardsChanged();
}

// The order of the tests is the rule: collections already present win over a failure, and a
// failure wins over Empty. With two collections and a failed sync the answer is Grid; with none it
// is NetworkError.
int CollectionListState::body() const
{
    if (!m_started)
        return Skeleton;
    if (!m_ports.collections().empty())
        return Grid;
    if (m_failed)
        return NetworkError;
    return m_ports.isInitialized() ? Empty : Skeleton;
}

std::vector<CollectionCard> CollectionListState::cards() const
{
    if (!m_started)
        return {};
    std::vector<collection::Collection> all = m_ports.collections();
    if (m_sortByUnreviewed) {
        // Read once before sorting, so the comparison sees the same counts throughout.
        const QHash<QString, int> unreviewed = m_ports.unreviewedCounts ? m_ports.unreviewedCounts() : QHash<QString, int>{};
        // Highest count first, with ties left in the service's order: A 0, B 3, C 0 becomes B, A,
        // C. A collection without a count sorts as 0.
        std::stable_sort(all.begin(), all.end(), [&](const collection::Collection& a, const collection::Collection& b) {
            return unreviewed.value(a.uid(), 0) > unreviewed.value(b.uid(), 0);
        });
    }
    std::vector<CollectionCard> out;
    out.reserve(all.size());
    for (const collection::Collection& c : all)
        out.push_back({c.uid(), c.name(), c.description()});
    return out;
}

QVariantList CollectionListState::cardsForQml() const
{
    QVariantList out;
    for (const CollectionCard& card : cards())
        out.push_back(QVariant::fromValue(card));
    return out;
}

int CollectionListState::columnsFor(qreal width)
{
    switch (utils::ScreenSize::fromWidth(width)) {
    case utils::ScreenSize::Xs: return 1;
    case utils::ScreenSize::Sm: return 2;
    case utils::ScreenSize::Md: return 3;
    case utils::ScreenSize::Lg:
    case utils::ScreenSize::Xl: return 4;
    }
    return 1;
}

int CollectionListState::rowsFor(int count, int columns)
{
    if (count <= 0 || columns <= 0)
        return 0;
    // Integer division rounded up: 7 cards in 3 columns give 9 / 3 = 3 rows, and 6 cards give 8 /
    // 3 = 2.
    return (count + columns - 1) / columns;
}

int CollectionListState::recordCount(const QString& uid) const
{
    return m_recordCounts.value(uid, 0);
}

int CollectionListState::unreviewedCount(const QString& uid) const
{
    return m_ports.unreviewedCounts ? m_ports.unreviewedCounts().value(uid, 0) : 0;
}

bool CollectionListState::autopilotOn(const QString& uid) const
{
    return m_ports.autopilotOn && m_ports.autopilotOn(uid);
}

void CollectionListState::openLocation(const QString& location)
{
    if (!m_started)
        return;
    // Announced before the navigation starts; the port is optional.
    if (m_ports.openingCollection)
        m_ports.openingCollection(QStringLiteral("list"));
    m_ports.open(location);
}

void CollectionListState::open(const QString& uid)
{
    openLocation(collectionDetailsLocation(uid));
}

void CollectionListState::openUnreviewed(const QString& uid)
{
    openLocation(collectionDetailsLocation(uid, {{QStringLiteral("unreviewed"), QStringLiteral("true")}}));
}

void CollectionListState::openSettings(const QString& uid)
{
    openLocation(collectionDetailsLocation(uid, {{QStringLiteral("settings"), QStringLiteral("true")}}));
}

void CollectionListState::confirmDelete(const QString& uid, bool confirmed)
{
    async::detach(answerDelete(uid, confirmed), "collection delete");
}

// The uid is taken by value because the coroutine can outlive the caller's string.
Future<void> CollectionListState::answerDelete(QString uid, std::optional<bool> confirmed)
{
    if (!m_started)
        co_return;
    // The copy must stay alive until the end, as found points into it. A uid no longer listed ends
    // quietly, without deleteFailed.
    const std::vector<collection::Collection> all = m_ports.collections();
    const auto found = std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.uid() == uid; });
    if (found == all.end())
        co_return;
    Future<bool> deleted = answerCollectionDeletion(this, m_ports, *found, "list", confirmed);
    const bool gone = co_await async::guarded(this, deleted);
    // The card stays after a failure, and the user has been told.
    if (!gone && confirmed.value_or(false))
        emit deleteFailed(uid);
}

// Repeats init() and not start(), so the listener and watchers are not registered twice. If the
// service is already initialized, only the counts and the sync run again.
void CollectionListState::retry()
{
    m_failed = false;
    emit bodyChanged();
    async::detach(init(), "collection list retry");
}

void CollectionListState::pullToRefresh()
{
    async::detach(refresh(), "collection list refresh");
}

Future<void> CollectionListState::refresh()
{
    // The flag is tested and set with no wait between, so a second pull during a running one does
    // nothing.
    if (!m_started || m_refreshing)
        co_return;
    if (!m_ports.isConnected()) {
        if (m_ports.showWarning)
            m_ports.showWarning(m_ports.text ? m_ports.text(QStringLiteral("collections.record_not_synced"))
                                             : QStringLiteral("collections.record_not_synced"));
        co_return;
    }
    m_refreshing = true;
    emit refreshingChanged();
    try {
        Future<void> synced = m_ports.syncs.refresh();
        co_await async::guarded(this, synced);
    } catch (const async::OwnerGoneError&) {
        // Must leave the function: the lines after the handlers write to this object, which is
        // gone by then.
        throw;
    } catch (...) {
        // A failed pull ends the gesture and shows nothing.
        qCDebug(lcCollectionScreens) << "COLLECTION LIST: refresh failed";
    }
    // Reached after success and after an ordinary failure alike, so the indicator cannot stay on.
    m_refreshing = false;
    emit refreshingChanged();
}

} // namespace pellum::collection
