/*
 * Hands the host and the scope to a settings page and runs its saves as detached coroutines. A
 * change of either input calls inputsLeaving() with the old pair still set, then inputsGiven()
 * with the new one. A save passes from saveTracked() or afterSave() to awaitSave(), which turns an
 * exception into a false result and tells the page if it still exists.
 */
#include "features/collection/settings/SettingsPageBase.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"

namespace pellum::collection {

namespace settings_page_base {

// All arguments are taken by value, because the coroutine can outlive the call that starts it.
Future<void> awaitSave(QPointer<SettingsPageBase> page, std::function<Future<Collection>()> save,
                       std::function<void(bool)> done, std::string what)
{
    bool ok = true;
    try {
        Future<Collection> stored = save();
        co_await stored;
    } catch (...) {
        ok = false;
        qCWarning(lcCollectionScreens).noquote() << "COLLECTION SETTINGS:" << QString::fromStdString(what) << "failed:"
                                                 << QString::fromStdString(errorText(std::current_exception()));
    }
    // The callbacks capture the page itself, so they must not run once it is gone; the save goes
    // on regardless.
    if (page)
        done(ok);
}

} // namespace settings_page_base

void SettingsPageBase::setHost(CollectionFeatureHost* host)
{
    if (m_host == host)
        return;
    inputsLeaving();
    m_host = host;
    emit inputsChanged();
    inputsGiven();
}

void SettingsPageBase::setScope(CollectionScopeState* scope)
{
    if (m_scope == scope)
        return;
    inputsLeaving();
    m_scope = scope;
    emit inputsChanged();
    inputsGiven();
}

const Collection* SettingsPageBase::collection() const
{
    return m_scope && m_scope->hasCollection() ? &m_scope->collection() : nullptr;
}

QString SettingsPageBase::screenText(const QString& key) const
{
    return m_host ? m_host->t(key) : key;
}

void SettingsPageBase::showSaveError() const
{
    if (m_host && m_host->settingsPorts().showError)
        m_host->settingsPorts().showError(screenText(QStringLiteral("common.error_occurred")));
}

void SettingsPageBase::afterSave(std::function<Future<Collection>()> save, std::function<void(bool)> done, const char* what)
{
    async::detach(settings_page_base::awaitSave(QPointer<SettingsPageBase>(this), std::move(save), std::move(done), what),
                  what);
}

void SettingsPageBase::saveTracked(QString uid, Collection::Changes changes, QString value, TrackedText* text,
                                   const char* what)
{
    if (!m_host || !m_host->settingsPorts().editCollection)
        return;
    // Set before the call, so that isNew() refuses the value while the store works. The callback
    // writes to \a text later, so it has to live as long as the page.
    text->sending = value;
    afterSave([edit = m_host->settingsPorts().editCollection, uid = std::move(uid), changes = std::move(changes)] {
                  return edit(uid, changes);
              },
              [this, value, text](bool ok) {
                  // A newer save may be on its way: if "AB" followed "A", the answer for "A"
                  // leaves "AB" in place.
                  if (text->sending == value)
                      text->sending.reset();
                  if (ok)
                      text->saved = value;
                  else
                      showSaveError();
              },
              what);
}

} // namespace pellum::collection
