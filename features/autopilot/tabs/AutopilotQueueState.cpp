/*
 * The panel's layout is computed afresh from the stored choices on each read; only the shared
 * width and the shared full-width flag are stored results. A change of state ends in `bump`, which
 * schedules `syncGeometry` to bring those two in line and then emits `changed`. Some toggles write
 * the shared values themselves as well, ahead of that pass. A new setter has to finish with `bump`
 * after its last write, or the views and the shared width keep the old state.
 */
#include "features/autopilot/tabs/AutopilotQueueState.h"

#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"
#include "features/collection/state/CollectionUsage.h"
#include "features/collection/views/CollectionSidePanelState.h"

#include <QtCore/QTimer>

#include <algorithm>

namespace pellum::autopilot {

namespace Geometry = collection::PanelGeometry;

AutopilotQueueState::AutopilotQueueState(QObject* parent) : AutopilotQueueState(Ports{}, parent) {}

AutopilotQueueState::AutopilotQueueState(Ports ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_sharedWidth(new collection::PanelWidth(this))
{
    m_sharedWidth->setValue(kInitialWidth);
}

AutopilotQueueState::~AutopilotQueueState() = default;

collection::CollectionFeatureHost* AutopilotQueueState::host() const
{
    return m_host;
}

void AutopilotQueueState::setHost(collection::CollectionFeatureHost* host)
{
    if (m_host == host)
        return;
    m_host = host;
    QPointer<collection::CollectionFeatureHost> guard(host);
    // Replaces the ports given to the constructor. The closures hold a `QPointer`, so once the
    // host is destroyed, or when it is set to null, they answer false or do nothing.
    m_ports.collectionExists = [guard](const QString& uid) {
        if (!guard || !guard->scopePorts().collections)
            return false;
        const std::vector<collection::Collection> all = guard->scopePorts().collections();
        return std::any_of(all.begin(), all.end(), [&](const collection::Collection& c) { return c.uid() == uid; });
    };
    m_ports.opensWithChats = [guard](const collection::Record& record) {
        return guard && guard->screenPorts().opensWithChats && guard->screenPorts().opensWithChats(record);
    };
    m_ports.countFilterUsed = [guard] {
        if (guard && guard->scopePorts().usage)
            guard->scopePorts().usage->countCollection(collection::CollectionUsageCount::unreviewedFilterUsed);
    };
    bump();
}

void AutopilotQueueState::setAvailableWidth(double width)
{
    if (m_available == width)
        return;
    m_available = width;
    bump();
}

void AutopilotQueueState::setNarrowShell(bool narrow)
{
    if (m_narrowShell == narrow)
        return;
    m_narrowShell = narrow;
    bump();
}

bool AutopilotQueueState::hasQueue() const
{
    // Turns false when the collection disappears, although `m_queueCollection` keeps its uid until
    // the queue is closed.
    return !m_queueCollection.isEmpty() && m_ports.collectionExists && m_ports.collectionExists(m_queueCollection);
}

bool AutopilotQueueState::chatsShown() const
{
    // An explicit choice wins, also when it is false; only an unset one follows the draft.
    if (m_chatsWanted)
        return *m_chatsWanted;
    return m_openDraftRow && m_ports.opensWithChats && m_ports.opensWithChats(m_openDraftRow->record);
}

Geometry::Layout AutopilotQueueState::layout() const
{
    Geometry::Inputs in;
    in.available = m_available;
    in.panel = Geometry::Panel::record;
    in.expanded = m_expanded;
    in.customWidth = m_customWidth;
    // The geometry gets both the resolved answer and, in `chatsFlag`, the raw choice, which may be
    // unset.
    in.chatsWanted = chatsShown();
    in.chatsFlag = m_chatsWanted;
    return Geometry::layout(in);
}

double AutopilotQueueState::coveredWidth() const
{
    const Geometry::Layout shown = layout();
    return Geometry::coveredWidth(m_narrowShell, hasQueue() ? Geometry::Panel::record : Geometry::Panel::none,
                                  shown.full, shown.width, m_available);
}

void AutopilotQueueState::openDrafts(const QString& collectionUid)
{
    openDraftRowOf(collectionUid, std::nullopt);
}

void AutopilotQueueState::openDraft(const QString& collectionUid, collection::CollectionScopeState* scope,
                                    const QString& recordUid)
{
    std::optional<collection::CollectionRow> row;
    if (scope) {
        for (const collection::CollectionRow& candidate : scope->rows())
            if (candidate.record.uid() == recordUid)
                row = candidate;
    }
    openDraftRowOf(collectionUid, std::move(row));
}

void AutopilotQueueState::openDraftRowOf(const QString& collectionUid, std::optional<collection::CollectionRow> row)
{
    // Compared before the uid is overwritten below. Moving between drafts of one queue counts
    // nothing, while reopening after `closeQueue` counts again because the uid was cleared.
    if (m_queueCollection != collectionUid && m_ports.countFilterUsed)
        m_ports.countFilterUsed();
    // A choice about chats does not carry over to the next draft, whereas the dragged width and
    // the expanded state stay.
    m_chatsWanted.reset();
    m_queueCollection = collectionUid;
    m_openDraftUid = row ? row->record.uid() : QString();
    m_openDraftRow = std::move(row);
    bump();
}

void AutopilotQueueState::closeQueue()
{
    m_chatsWanted.reset();
    m_queueCollection.clear();
    m_openDraftUid.clear();
    m_openDraftRow.reset();
    m_customWidth.reset();
    m_expanded = false;
    // Reset here because `syncGeometry` returns early once no queue is open and would leave the
    // flag set.
    m_sharedFullWidth = false;
    bump();
}

void AutopilotQueueState::closeDraft(bool withWidth)
{
    animateToggle();
    m_customWidth.reset();
    m_expanded = false;
    m_sharedFullWidth = false;
    m_chatsWanted.reset();
    m_openDraftUid.clear();
    m_openDraftRow.reset();
    if (withWidth)
        m_sharedWidth->setValue(Geometry::defaultWidth(m_available));
    bump();
}

void AutopilotQueueState::toggleChats()
{
    // The second test covers chats that were asked for where the layout has no room for two panes;
    // closing must work there too.
    if (dualPane() || m_chatsWanted.value_or(false))
        closeChats(false);
    else
        openChats();
}

void AutopilotQueueState::openChats()
{
    animateToggle();
    m_customWidth.reset();
    m_chatsWanted = true;
    m_sharedWidth->setValue(m_available >= Geometry::kDualMinimumWidth ? Geometry::dualWidth(m_available)
                                                                       : Geometry::defaultWidth(m_available));
    bump();
}

void AutopilotQueueState::closeChats(bool withWidth)
{
    animateToggle();
    m_customWidth.reset();
    m_chatsWanted = false;
    if (withWidth)
        m_sharedWidth->setValue(Geometry::defaultWidth(m_available));
    bump();
}

void AutopilotQueueState::toggleExpand()
{
    // Both are read before anything is written, since they are computed from `m_customWidth` and
    // `m_expanded`, which change below.
    const bool expanding = !fullWidth();
    const bool dual = dualPane();
    animateToggle();
    m_customWidth.reset();
    m_expanded = expanding;
    m_sharedFullWidth = expanding;
    m_sharedWidth->setValue(expanding ? m_available
                            : dual    ? Geometry::dualWidth(m_available)
                                      : Geometry::defaultWidth(m_available));
    bump();
}

void AutopilotQueueState::dragTo(const QVariant& width)
{
    // An undefined value from QML arrives as an invalid variant. A width of 500 sets the custom
    // width to 500 and ends expansion; undefined clears the custom width and expands.
    const bool reported = width.isValid() && !width.isNull();
    m_customWidth = reported ? std::optional<double>(width.toDouble()) : std::nullopt;
    m_expanded = !reported;
    m_sharedFullWidth = m_expanded;
    bump();
}

void AutopilotQueueState::animateToggle()
{
    m_toggleDuration = kToggleMs;
    // Each toggle outdates the timers before it. With toggles at 0 and 100 ms, the first timer
    // fires at 250, finds a newer generation and leaves; the second ends the animation at 350.
    const quint64 generation = ++m_toggleGeneration;
    QTimer::singleShot(kToggleMs, this, [this, generation] {
        if (generation != m_toggleGeneration)
            return;
        m_toggleDuration = 0;
        emit changed();
    });
}

void AutopilotQueueState::syncGeometry()
{
    // One pending pass is enough for several changes, because it computes the layout when it runs.
    if (m_queueCollection.isEmpty() || m_syncPending)
        return;
    const Geometry::Layout shown = layout();
    if (shown.full == m_sharedFullWidth && shown.width == m_sharedWidth->value())
        return;
    m_syncPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the early return below, which would otherwise block later passes for
        // good.
        m_syncPending = false;
        if (m_queueCollection.isEmpty())
            return;
        // Computed again because the state may have changed since the timer was set.
        const Geometry::Layout now = layout();
        m_sharedWidth->setValue(now.width);
        if (m_sharedFullWidth != now.full) {
            m_sharedFullWidth = now.full;
            // Emitted directly, as the shared values already match the layout and `bump` would
            // only check them again.
            emit changed();
        }
    });
}

void AutopilotQueueState::bump()
{
    syncGeometry();
    emit changed();
}

} // namespace pellum::autopilot
