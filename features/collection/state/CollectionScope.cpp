/*
 * Gathers property writes from QML into one configuration and passes it to the state it owns.
 * Until the host is given and the component is complete, writes are only collected; whichever of
 * the two comes last opens the state with all of them. The parameter setters drop an equal value
 * and send other changes through `changed()`, which signals and then updates the open state.
 */
#include "features/collection/state/CollectionScope.h"

#include "features/collection/state/CollectionFeatureHost.h"

namespace pellum::collection {

CollectionScope::CollectionScope(QObject* parent) : QObject(parent) {}

CollectionScope::CollectionScope(CollectionScopePorts ports, QObject* parent)
    : QObject(parent), m_state(new CollectionScopeState(std::move(ports), this))
{
}

CollectionScope::~CollectionScope()
{
    // The state is a child, deleted only later by the QObject destructor; disposing of it here
    // removes its listeners while the scope is still whole.
    if (m_state)
        m_state->dispose();
}

void CollectionScope::setHost(CollectionFeatureHost* host)
{
    if (m_host || m_state || !host)
        return;
    m_host = host;
    m_state = new CollectionScopeState(host->scopePorts(), this);
    if (m_complete)
        m_state->open(m_config);
    emit hostChanged();
}

void CollectionScope::setCollectionId(const QString& id)
{
    if (id == m_config.collectionId)
        return;
    m_config.collectionId = id;
    changed();
}

void CollectionScope::setUnreviewedOnly(bool on)
{
    if (on == m_config.unreviewedOnly)
        return;
    m_config.unreviewedOnly = on;
    changed();
}

void CollectionScope::setOwnPendingOnly(bool on)
{
    if (on == m_config.ownPendingOnly)
        return;
    m_config.ownPendingOnly = on;
    changed();
}

void CollectionScope::setAttachToAssistant(bool on)
{
    if (on == m_config.attachToAssistant)
        return;
    m_config.attachToAssistant = on;
    changed();
}

void CollectionScope::setInitialSearch(const QString& text)
{
    if (m_config.initialSearch == text)
        return;
    m_config.initialSearch = text;
    changed();
}

QVariant CollectionScope::recordUids() const
{
    if (!m_config.recordUids)
        return {};
    return QStringList(m_config.recordUids->begin(), m_config.recordUids->end());
}

void CollectionScope::setRecordUids(const QVariant& uids)
{
    std::optional<QSet<QString>> limit;
    // An undefined or null value lifts the limit, while an empty list is a limit that admits no
    // record.
    if (uids.isValid() && !uids.isNull()) {
        const QStringList list = uids.toStringList();
        limit = QSet<QString>(list.begin(), list.end());
    }
    if (m_config.recordUids == limit)
        return;
    m_config.recordUids = std::move(limit);
    changed();
}

void CollectionScope::componentComplete()
{
    m_complete = true;
    if (m_state)
        m_state->open(m_config);
}

void CollectionScope::changed()
{
    emit configChanged();
    if (m_complete && m_state)
        m_state->update(m_config);
}

} // namespace pellum::collection
