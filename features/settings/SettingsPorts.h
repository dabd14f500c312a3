#pragma once

//! \file
//! What the settings window needs of the account services, the app service and
//! the file picker, as narrow interfaces. The program binds them to its
//! services; tests give fakes.

#include "core/async/Future.h"
#include "services/analytics/models/AnalyticsTrack.h"
#include "services/files/models/AppFile.h"
#include "services/files/models/RemoteFile.h"
#include "services/organisation/models/Organisation.h"
#include "services/organisation/models/OrganisationInvite.h"
#include "services/user/models/DeleteUserResult.h"
#include "services/user/models/OrganisationUser.h"
#include "services/user/models/User.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::settingsui {

//! \brief The signed-in user's profile and the members of the current workspace
//! (the user service), and the account deletion of the earlier account design.
class SettingsAccountPort
{
public:
    virtual ~SettingsAccountPort() = default;
    //! None while the user service is not initialised.
    virtual std::optional<user::User> currentUser() const = 0;
    virtual std::vector<user::OrganisationUser> members() const = 0;
    //! Named callbacks run after each reload; a present name gets the new one.
    virtual void setCallback(const std::string& name, std::function<void()> callback) = 0;
    virtual void disposeCallback(const std::string& name) = 0;
    virtual Future<bool> sync() = 0;
    virtual Future<bool> syncCurrentUser() = 0;
    //! Writes the profile; the country, when given, is stored upper-cased on the
    //! row and as the app's preferred country.
    virtual Future<user::User> updateCurrentUser(std::optional<QString> email, std::optional<QString> fullName,
                                                 QString username, std::optional<QString> country)
        = 0;
    //! Uploads the image at \a path as the user's profile picture and saves it on
    //! the row.
    virtual Future<void> updateProfilePicture(QString path) = 0;
    virtual Future<user::DeleteUserResult> deleteAccount() = 0;
};

//! \brief The current workspace and the invites (the workspace service).
class SettingsWorkspacePort
{
public:
    virtual ~SettingsWorkspacePort() = default;
    virtual std::optional<organisation::Organisation> currentOrganisation() const = 0;
    //! The workspaces the user belongs to.
    virtual std::vector<organisation::Organisation> organisations() const = 0;
    //! The open invites addressed to the signed-in user.
    virtual std::vector<organisation::OrganisationInvite> invites() const = 0;
    virtual void setCallback(const std::string& name, std::function<void()> callback) = 0;
    virtual void disposeCallback(const std::string& name) = 0;
    //! True when the pull fetched anything.
    virtual Future<bool> syncInvites() = 0;
    virtual Future<QJsonObject> acceptUserInvite(std::int64_t inviteId) = 0;
    virtual Future<void> declineUserInvite(std::int64_t inviteId) = 0;
    virtual std::optional<QString> pendingInviteOrganisationName(std::int64_t inviteId) const = 0;
    virtual Future<void> createInvite(organisation::OrganisationInvite invite) = 0;
    virtual Future<void> deleteInvite(std::int64_t inviteId, QString organisationUid) = 0;
    //! The stored, not accepted invites of a workspace.
    virtual Future<std::vector<organisation::OrganisationInvite>> invitesOf(QString organisationUid) = 0;
    //! New name and/or logo (the logo given by the image at \a logoPath when
    //! set).
    virtual Future<void> updateOrganisation(organisation::Organisation organisation, std::optional<QString> logoPath)
        = 0;
    virtual Future<void> deleteOrganisation(organisation::Organisation organisation) = 0;
};

//! \brief Everything a settings controller talks to. `initializeServices`,
//! `account`, `workspaces`, `logout` and `track` are required; the rest are
//! optional as noted.
struct SettingsPorts
{
    //! Initialises the app, user and workspace services together.
    std::function<Future<void>()> initializeServices;
    std::shared_ptr<SettingsAccountPort> account;
    std::shared_ptr<SettingsWorkspacePort> workspaces;
    //! The app's preferred country; may throw (counts as none). Unset: none.
    std::function<std::optional<QString>()> preferredCountry;
    //! Opens the system file picker for images; answers the first file chosen, or
    //! null when nothing was. Unset: nothing is ever chosen.
    std::function<Future<std::shared_ptr<files::AppFile>>()> pickImage;
    //! The app service's sign-out, asking the given question when the workspace
    //! still has unsent records or decisions; false when the user chose to stay.
    std::function<Future<bool>(std::function<Future<bool>(int)>)> logout;
    //! Product events: an event of the catalogue and its properties, in order.
    analytics::AnalyticsTrack track;
    //! The public address of a stored file. Unset: its local copy, else nothing.
    std::function<QString(const files::RemoteFile&)> fileAddress;
    //! Resets the data services for a workspace switch (the app service's). Unset: nothing
    //! is reset.
    std::function<Future<void>()> resetDataServices;
    //! Unset: the system clock.
    std::function<QDateTime()> now;
    //! The program's text of a key with its "{}" filled by the arguments. Unset:
    //! the key.
    std::function<QString(const QString& key, const QStringList& args)> texts;
};

} // namespace pellum::settingsui
