/*
 * Turns the route the screen is given into the panel it shows, a record or the settings, and into
 * that panel's width. A new collection leads from `setRoute` to `checkCollectionAccess`, which
 * starts the service if needed, looks for the collection and then hands over to
 * `openInitialRecord` or `openSettingsDefault`. Panel switches meet in `setPanel`, and `relayout`
 * derives the geometry from the panel, the custom width and the expand and chat flags. The
 * coroutines may resume after the route has moved on, so they compare the current state with
 * copies taken before they waited. `end` is final: openings, panel changes and navigation stop
 * there.
 */
#include "features/collection/layouts/CollectionScreenState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/logging/LogCategories.h"
#include "features/collection/settings/CollectionSettingsController.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"

#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <algorithm>

namespace pellum::collection {

namespace collection_screen_local {

PanelGeometry::Panel geometryPanel(CollectionScreenState::Panel panel)
{
    switch (panel) {
    case CollectionScreenState::Panel::Record: return PanelGeometry::Panel::record;
    case CollectionScreenState::Panel::Settings: return PanelGeometry::Panel::settings;
    case CollectionScreenState::Panel::None: break;
    }
    return PanelGeometry::Panel::none;
}

// Encoding keeps a uid in one piece inside a query: "a&b" becomes "a%26b" and cannot start a
// second parameter. The encoded bytes are plain ASCII, so reading them as Latin-1 loses nothing.
QString percentEncoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Compares exactly, without a tolerance, so even a tiny change of width counts as a new layout.
bool sameLayout(const PanelGeometry::Layout& a, const PanelGeometry::Layout& b)
{
    return a.full == b.full && a.dual == b.dual && a.chatsInstead == b.chatsInstead && a.resizable == b.resizable
           && a.minimum == b.minimum && a.maximum == b.maximum && a.width == b.width;
}

} // namespace collection_screen_local

// Both helpers are children of this object, so Qt deletes them with it.
CollectionScreenState::CollectionScreenState(QObject* parent)
    : QObject(parent), m_sharedWidth(new PanelWidth(this)), m_settings(new CollectionSettingsController(this))
{
}

CollectionScreenState::~CollectionScreenState() = default;

// Host and route may arrive in either order. `m_checked` keeps a later change of host from opening
// the same collection a second time. The settings controller gets the host before `hostChanged`
// goes out, so listeners find both in step.
void CollectionScreenState::setHost(CollectionFeatureHost* host)
{
    if (m_host == host)
        return;
    m_host = host;
    m_settings->setHost(host);
    emit hostChanged();
    emit collectionKnownChanged();
    // A route given before the host is checked once the host is there.
    if (m_routed && !m_checked && m_host)
        async::detach(checkCollectionAccess(), "collection screen: opening");
}

void CollectionScreenState::setScope(CollectionScopeState* scope)
{
    if (m_scope == scope)
        return;
    // Without this the former scope would go on announcing changes for a screen that no longer
    // shows it.
    if (m_scope)
        disconnect(m_scope, &CollectionScopeState::collectionChanged, this, nullptr);
    m_scope = scope;
    // The collection can reach the device while the opening still waits (a sync that
    // another one holds up): the scope finding it is when the screen shows it.
    if (m_scope)
        connect(m_scope, &CollectionScopeState::collectionChanged, this, &CollectionScreenState::collectionKnownChanged);
    emit scopeChanged();
    emit collectionKnownChanged();
}

void CollectionScreenState::setEmbedded(bool embedded)
{
    if (m_embedded == embedded)
        return;
    m_embedded = embedded;
    emit embeddedChanged();
}

// The shell kind is no input of `relayout`, so the layout stays as it is; it does enter
// `coveredWidth`, hence the geometry signal.
void CollectionScreenState::setMobileShell(bool mobile)
{
    if (m_mobileShell == mobile)
        return;
    m_mobileShell = mobile;
    emit geometryChanged();
    emit pagesChanged();
}

void CollectionScreenState::setAvailableWidth(double width)
{
    // A negative width counts as zero: -5 becomes 0, and if the width was already 0 nothing is
    // laid out again.
    width = std::max(0.0, width);
    if (m_available == width)
        return;
    m_available = width;
    relayout();
    emit geometryChanged();
}

// Asks the port anew on each call and keeps no answer, so `collectionKnownChanged` has to be
// emitted wherever the answer may have changed.
bool CollectionScreenState::collectionKnown() const
{
    if (!m_host || m_collectionId.isEmpty() || !m_host->scopePorts().collections)
        return false;
    const std::vector<Collection> all = m_host->scopePorts().collections();
    return std::any_of(all.begin(), all.end(), [&](const Collection& c) { return c.uid() == m_collectionId; });
}

double CollectionScreenState::coveredWidth() const
{
    return PanelGeometry::coveredWidth(m_mobileShell, collection_screen_local::geometryPanel(m_panel), m_layout.full,
                                       m_layout.width, m_available);
}

// A flag set by opening or closing the chats wins over the record's own default. Unset and false
// differ: unset asks `opensWithChats`, while false keeps the chats closed even for a record that
// would open with them.
bool CollectionScreenState::chatsWanted() const
{
    if (m_panel != Panel::Record || !m_record)
        return false;
    if (m_chatsFlag)
        return *m_chatsFlag;
    return opensWithChats();
}

bool CollectionScreenState::opensWithChats() const
{
    const CollectionScreenPorts* ports = m_host ? &m_host->screenPorts() : nullptr;
    return m_record && ports && ports->opensWithChats && ports->opensWithChats(*m_record);
}

// --- route ---

void CollectionScreenState::setRoute(const QString& collectionId, const QString& recordId, bool unreviewed,
                                     bool settings)
{
    if (m_ended)
        return;
    // The former values are copied before the members are overwritten, because the branches below
    // act on what changed and not on the values alone.
    const bool first = !m_routed;
    const QString previousCollection = m_collectionId;
    const QString previousRecord = m_recordId;
    const bool previousSettings = m_openSettingsFlag;
    m_routed = true;
    m_collectionId = collectionId;
    m_recordId = recordId;
    m_unreviewed = unreviewed;
    m_openSettingsFlag = settings;
    emit routeChanged();
    if (first) {
        emit collectionKnownChanged();
        if (m_host)
            async::detach(checkCollectionAccess(), "collection screen: opening");
        return;
    }
    if (collectionId != previousCollection) {
        // Passing false leaves the location alone, since it already names the new collection.
        // Closing also raises `m_openRequests`, so a record lookup begun for the former collection
        // is dropped when it returns.
        closePanel(false);
        m_loadFailed = false;
        m_checked = false;
        emit collectionKnownChanged();
        if (m_host)
            async::detach(checkCollectionAccess(), "collection screen: opening");
        return;
    }
    // Reacts to the flag turning on, not to its being on, so a repeated route does not reopen the
    // settings. It also comes before the record: a route that brings both opens the settings and
    // leaves the record unopened here.
    if (settings && !previousSettings) {
        openSettingsDefault();
        return;
    }
    if (recordId == previousRecord)
        return;
    if (!recordId.isEmpty()) {
        async::detach(openInitialRecord(recordId), "collection screen: opening a record");
        return;
    }
    // `closePanel` clears the panel before it navigates, so a route emptied by closing does not
    // match here and the record is not named again.
    if (m_panel == Panel::Record && m_record && m_record->uid() == previousRecord) {
        // The location lost the record that is still open: name it again after this turn.
        const QString uid = previousRecord;
        QTimer::singleShot(0, this, [this, uid, collection = m_collectionId] {
            // By the time the timer fires the user may have closed the record, opened another or
            // changed collection; then the location must stay as it is.
            if (m_ended || m_collectionId != collection || !m_recordId.isEmpty() || recordUid() != uid)
                return;
            navigate(recordRoute(m_collectionId, uid));
        });
        return;
    }
    closePanel(false);
}

// The failure is cleared and announced before the new attempt, so the screen leaves its failed
// state while the service starts again.
void CollectionScreenState::retry()
{
    if (m_ended)
        return;
    m_loadFailed = false;
    emit collectionKnownChanged();
    async::detach(checkCollectionAccess(), "collection screen: opening");
}

Future<void> CollectionScreenState::checkCollectionAccess()
{
    if (m_collectionId.isEmpty() || !m_host || m_ended)
        co_return;
    // Set before the first wait, so that `setHost` does not start a second check while this one is
    // suspended.
    m_checked = true;
    const QString collection = m_collectionId;
    const CollectionScopePorts& scopePorts = m_host->scopePorts();
    const CollectionScreenPorts& ports = m_host->screenPorts();
    // An unset `isStarted` port counts as started, and the start step is skipped.
    const bool started = !ports.isStarted || ports.isStarted();
    if (!started && scopePorts.start) {
        try {
            co_await guarded(this, scopePorts.start());
        } catch (const std::exception& e) {
            // Once the owner is gone no member may be touched, so this exception is passed on
            // before the handling below.
            if (async::isOwnerGone(std::current_exception()))
                throw;
            qCWarning(lcCollectionScreens).noquote() << "COLLECTION SCREEN: loading failed:" << e.what();
            // A failure that belongs to a collection left in the meantime must not mark the
            // current one as failed.
            if (!m_ended && m_collectionId == collection) {
                m_loadFailed = true;
                emit collectionKnownChanged();
            }
            co_return;
        }
    }
    if (m_ended || m_collectionId != collection)
        co_return;
    emit collectionKnownChanged();
    // The result of the sync is ignored on purpose of the next test: what counts is whether the
    // collection is known afterwards.
    if (!collectionKnown() && isConnected()) {
        // A link to a collection made since the last sync: look once more after a sync.
        co_await guarded(this, trySync());
        if (m_ended || m_collectionId != collection)
            co_return;
        emit collectionKnownChanged();
    }
    if (!collectionKnown()) {
        warn(QStringLiteral("collections.unavailable_message"));
        navigate(QStringLiteral("/home/collections"));
        co_return;
    }
    if (ports.collectionOpened)
        ports.collectionOpened(collection);
    // The syncs run detached, so opening the record below does not wait for them.
    syncCollection();
    // Reads the member now instead of a copy from the start: the route may have moved to another
    // record of the same collection during the waits.
    if (!m_recordId.isEmpty())
        async::detach(openInitialRecord(m_recordId), "collection screen: opening a record");
    if (m_openSettingsFlag)
        openSettingsDefault();
}

// Starts up to three syncs that do not wait for each other, so one failing does not hold back the
// rest. Offline or before the service has started it returns silently. The collection sync goes
// through `runCollectionSync`, which tells the user about a failure.
void CollectionScreenState::syncCollection()
{
    if (!m_host || m_ended || !isConnected())
        return;
    const CollectionScreenPorts& ports = m_host->screenPorts();
    if (ports.isStarted && !ports.isStarted())
        return;
    const CollectionSyncPorts& syncs = m_host->syncPorts();
    if (syncs.contacts)
        async::detach(syncs.contacts(), "collection screen: contact sync");
    async::detach(runCollectionSync(), "collection screen: collection sync");
    if (syncs.extraction && syncs.extractionInitialized && syncs.extractionInitialized())
        async::detach(syncs.extraction(), "collection screen: extraction sync");
}

// Turns a failed sync into false, so that callers choose what to do: `runCollectionSync` warns,
// `checkCollectionAccess` goes on with what is stored. Needs a host with a `collections` sync
// port.
Future<bool> CollectionScreenState::trySync()
{
    try {
        co_await guarded(this, m_host->syncPorts().collections());
        co_return true;
    } catch (const std::exception& e) {
        if (async::isOwnerGone(std::current_exception()))
            throw;
        qCWarning(lcCollectionScreens).noquote() << "COLLECTION SCREEN: sync failed:" << e.what();
    }
    co_return false;
}

Future<void> CollectionScreenState::runCollectionSync()
{
    const bool synced = co_await guarded(this, trySync());
    if (synced || m_ended)
        co_return;
    // The message bar can outlast the screen, so the retry action holds a guarded pointer and does
    // nothing once the screen is deleted.
    QPointer<CollectionScreenState> self(this);
    warn(QStringLiteral("collections.refresh_failed"), QStringLiteral("common.retry"), [self] {
        if (self)
            self->syncCollection();
    });
}

// A failed lookup throws to the caller, unlike in `targetOfChange`; `openInitialRecord` then
// treats the record as not found.
Future<std::optional<Record>> CollectionScreenState::lookUpRecord(QString uid)
{
    if (!m_host || !m_host->screenPorts().recordByUid)
        co_return std::nullopt;
    co_return co_await guarded(this, m_host->screenPorts().recordByUid(std::move(uid)));
}

// Failures are logged and answered with none, so that `openInitialRecord` can still try the
// backend.
Future<std::optional<QString>> CollectionScreenState::targetOfChange(QString uid)
{
    if (!m_host || !m_host->screenPorts().recordOfChange)
        co_return std::nullopt;
    try {
        co_return co_await guarded(this, m_host->screenPorts().recordOfChange(std::move(uid)));
    } catch (const std::exception& e) {
        if (async::isOwnerGone(std::current_exception()))
            throw;
        qCWarning(lcCollectionScreens).noquote() << "COLLECTION SCREEN: change rows are unavailable:" << e.what();
    }
    co_return std::nullopt;
}

// Looks for the id in three steps: as a stored record, as the uid of a change that leads to its
// record, and last as a record to be read from the backend. Nothing is done when that record is
// already open, which is also how a route echoed back after `openRow` ends.
Future<void> CollectionScreenState::openInitialRecord(QString id)
{
    if (m_ended || !m_host || id.isEmpty())
        co_return;
    if (m_panel == Panel::Record && recordUid() == id)
        co_return;
    const int request = ++m_openRequests;
    emit panelChanged();
    const QString collection = m_collectionId;
    // If the lookup of r1 is slow and the route moves to r2, the request number goes from 1 to 2
    // and the late answer for r1 is dropped. The id is compared too, since the route can change
    // without a new request.
    const auto stillWanted = [this, request, collection, id] {
        return !m_ended && m_openRequests == request && m_collectionId == collection && m_recordId == id;
    };
    std::optional<Record> record;
    bool throughChange = false;
    try {
        record = co_await guarded(this, lookUpRecord(id));
        if (!record) {
            if (const std::optional<QString> target = co_await guarded(this, targetOfChange(id))) {
                record = co_await guarded(this, lookUpRecord(*target));
                throughChange = record.has_value();
            }
        }
        // Asking `stillWanted` here saves a backend read for a record nobody waits for any more.
        if (!record && m_host && m_host->screenPorts().pullRecord && isConnected() && stillWanted()) {
            // A link to a record made since the last sync: read it from the backend once.
            try {
                // A failed pull is only logged; the lookup after it still runs and settles whether
                // the record is there.
                co_await guarded(this, m_host->screenPorts().pullRecord(id));
            } catch (const std::exception& e) {
                if (async::isOwnerGone(std::current_exception()))
                    throw;
                qCWarning(lcCollectionScreens).noquote() << "COLLECTION SCREEN: record sync failed:" << e.what();
            }
            record = co_await guarded(this, lookUpRecord(id));
        }
    } catch (const std::exception& e) {
        if (async::isOwnerGone(std::current_exception()))
            throw;
        qCWarning(lcCollectionScreens).noquote() << "COLLECTION SCREEN: record lookup failed:" << e.what();
        record.reset();
    }
    if (!stillWanted())
        co_return;
    // A record of another collection is handled like a missing one, even though the lookup found
    // it.
    if (record && record->collectionUid() == collection) {
        selectRecord(*record);
        // The location still names the change, so it is replaced by the record's own uid. The
        // route that follows finds the record already open and stops early.
        if (throughChange && !m_embedded)
            navigate(recordRoute(collection, record->uid()));
        co_return;
    }
    // An embedded screen does not own the location, so it just closes the panel, without a message
    // or navigation.
    if (m_embedded) {
        closePanel(false);
        co_return;
    }
    warn(QStringLiteral("collections.unavailable_message"));
    navigate(collectionRoute());
}

// --- panels ---

void CollectionScreenState::selectRecord(const Record& record, bool isNew)
{
    if (m_ended)
        return;
    // Selecting the open record again keeps its panel as it is, including the chat flag and the
    // copy held in `m_record`.
    if (m_panel == Panel::Record && m_record && m_record->uid() == record.uid())
        return;
    // The custom width and the expanded state are left alone, so moving from record to record
    // keeps the panel's size. The chat flag is cleared, so each newly selected record starts from
    // its own default.
    m_record = record;
    m_recordIsNew = isNew;
    m_settingsStep.clear();
    m_chatsFlag.reset();
    setPanel(Panel::Record);
}

void CollectionScreenState::openRow(const QString& uid)
{
    if (m_ended || !m_scope)
        return;
    const auto& rows = m_scope->rows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const CollectionRow& r) { return r.record.uid() == uid; });
    if (row == rows.end())
        return;
    // A copy, because the signals sent while selecting can lead to the rows being changed, which
    // would leave `row` dangling before `navigate` uses it.
    const Record record = row->record;
    selectRecord(record);
    if (!m_embedded)
        navigate(recordRoute(record.collectionUid(), record.uid()));
}

