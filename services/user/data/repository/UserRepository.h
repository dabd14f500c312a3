#pragma once

#include "core/async/SequentialLock.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/RetiringSlot.h"
#include "core/lifecycle/Syncable.h"
#include "core/lifecycle/Wipe.h"
#include "services/user/models/OrganisationUser.h"
#include "services/user/AccountsEnvironment.h"
#include "services/user/data/repository/LocalUserRepository.h"
#include "services/user/data/repository/RemoteUserRepository.h"
#include "services/user/models/User.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::user {

//! \brief Keeps the local profiles and memberships in step with the backend (pull only)
//! and writes the signed-in user's own profile.
//!
//! Pulls run one at a time on the lifecycle lock, the lock of the initialisation and the
//! wipe, so a wipe waits for a running pull. It builds and holds its local and remote parts;
//! whoever builds it holds it (a sign-out replaces it).
class UserRepository : public lifecycle::Wipe, public lifecycle::Syncable, public lifecycle::Reset
{
public:
    //! \a accounts gives the database, the backend, the signed-in user, the current
    //! workspace and the preferred-country setting to it and its parts (its empty parts keep
    //! their defaults). \a retire, which `reset` calls, is required: an unset one fails the
    //! construction.
    UserRepository(AccountsEnvironment accounts, std::function<void(const UserRepository*)> retire);

    //! The current local and remote parts, built on first use.
    LocalUserRepository& local() { return m_local.get(); }
    RemoteUserRepository& remote() { return m_remote.get(); }

    //! Pulls the current workspace's members, or else the signed-in user's profile.
    //! Every completed sync answers true.
    Future<bool> sync() override;
    //! Pulls the signed-in user's profile only; true when it completes.
    Future<bool> syncCurrentUser();
    //! The stored members of the current workspace; empty when none is selected.
    Future<std::vector<OrganisationUser>> getCurrentOrganisationUsers();
    //! Writes the profile form to the backend and stores the answer.
    Future<User> updateCurrentUser(std::optional<QString> email, std::optional<QString> fullName, QString username,
                                   std::optional<QString> country = std::nullopt);

    //! Stores \a picture (already uploaded) as the signed-in user's profile picture, on the
    //! backend and then locally; answers the stored profile.
    Future<User> updateProfilePicture(files::RemoteFile picture);
    //! Retires this repository and its local and remote parts.
    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    Future<bool> runSync();
    Future<bool> pullMembers();
    Future<void> storeMembers(std::vector<OrganisationUser> members);
    Future<void> storeMember(OrganisationUser member);
    Future<bool> pullCurrentUser();
    void rememberCountry(const User& profile);

    AccountsEnvironment m_accounts;
    std::function<void(const UserRepository*)> m_retire;
    lifecycle::RetiringSlot<LocalUserRepository> m_local;
    lifecycle::RetiringSlot<RemoteUserRepository> m_remote;

    async::SequentialLock<bool> m_syncLock{{true, true}};
    async::SequentialLock<bool> m_syncCurrentUserLock{{true, true}};
};

} // namespace pellum::user
