/*
 * Runs the main settings page: it edits the collection's name and description, gives the values
 * its other entries show, and passes on the answer to the delete question. Each text exists as
 * typed, as last saved and as being sent, and save() compares the three to decide what goes to the
 * store. Timers, a lost focus and leave() all lead to save(). Changes from the scope return
 * through onCollectionChanged(), which replaces a text only when the user has nothing unsaved in
 * it.
 */
#include "features/collection/settings/SettingsPageState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "features/collection/list/CollectionDeletion.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"

namespace pellum::collection {

SettingsPageState::SettingsPageState(QObject* parent) : SettingsPageBase(parent) {}

SettingsPageState::~SettingsPageState()
{
    leave();
}

void SettingsPageState::inputsGiven()
{
    // Host and scope arrive one by one, so the first call usually ends here. The watches start
    // once both are there, and not again after leave().
    if (m_started || m_left || !m_scope || !m_host)
        return;
    m_started = true;
    if (m_scope->hasCollection()) {
        m_name = m_scope->collection().name();
        m_description = m_scope->collection().description();
    }
    // The loaded texts are the baseline: until the user changes one, save() finds nothing to send.
    m_savedName = m_name;
    m_savedDescription = m_description;
    m_collectionWatch = connect(m_scope, &CollectionScopeState::collectionChanged, this, [this] {
        onCollectionChanged();
        emit entriesChanged();
    });
    m_layoutWatch = connect(m_scope, &CollectionScopeState::layoutChanged, this, &SettingsPageState::entriesChanged);
    m_tableWatch = connect(m_scope, &CollectionScopeState::visibleTableFieldsChanged, this, &SettingsPageState::entriesChanged);
    m_galleryWatch = connect(m_scope, &CollectionScopeState::visibleGalleryFieldsChanged, this, &SettingsPageState::entriesChanged);
    if (m_host->listPorts().watchAutopilot) {
        // The watch belongs to the host's side and not to a Qt connection of this page, so the
        // callback checks for itself that the page still exists.
        QPointer<SettingsPageState> self(this);
        m_stopAutopilotWatch = m_host->listPorts().watchAutopilot([self] {
            if (self)
                emit self->entriesChanged();
        });
    }
    emit nameReplaced();
    emit descriptionReplaced();
    emit entriesChanged();
    validate();
}

void SettingsPageState::inputsLeaving()
{
    if (!m_started)
        return;
    // A timer that fired after a switch would save the typed text into the next collection, as
    // save() reads the current scope.
    m_nameTimer.cancel();
    m_descriptionTimer.cancel();
    disconnect(m_collectionWatch);
    disconnect(m_layoutWatch);
    disconnect(m_tableWatch);
    disconnect(m_galleryWatch);
    // The member is emptied before the call, so the stop function runs at most once for each
    // watch.
    if (m_stopAutopilotWatch)
        std::exchange(m_stopAutopilotWatch, {})();
    m_started = false;
}

QString SettingsPageState::layoutLabel() const
{
    return m_scope && m_scope->layout() == CollectionLayout::table ? QStringLiteral("Table") : QStringLiteral("Gallery");
}

// A scope that reports 3 fields gives 8; without a scope the count is 5.
int SettingsPageState::fieldsCount() const
{
    // The five built-in fields besides the record number, which the fields page lists too.
    return (m_scope ? m_scope->fieldCount() : 0) + 5;
}

QString SettingsPageState::visibilityTitle() const
{
    return m_scope && m_scope->layout() == CollectionLayout::table ? QStringLiteral("Table Visibility")
                                                                   : QStringLiteral("Gallery Visibility");
}

int SettingsPageState::visibleCount() const
{
    if (!m_scope)
        return 0;
    // The count follows the layout on show, which is why changes of the layout and of both field
    // lists emit entriesChanged.
    return int(m_scope->layout() == CollectionLayout::gallery ? m_scope->visibleGalleryFields().size()
                                                              : m_scope->visibleTableFields().size());
}

bool SettingsPageState::showExport() const
{
    return m_scope && m_scope->fieldCount() > 0;
}

bool SettingsPageState::autopilotOn() const
{
    if (!m_host || !m_scope || !m_scope->hasCollection() || !m_host->listPorts().autopilotOn)
        return false;
    return m_host->listPorts().autopilotOn(m_scope->collectionUid());
}

void SettingsPageState::editName(const QString& text)
{
    if (!m_started)
        return;
    m_name = text;
    // Errors follow each keystroke, while the save waits for the delay.
    validate();
    m_nameTimer.start(std::chrono::milliseconds(kSaveDelayMs), [this] { save(); });
}

void SettingsPageState::editDescription(const QString& text)
{
    if (!m_started)
        return;
    m_description = text;
    validate();
    m_descriptionTimer.start(std::chrono::milliseconds(kSaveDelayMs), [this] { save(); });
}

void SettingsPageState::setNameFocused(bool focused)
{
    m_nameFocused = focused;
    // Leaving the input saves without waiting. The timer goes first, so it does not repeat the
    // save; a description still waiting for its own timer is sent along, since save() looks at
    // both texts.
    if (!focused && m_started) {
        m_nameTimer.cancel();
        save();
    }
}

void SettingsPageState::setDescriptionFocused(bool focused)
{
    m_descriptionFocused = focused;
    if (!focused && m_started) {
        m_descriptionTimer.cancel();
        save();
    }
}

void SettingsPageState::leave()
{
    if (m_left || !m_started)
        return;
    m_nameTimer.cancel();
    m_descriptionTimer.cancel();
    // Runs even when no timer was pending, which gives a text whose last save failed another try.
    save();
    inputsLeaving();
    m_left = true;
}

void SettingsPageState::validate()
{
    if (m_left)
        return;
    const QString nameError = m_name.trimmed().isEmpty() ? screenText(QStringLiteral("collections.name_required")) : QString();
    const QString descriptionError = m_description.trimmed().isEmpty()
                                         ? screenText(QStringLiteral("collections.field_description_required"))
                                         : QString();
    // This runs on each keystroke and each save, so the signal is kept for a real change of either
    // message.
    if (nameError == m_nameError && descriptionError == m_descriptionError)
        return;
    m_nameError = nameError;
    m_descriptionError = descriptionError;
    emit errorsChanged();
}

void SettingsPageState::save()
{
    validate();
    if (!m_scope || !m_scope->hasCollection() || !m_host || !m_host->settingsPorts().editCollection)
        return;
    const QString name = m_name.trimmed();
    const QString description = m_description.trimmed();
    // With "Books" saved, "Books " is trimmed to the same name and not sent. With no save on its
    // way m_sendingName is empty and differs from every name, so that test passes.
    const bool nameChanged = !name.isEmpty() && name != m_savedName && name != m_sendingName;
    const bool descriptionChanged =
        !description.isEmpty() && description != m_savedDescription && description != m_sendingDescription;
    if (!nameChanged && !descriptionChanged)
        return;
    // Only what changed goes: the rest is kept as stored, whatever other pages saved since.
    Collection::Changes changes;
    if (nameChanged) {
        changes.name = name;
        // Marks the name as on its way, so that a timer or a lost focus during the save does not
        // send it again.
        m_sendingName = name;
    }
    if (descriptionChanged) {
        changes.description = description;
        m_sendingDescription = description;
    }
    // The callback gets copies of what was sent, because the user may type on before the answer
    // comes. Both texts go in one call and so succeed or fail together.
    afterSave([edit = m_host->settingsPorts().editCollection, uid = m_scope->collection().uid(), changes] {
                  return edit(uid, changes);
              },
              [this, name, description, nameChanged, descriptionChanged](bool ok) {
                  // Only what the store took counts as saved; the rest goes again.
                  if (nameChanged) {
                      // A failed name stays different from m_savedName, and once it is no longer
                      // marked as being sent the next save() picks it up.
                      if (ok)
                          m_savedName = name;
                      // If a later name was sent meanwhile, its mark stays until its own answer
                      // arrives.
                      if (m_sendingName == name)
                          m_sendingName.reset();
                  }
                  if (descriptionChanged) {
                      if (ok)
                          m_savedDescription = description;
                      if (m_sendingDescription == description)
                          m_sendingDescription.reset();
                  }
                  if (!ok)
                      showSaveError();
              },
              "collection settings save");
}

void SettingsPageState::onCollectionChanged()
{
    if (!m_scope || !m_scope->hasCollection() || m_left)
        return;
    const Collection& c = m_scope->collection();
    // The user's typing wins: a focused input or an unsaved edit keeps its text.
    if (!m_nameFocused && m_name.trimmed() == m_savedName && c.name() != m_name.trimmed()) {
        m_name = c.name();
        m_savedName = c.name();
        emit nameReplaced();
    }
    if (!m_descriptionFocused && m_description.trimmed() == m_savedDescription &&
        c.description() != m_description.trimmed()) {
        m_description = c.description();
        m_savedDescription = c.description();
        emit descriptionReplaced();
    }
    // A text that was just replaced can clear or raise its error.
    validate();
}

void SettingsPageState::answerDelete(const QVariant& answer)
{
    if (m_left || !m_host || !m_scope || !m_scope->hasCollection())
        return;
    // Only a real bool counts as yes: a dismissed question without a value, or a string such as
    // "true", is a no. A no is still passed on below.
    const bool yes = answer.isValid() && answer.typeId() == QMetaType::Bool && answer.toBool();
    // Copied before the panel closes and the screen changes, since either may alter what the scope
    // holds.
    const Collection target = m_scope->collection();
    CollectionFeatureHost* host = m_host;
    if (yes) {
        // Closing may destroy this page, so from here on only the local host, target and answer
        // are used, no members.
        emit closeRequested();
        if (host->screenPorts().navigate)
            host->screenPorts().navigate(QStringLiteral("/home/collections"));
    }
    // The host outlives the page, which the closing panel takes away.
    async::detach(answerCollectionDeletion(host, host->listPorts(), target, "settings", yes), "collection delete");
}

} // namespace pellum::collection