// The scope is told before its rows are searched, and also when `toUid` turns out not to be among
// them.
void CollectionScreenState::openNextDraft(const QString& fromUid, const QString& toUid)
{
    if (m_scope)
        m_scope->continuedFrom(fromUid, toUid);
    openRow(toUid);
}

void CollectionScreenState::openSettings(const QString& step)
{
    if (m_ended)
        return;
    m_record.reset();
    m_recordIsNew = false;
    m_settingsStep = step.isEmpty() ? QString::fromLatin1(kDefaultSettingsStep) : step;
    // Restarted before `setPanel`, so that whoever reacts to the panel signal finds the controller
    // at the right step.
    m_settings->restart(m_settingsStep);
    m_chatsFlag.reset();
    m_customWidth.reset();
    m_expanded = false;
    setPanel(Panel::Settings);
}

// Waits for the next turn of the event loop and checks everything again there, since the route may
// change before then. Settings already open keep their current step. Going to the plain collection
// route afterwards drops the settings request from the location, so a later request counts as new
// in `setRoute`.
void CollectionScreenState::openSettingsDefault()
{
    if (m_collectionId.isEmpty())
        return;
    const QString collection = m_collectionId;
    QTimer::singleShot(0, this, [this, collection] {
        if (m_ended || m_collectionId != collection || !m_openSettingsFlag || !collectionKnown())
            return;
        if (m_panel != Panel::Settings)
            openSettings();
        if (!m_embedded)
            navigate(collectionRoute());
    });
}

