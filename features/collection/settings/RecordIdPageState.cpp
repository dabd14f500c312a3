/*
 * Runs the prefix input of the record ID page and the switch back to the record ID as primary
 * field. Typed text waits in m_prefix until the timer or leave() calls save(), which compares it
 * with m_saved before sending. Changes of the collection come back through onCollectionChanged().
 * Edits are taken only between inputsGiven(), once both host and scope are there, and
 * inputsLeaving().
 */
#include "features/collection/settings/RecordIdPageState.h"

#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"

namespace pellum::collection {

RecordIdPageState::RecordIdPageState(QObject* parent) : SettingsPageBase(parent) {}

RecordIdPageState::~RecordIdPageState()
{
    // Called here because the base destructor can no longer reach this class's override or its
    // timer.
    leave();
}

void RecordIdPageState::inputsGiven()
{
    if (m_started || m_left || !m_host || !m_scope)
        return;
    m_started = true;
    if (const Collection* c = collection())
        m_prefix = c->prefix();
    m_saved.saved = m_prefix;
    m_collectionWatch = connect(m_scope, &CollectionScopeState::collectionChanged, this, [this] {
        onCollectionChanged();
        emit primaryChanged();
    });
    emit prefixReplaced();
    emit primaryChanged();
}

void RecordIdPageState::inputsLeaving()
{
    if (!m_started)
        return;
    // save() reads the scope's collection when it runs, so a timer left running could store this
    // prefix in the next collection.
    m_timer.cancel();
    disconnect(m_collectionWatch);
    m_started = false;
}

bool RecordIdPageState::recordIdIsPrimary() const
{
    const Collection* c = collection();
    return c && !c->primaryField();
}

void RecordIdPageState::editPrefix(const QString& text)
{
    if (!m_started)
        return;
    m_prefix = text;
    m_timer.start(std::chrono::milliseconds(kSaveDelayMs), [this] { save(); });
}

void RecordIdPageState::setFocused(bool focused)
{
    m_focused = focused;
}

void RecordIdPageState::leave()
{
    if (m_left || !m_started)
        return;
    if (takePending(m_timer))
        save();
    inputsLeaving();
    m_left = true;
}

void RecordIdPageState::save()
{
    const Collection* c = collection();
    const QString prefix = m_prefix.trimmed();
    // A prefix already stored or on its way is not sent again, for instance "INV " after "INV".
    if (!c || prefix.isEmpty() || !m_saved.isNew(prefix))
        return;
    Collection::Changes changes;
    changes.prefix = prefix;
    saveTracked(c->uid(), changes, prefix, &m_saved, "record ID prefix save");
}

void RecordIdPageState::setAsPrimary()
{
    const Collection* c = collection();
    if (!c || !c->primaryField() || !m_host || !m_host->settingsPorts().editCollection)
        return;
    Collection::Changes changes;
    changes.primaryField = std::optional<QString>();
    afterSave([edit = m_host->settingsPorts().editCollection, uid = c->uid(), changes] { return edit(uid, changes); },
              [this](bool ok) {
                  if (!ok)
                      showSaveError();
              },
              "primary field save");
}

void RecordIdPageState::onCollectionChanged()
{
    const Collection* c = collection();
    // The echo of this page's own save equals the trimmed input and ends here, so blanks typed
    // around the prefix stay in the input.
    if (m_left || !c || c->prefix().isEmpty() || c->prefix() == m_prefix.trimmed())
        return;
    // The user's typing wins: a focused input or an unsaved edit keeps its text.
    if (m_focused || m_prefix.trimmed() != m_saved.saved)
        return;
    m_prefix = c->prefix();
    m_saved.saved = c->prefix();
    emit prefixReplaced();
}

} // namespace pellum::collection
