#pragma once

#include "core/async/Future.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtQml/QJSValue>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace pellum::user {
class OrganisationUser;
}

namespace pellum::settingsui {

class SettingsController;

//! \brief One member of the team card, as it is drawn.
struct SettingsMemberRow
{
    Q_GADGET
    QML_VALUE_TYPE(settingsMemberRow)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString email MEMBER email)
    Q_PROPERTY(QString avatarName MEMBER avatarName)
    Q_PROPERTY(QString pictureUrl MEMBER pictureUrl)
    Q_PROPERTY(QString pill MEMBER pill)

public:
    QString name;
    //! Empty without one.
    QString email;
    //! The full name, or "?" without one.
    QString avatarName;
    QString pictureUrl;
    //! "Admin", the designation, or "Member".
    QString pill;

    bool operator==(const SettingsMemberRow&) const = default;
};

//! \brief One open (or expired) invite of the team card.
struct SettingsTeamInviteRow
{
    Q_GADGET
    QML_VALUE_TYPE(settingsTeamInviteRow)
    Q_PROPERTY(int index MEMBER index)
    Q_PROPERTY(QString email MEMBER email)
    Q_PROPERTY(QString avatarName MEMBER avatarName)
    Q_PROPERTY(QString designation MEMBER designation)

public:
    //! Its place among the controller's team invites.
    int index = 0;
    QString email;
    //! The address, or "?" without one.
    QString avatarName;
    //! Empty when none was given.
    QString designation;

    bool operator==(const SettingsTeamInviteRow&) const = default;
};

//! The text-table key of what is wrong with an invite's address as typed, after trimming:
//! "user_invites.email_required" when empty, "user_invites.invalid_email" unless it is
//! something without an at sign, one at sign, then something, a dot and something, none of
//! them an at sign; empty when it will do.
QString inviteEmailError(const QString& typed);

//! The pill of a member: the text of "settings.team.admin" for the workspace's superadmin
//! (whatever the designation), else the designation, else the text of "settings.team.member".
QString memberPill(const user::OrganisationUser& member, const QString& adminText, const QString& memberText);

//! The name of the country with the code \a code (trimmed, any case) in the bundled list, or
//! \a code itself when none matches.
QString countryName(const QString& code);

//! \brief What the workspace and team sections show of the current workspace beside the
//! controller's snapshot, and the changes they make through it, each answering a QML
//! callback.
//!
//! It keeps nothing of its own: everything is read from the controller, which reloads and
//! says `changed` after each change.
class WorkspaceSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellum::settingsui::SettingsController* controller READ controller WRITE setController NOTIFY changed)
    //! The current workspace's uid; empty without one.
    Q_PROPERTY(QString workspaceUid READ workspaceUid NOTIFY changed)
    //! The country of the workspace by name, or its code when the list has no such country.
    Q_PROPERTY(QString location READ location NOTIFY changed)
    //! The member who created the workspace, else the signed-in user; empty without either.
    Q_PROPERTY(QString creatorName READ creatorName NOTIFY changed)
    //! The creator's name as the row shows it: with "(you)" when the signed-in user made it.
    Q_PROPERTY(QString creatorLabel READ creatorLabel NOTIFY changed)
    Q_PROPERTY(QString creatorPictureUrl READ creatorPictureUrl NOTIFY changed)
    //! The creation day as "d MMMM y" in English.
    Q_PROPERTY(QString createdOn READ createdOn NOTIFY changed)
    Q_PROPERTY(QList<pellum::settingsui::SettingsMemberRow> memberRows READ memberRows NOTIFY changed)
    Q_PROPERTY(QList<pellum::settingsui::SettingsTeamInviteRow> inviteRows READ inviteRows NOTIFY changed)

public:
    explicit WorkspaceSettings(QObject* parent = nullptr);

    SettingsController* controller() const { return m_controller; }
    void setController(SettingsController* controller);

    QString workspaceUid() const;
    QString location() const;
    QString creatorName() const;
    QString creatorLabel() const;
    QString creatorPictureUrl() const;
    QString createdOn() const;
    QList<SettingsMemberRow> memberRows() const;
    QList<SettingsTeamInviteRow> inviteRows() const;

    //! Renames the workspace to \a name (trimmed by the row); \a done gets true or false.
    Q_INVOKABLE void saveName(const QString& name, const QJSValue& done);
    //! Picks a logo and saves it; \a done gets "none" (nothing chosen), "unsupported",
    //! "saved" or "failed".
    Q_INVOKABLE void chooseLogo(const QJSValue& done);
    //! Deletes the workspace and, once deleted, lets the data services go for a switch;
    //! \a done gets true or false.
    Q_INVOKABLE void deleteWorkspace(const QJSValue& done);
    //! Picks an image for a workspace still to be made; \a done gets "none" (nothing
    //! chosen), "unsupported" or "picked", and the picked image's path (else empty).
    Q_INVOKABLE void pickLogo(const QJSValue& done);
    //! Lets the data services go as for a workspace switch (a workspace was just made
    //! current); \a done is called once they have.
    Q_INVOKABLE void resetDataServices(const QJSValue& done);
    //! Invites \a email with \a designation, both trimmed; \a done gets true or false.
    Q_INVOKABLE void sendInvite(const QString& email, const QString& designation, const QJSValue& done);
    //! Revokes the team invite at \a index; \a done gets true or false.
    Q_INVOKABLE void revokeInvite(int index, const QJSValue& done);
    Q_INVOKABLE static QString emailError(const QString& typed) { return inviteEmailError(typed); }

signals:
    void changed();

private:
    QString t(const QString& key, const QStringList& args = {}) const;
    const user::OrganisationUser* creator() const;
    Future<void> answer(Future<bool> done, QJSValue callback);
    Future<void> saveLogo(QJSValue done);
    Future<void> runPick(QJSValue done);
    Future<void> runReset(QJSValue done);
    Future<void> runDeletion(QJSValue done);

    QPointer<SettingsController> m_controller;
};

} // namespace pellum::settingsui