void CollectionScreenState::closePanel(bool routeUpdate)
{
    if (m_ended)
        return;
    // Outdates a record lookup under way, which would otherwise reopen the panel after it was
    // closed.
    ++m_openRequests;
    resetPanelState();
    emit panelChanged();
    if (routeUpdate && !m_embedded && !m_recordId.isEmpty() && !m_collectionId.isEmpty())
        navigate(collectionRoute());
}

// The fields are cleared before `setPanel`, because `relayout` and the signal listeners read them
// from there.
void CollectionScreenState::resetPanelState()
{
    m_record.reset();
    m_recordIsNew = false;
    m_settingsStep.clear();
    m_chatsFlag.reset();
    m_customWidth.reset();
    m_expanded = false;
    setPanel(Panel::None);
}

void CollectionScreenState::setPanel(Panel panel)
{
    // Taken before the switch, since leaving a page must be announced as well as entering one;
    // afterwards the old state can no longer be asked.
    const bool pagesBefore = recordPageShown() || settingsSheetShown();
    m_panel = panel;
    // A change of panel ends a drag, whose handle belonged to the former panel.
    m_dragging = false;
    emit panelChanged();
    relayout();
    emit geometryChanged();
    if (pagesBefore || recordPageShown() || settingsSheetShown())
        emit pagesChanged();
}

