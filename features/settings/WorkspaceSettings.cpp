/*
 * Turns the controller's snapshot of the current workspace into texts and rows for QML, and sends
 * edits back through the same controller. The getters work their values out anew on each call, and
 * the controller's `changed` signal, passed on by this object, tells bindings to read them again.
 * An edit starts in a plain method that hands a coroutine to async::detach; the coroutine awaits
 * the controller's future through async::guarded and then calls the QML callback with the outcome.
 * The controller is held by a QPointer, so it is tested before use and again after a wait.
 */
#include "features/settings/WorkspaceSettings.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/logging/LogText.h"
#include "core/utils/CountriesUtil.h"
#include "features/settings/SettingsController.h"
#include "features/settings/SettingsLog.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

namespace pellum::settingsui {

QString inviteEmailError(const QString& typed)
{
    static const QRegularExpression kAddress(QStringLiteral("^[^@]+@[^@]+\\.[^@]+$"));
    const QString email = typed.trimmed();
    if (email.isEmpty())
        return QStringLiteral("user_invites.email_required");
    return kAddress.match(email).hasMatch() ? QString() : QStringLiteral("user_invites.invalid_email");
}

QString memberPill(const user::OrganisationUser& member, const QString& adminText, const QString& memberText)
{
    if (member.superadmin)
        return adminText;
    // Trimming first makes a designation of nothing but spaces count as missing, so the pill shows
    // the member text instead of a blank.
    const QString designation = member.designation.value_or(QString()).trimmed();
    return designation.isEmpty() ? memberText : designation;
}

QString countryName(const QString& code)
{
    const std::optional<utils::CountryInfoModel> country = utils::CountriesUtil::findByCode(code);
    // A listed country without a usable name is treated like an unknown code, so the caller gets
    // the code and not an empty text.
    if (!country || !country->name || country->name->isEmpty())
        return code;
    return *country->name;
}

WorkspaceSettings::WorkspaceSettings(QObject* parent) : QObject(parent) {}

void WorkspaceSettings::setController(SettingsController* controller)
{
    // Setting the same controller again must not emit `changed`, which would make each binding
    // read its value again for nothing.
    if (controller == m_controller)
        return;
    // Drops every connection from the old controller to this object; otherwise its later changes
    // would still be reported here.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller)
        connect(m_controller, &SettingsController::changed, this, &WorkspaceSettings::changed);
    // Sent for a null controller too, so that bindings let go of the previous workspace's values.
    emit changed();
}

QString WorkspaceSettings::t(const QString& key, const QStringList& args) const
{
    // The key stands in for the text while no controller can look it up.
    return m_controller ? m_controller->t(key, args) : key;
}

QString WorkspaceSettings::workspaceUid() const
{
    return m_controller && m_controller->organisation() ? m_controller->organisation()->uid : QString();
}

QString WorkspaceSettings::location() const
{
    if (!m_controller || !m_controller->organisation())
        return {};
    return countryName(m_controller->organisation()->country);
}

// Null when the workspace names no creator or the creator is not among the members. The pointer
// refers into the controller's member list, so callers read from it at once and do not store it or
// hold it across a wait.
const user::OrganisationUser* WorkspaceSettings::creator() const
{
    if (!m_controller || !m_controller->organisation() || !m_controller->organisation()->createdBy)
        return nullptr;
    const QString& uid = *m_controller->organisation()->createdBy;
    for (const user::OrganisationUser& member : m_controller->members())
        if (member.user == uid)
            return &member;
    return nullptr;
}

QString WorkspaceSettings::creatorName() const
{
    if (!m_controller)
        return {};
    if (const user::OrganisationUser* member = creator()) {
        const QString name = member->users.fullName.value_or(QString()).trimmed();
        if (!name.isEmpty())
            return name;
    }
    // Reached when creator() finds no member, and also when the member's name is blank after
    // trimming.
    return m_controller->userFullName().trimmed();
}

QString WorkspaceSettings::creatorLabel() const
{
    if (!m_controller || !m_controller->organisation())
        return {};
    const std::optional<QString>& createdBy = m_controller->organisation()->createdBy;
    const auto& user = m_controller->user();
    // Compares uids, not names, so a namesake is not taken for the signed-in user. Both optionals
    // are tested before they are read, and two missing uids do not count as a match.
    const bool byYou = createdBy && user && user->uid && *createdBy == *user->uid;
    return byYou ? t(QStringLiteral("settings.workspace.you"), {creatorName()}) : creatorName();
}

QString WorkspaceSettings::creatorPictureUrl() const
{
    const user::OrganisationUser* member = creator();
    // Unlike creatorName(), this does not fall back to the signed-in user: without a member entry
    // the picture is empty.
    return member && m_controller ? m_controller->addressOf(member->users.profilePic) : QString();
}

QString WorkspaceSettings::createdOn() const
{
    if (!m_controller || !m_controller->organisation() || !m_controller->organisation()->createdAt.isValid())
        return {};
    // The local day can differ from the stored one: 23:30 UTC on 4 March reads as 5 March for a
    // viewer one hour ahead. The conversion therefore comes before the time is cut off.
    const QDate day = m_controller->organisation()->createdAt.toLocalTime().date();
    // "d MMMM y" with the whole year, which Qt spells "yyyy".
    return QLocale(QLocale::English).toString(day, QStringLiteral("d MMMM yyyy"));
}

QList<SettingsMemberRow> WorkspaceSettings::memberRows() const
{
    QList<SettingsMemberRow> rows;
    if (!m_controller)
        return rows;
    const QString admin = t(QStringLiteral("settings.team.admin"));
    const QString plain = t(QStringLiteral("settings.team.member"));
    for (const user::OrganisationUser& member : m_controller->members()) {
        SettingsMemberRow row;
        row.name = member.users.fullName.value_or(QString()).trimmed();
        row.email = member.users.email.value_or(QString());
        // The name was trimmed above, so a blank one also gives "?" here, while `name` itself
        // stays empty.
        row.avatarName = row.name.isEmpty() ? QStringLiteral("?") : row.name;
        row.pictureUrl = m_controller->addressOf(member.users.profilePic);
        row.pill = memberPill(member, admin, plain);
        rows.append(row);
    }
    return rows;
}

QList<SettingsTeamInviteRow> WorkspaceSettings::inviteRows() const
{
    QList<SettingsTeamInviteRow> rows;
    if (!m_controller)
        return rows;
    const auto& invites = m_controller->teamInvites();
    for (std::size_t i = 0; i < invites.size(); ++i) {
        SettingsTeamInviteRow row;
        // revokeInvite() finds the invite again by this number, so it must stay the position in
        // teamInvites(), whatever order a view shows the rows in.
        row.index = int(i);
        row.email = invites[i].email.value_or(QString()).trimmed();
        row.avatarName = row.email.isEmpty() ? QStringLiteral("?") : row.email;
        row.designation = invites[i].designation.value_or(QString()).trimmed();
        rows.append(row);
    }
    return rows;
}

// Both parameters are taken by value: the coroutine outlives the call that started it, and its
// frame has to own the future and the callback while it waits.
Future<void> WorkspaceSettings::answer(Future<bool> done, QJSValue callback)
{
    const bool ok = co_await async::guarded(this, done);
    if (callback.isCallable())
        callback.call({QJSValue(ok)});
}

void WorkspaceSettings::saveName(const QString& name, const QJSValue& done)
{
    if (!m_controller)
        return;
    // The second argument is the logo path; std::nullopt leaves it out of this update, as
    // saveLogo() leaves out the name.
    async::detach(answer(m_controller->updateWorkspace(name.trimmed(), std::nullopt), done), "settings workspace name");
}

void WorkspaceSettings::chooseLogo(const QJSValue& done)
{
    async::detach(saveLogo(done), "settings workspace logo");
}

// Takes the callback by value because the reference chooseLogo() received may be gone by the time
// the picker closes.
Future<void> WorkspaceSettings::saveLogo(QJSValue done)
{
    if (!m_controller)
        co_return;
    Future<SettingsController::PickedImage> picking = m_controller->pickImage();
    const SettingsController::PickedImage picked = co_await async::guarded(this, picking);
    // The answer for when there is no image to save; the save below replaces it.
    QString outcome = picked.unsupported ? QStringLiteral("unsupported") : QStringLiteral("none");
    // The controller may have been destroyed while the picker was open, so it is tested again
    // before the save.
    if (picked.image && m_controller) {
        Future<bool> saved = m_controller->updateWorkspace(std::nullopt, picked.image->path());
        outcome = co_await async::guarded(this, saved) ? QStringLiteral("saved") : QStringLiteral("failed");
    }
    if (done.isCallable())
        done.call({QJSValue(outcome)});
}

void WorkspaceSettings::pickLogo(const QJSValue& done)
{
    async::detach(runPick(done), "settings new workspace logo");
}

Future<void> WorkspaceSettings::runPick(QJSValue done)
{
    if (!m_controller)
        co_return;
    Future<SettingsController::PickedImage> picking = m_controller->pickImage();
    const SettingsController::PickedImage picked = co_await async::guarded(this, picking);
    // A picked image is tested first, then an unsupported file; "none" is what remains. The
    // workspace itself is not updated here: the path only goes to the callback.
    const QString outcome = picked.image         ? QStringLiteral("picked")
                            : picked.unsupported ? QStringLiteral("unsupported")
                                                 : QStringLiteral("none");
    if (done.isCallable())
        done.call({QJSValue(outcome), QJSValue(picked.image ? picked.image->path() : QString())});
}

void WorkspaceSettings::resetDataServices(const QJSValue& done)
{
    async::detach(runReset(done), "settings data reset");
}

Future<void> WorkspaceSettings::runReset(QJSValue done)
{
    // A failed reset is logged and goes no further, so the callback below still runs and the page
    // that waits for it can move on.
    try {
        if (m_controller) {
            Future<void> reset = m_controller->resetDataServices();
            co_await async::guarded(this, reset);
        }
    } catch (...) {
        // The start-up at the splash loads the new workspace's data all the same.
        qCCritical(lcSettings).noquote() << logging::text("SETTINGS: data reset failed", std::current_exception());
    }
    if (done.isCallable())
        done.call();
}

void WorkspaceSettings::deleteWorkspace(const QJSValue& done)
{
    async::detach(runDeletion(done), "settings workspace deletion");
}

Future<void> WorkspaceSettings::runDeletion(QJSValue done)
{
    // Stays false without a controller, so the callback still gets an answer.
    bool deleted = false;
    if (m_controller) {
        Future<bool> deleting = m_controller->deleteWorkspace();
        deleted = co_await async::guarded(this, deleting);
    }
    // The order matters: the data services are reset only after the deletion has succeeded, so a
    // refused deletion leaves them running for the workspace that is still there.
    if (deleted && m_controller) {
        // The deleted workspace's data go; the start-up picks the one to continue with.
        Future<void> reset = m_controller->resetDataServices();
        co_await async::guarded(this, reset);
    }
    // Called after the reset has finished, so by the time QML hears true the old workspace's
    // services have been dealt with.
    if (done.isCallable())
        done.call({QJSValue(deleted)});
}

void WorkspaceSettings::sendInvite(const QString& email, const QString& designation, const QJSValue& done)
{
    if (!m_controller)
        return;
    async::detach(answer(m_controller->inviteTeamMember(email.trimmed(), designation.trimmed()), done),
                  "settings invite");
}

void WorkspaceSettings::revokeInvite(int index, const QJSValue& done)
{
    // The negative test comes before the conversion to an unsigned type. With three invites, 0 to
    // 2 pass, while -1 and 3 are answered with false at once, without a request. A row read before
    // a reload can carry such an index.
    if (!m_controller || index < 0 || std::size_t(index) >= m_controller->teamInvites().size()) {
        QJSValue callback = done;
        if (callback.isCallable())
            callback.call({QJSValue(false)});
        return;
    }
    async::detach(answer(m_controller->revokeTeamInvite(m_controller->teamInvites()[std::size_t(index)]), done),
                  "settings invite revoke");
}

} // namespace pellum::settingsui
