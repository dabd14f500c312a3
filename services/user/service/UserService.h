#pragma once

#include "core/async/SequentialLock.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/RetiringSlot.h"
#include "core/lifecycle/Syncable.h"
#include "core/lifecycle/Wipe.h"
#include "services/organisation/service/LogoFiles.h"
#include "services/user/AccountsEnvironment.h"
#include "services/user/data/repository/UserRepository.h"
#include "services/user/models/OrganisationUser.h"
#include "services/user/models/User.h"

#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::user {

//! The state of the profile set-up form that writes through `updateCurrentUser`.
enum class ProfileStatus { initial, loading, success, error };
//! "ProfileStatus.initial" and so on.
QString toString(ProfileStatus status);

//! \brief The signed-in user's profile and the current workspace's members, for every
//! screen; named callbacks run after each reload.
//!
//! Reloads run one at a time; a burst of them collapses to the one running and the
//! newest waiting. The program builds it and holds the current one; `reset` retires it
//! through its `retire` port, and the holder's next use builds a fresh, uninitialised one
//! with no members and no callbacks. It builds and holds the user repository, which its
//! reset retires with it.
class UserService : public lifecycle::Wipe, public lifecycle::Syncable, public lifecycle::Reset
{
public:
    //! `hasCurrentOrganisation` and `retire` are required: one left unset fails the
    //! construction.
    struct Dependencies
    {
        //! The workspace service, started before the first load; unset or null, nothing
        //! else is started.
        std::function<lifecycle::Initializer*()> organisationService;
        //! Whether the workspace service has a current workspace.
        std::function<bool()> hasCurrentOrganisation;
        //! Called by `reset` with this instance: its holder lets it go.
        std::function<void(const UserService*)> retire;
        //! The signed-in user and what its repository needs (UserRepository); its empty
        //! parts keep their defaults: nobody is signed in, and the rest fails when used.
        AccountsEnvironment accounts;
        //! Unset: picture files in the program's own folders, uploaded through the backend of
        //! `accounts`.
        std::shared_ptr<organisation::LogoFiles> pictureFiles;
    };

    explicit UserService(Dependencies dependencies);

    //! StateError "User Service must be initialised to access userData." without one.
    const user::User& userData() const;
    bool hasUserData() const { return m_profile.has_value(); }
    //! A copy of the members of the current workspace.
    std::vector<user::OrganisationUser> users() const { return m_users; }
    //! The signed-in user's membership of the current workspace; StateError otherwise.
    user::OrganisationUser orgUserData() const;
    //! No profile, no full name, no e-mail address, or a blank user name.
    bool userDataIncomplete() const;

    //! Pulls the members (or the own profile) and reloads; answers the pull's result.
    Future<bool> sync() override;
    Future<bool> syncCurrentUser();
    //! Writes the profile form; answers the stored profile.
    Future<user::User> updateCurrentUser(std::optional<QString> email, std::optional<QString> fullName,
                                         QString username, std::optional<QString> country = std::nullopt);
    //! Uploads the image at \a path as the signed-in user's profile picture (a PNG of at
    //! most 512 x 512 pixels, converted when it is not one, stored in bucket "users" as
    //! "<uid>/<new uuid>.png") and saves it on the user's row. ArgumentError when the file is
    //! not an image or nobody is signed in; BackendError when the upload fails.
    Future<void> updateProfilePicture(QString path);
    Future<QStringList> generateUniqueUsername(std::optional<QString> email, QString name, QString username);

    //! A present name keeps its place and gets the new callback.
    void setCallback(const std::string& name, std::function<void()> callback);
    void disposeCallback(const std::string& name);

    //! Loads the members and the profile from the local tables and calls the callbacks.
    Future<void> reload();

    //! The current user repository, built on first use.
    UserRepository& repository() { return m_repository.get(); }

    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    Future<void> load();
    Future<bool> reloadWhen(bool changed);

    Dependencies m_deps;
    lifecycle::RetiringSlot<UserRepository> m_repository;
    std::vector<user::OrganisationUser> m_users;
    std::optional<user::User> m_profile;
    std::vector<std::pair<std::string, std::function<void()>>> m_callbacks;
    async::SequentialLock<void> m_reloadLock{{true, true}};
};

} // namespace pellum::user