// Callers run this before `relayout`, so the duration is in place when the width changes. Each
// call raises the generation: after two quick toggles the first timer carries 1, finds 2 and
// leaves the duration alone, so it returns to zero only when the last toggle's time is over.
void CollectionScreenState::animatePanelToggle()
{
    const int generation = ++m_toggleGeneration;
    if (m_toggleDuration != kToggleMs) {
        m_toggleDuration = kToggleMs;
        emit toggleDurationChanged();
    }
    QTimer::singleShot(kToggleMs, this, [this, generation] {
        if (m_ended || generation != m_toggleGeneration || m_toggleDuration == 0)
            return;
        m_toggleDuration = 0;
        emit toggleDurationChanged();
    });
}

void CollectionScreenState::toggleRecordChats()
{
    // With the flag unset and no dual layout this opens the chats, even if the record's default
    // already wanted them; the press then makes the wish explicit.
    if (m_layout.dual || m_chatsFlag.value_or(false))
        closeRecordChats();
    else
        openRecordChats();
}

void CollectionScreenState::openRecordChats()
{
    setRecordChats(true);
}

void CollectionScreenState::closeRecordChats()
{
    setRecordChats(false);
}

void CollectionScreenState::setRecordChats(bool shown)
{
    if (m_ended || m_panel != Panel::Record)
        return;
    animatePanelToggle();
    // A width dragged for the former arrangement is dropped, so the geometry picks one that suits
    // the new arrangement.
    m_customWidth.reset();
    m_chatsFlag = shown;
    relayout();
    emit geometryChanged();
}

void CollectionScreenState::toggleExpand()
{
    if (m_ended || m_panel != Panel::Record)
        return;
    animatePanelToggle();
    m_customWidth.reset();
    // Negates what is drawn and not `m_expanded`, because the layout weighs other inputs too and
    // the two can differ. A press thus asks for the opposite of what the user sees.
    m_expanded = !m_layout.full;
    relayout();
    emit geometryChanged();
}

void CollectionScreenState::beginDrag()
{
    if (m_ended || !m_layout.resizable || m_dragging)
        return;
    m_dragging = true;
    emit geometryChanged();
}

// `dx` is the step since the last call, as it is applied to the width already drawn and not to the
// width at the start of the drag.
void CollectionScreenState::dragBy(double dx, bool rightToLeft)
{
    if (m_ended || m_panel != Panel::Record)
        return;
    applyDragged(
        SidePanelWidth::drag(m_layout.width, dx, rightToLeft, m_layout.minimum, m_layout.maximum).reported);
}

// A value that is not a number, such as undefined from QML, means full width; 420 or the text
// "420" both give 420.
void CollectionScreenState::dragTo(const QVariant& width)
{
    if (m_ended || m_panel != Panel::Record)
        return;
    bool ok = false;
    const double value = width.toDouble(&ok);
    applyDragged(width.isValid() && ok ? std::optional(value) : std::nullopt);
}

// With a maximum of 900, a width of 500 gives a custom width of 500 and no expansion; no width
// gives 900 and expanded.
void CollectionScreenState::applyDragged(std::optional<double> width)
{
    // No width is full width; the custom width then keeps the maximum.
    m_customWidth = width.value_or(m_layout.maximum);
    m_expanded = !width.has_value();
    relayout();
    emit geometryChanged();
}

void CollectionScreenState::endDrag()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    emit geometryChanged();
}

// Emits no signal. Raising the request number makes lookups still waiting drop their result, and
// `m_ended` is not cleared again.
void CollectionScreenState::end()
{
    if (m_ended)
        return;
    m_ended = true;
    ++m_openRequests;
    m_record.reset();
}

// Does not emit `geometryChanged`; each caller does so afterwards, and must set the panel, width
// and flags before calling.
void CollectionScreenState::relayout()
{
    PanelGeometry::Inputs in;
    in.available = m_available;
    in.panel = collection_screen_local::geometryPanel(m_panel);
    in.expanded = m_expanded;
    in.customWidth = m_customWidth;
    in.chatsWanted = chatsWanted();
    in.chatsFlag = m_chatsFlag;
    const PanelGeometry::Layout next = PanelGeometry::layout(in);
    if (m_panel == Panel::None) {
        // Without a panel the drawn width keeps its value for the next opening's slide.
        m_layout.full = false;
        m_layout.dual = false;
        m_layout.chatsInstead = false;
        m_layout.resizable = false;
        return;
    }
    if (!collection_screen_local::sameLayout(m_layout, next))
        m_layout = next;
    m_sharedWidth->setValue(m_layout.width);
}

// --- helpers ---

void CollectionScreenState::navigate(const QString& location) const
{
    // After the end the location belongs to whatever screen follows, so a late call must not
    // replace it.
    if (m_ended || !m_host || !m_host->screenPorts().navigate)
        return;
    m_host->screenPorts().navigate(location);
}

// Takes translation keys, not finished texts. Without an action key the label is passed on empty.
void CollectionScreenState::warn(const QString& key, const QString& actionKey, std::function<void()> action) const
{
    if (!m_host || !m_host->screenPorts().warn)
        return;
    m_host->screenPorts().warn(text(key), actionKey.isEmpty() ? QString() : text(actionKey), std::move(action));
}

// Without a host the key itself is returned, so the result is not empty for a real key.
QString CollectionScreenState::text(const QString& key) const
{
    return m_host ? m_host->t(key) : key;
}

QString CollectionScreenState::collectionRoute() const
{
    return QStringLiteral("/home/collections/") + m_collectionId;
}

// Collection c1 and uid "a b" give /home/collections/c1?recordId=a%20b.
QString CollectionScreenState::recordRoute(const QString& collection, const QString& uid)
{
    return QStringLiteral("/home/collections/") + collection + QStringLiteral("?recordId=")
           + collection_screen_local::percentEncoded(uid);
}

// No host counts as offline, so the callers skip their syncs and backend reads.
bool CollectionScreenState::isConnected() const
{
    return m_host && m_host->isConnected();
}

} // namespace pellum::collection
