#pragma once

#include "core/async/SequentialLock.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Syncable.h"
#include "core/lifecycle/Wipe.h"
#include "services/user/models/OrganisationUser.h"
#include "services/user/models/User.h"

#include <memory>
#include <optional>
#include <vector>

namespace pellum::user {

//! \brief Keeps the local profiles and memberships in step with the backend (pull only)
//! and writes the signed-in user's own profile.
//!
//! Pulls run one at a time on the lifecycle lock, the lock of the initialisation and the
//! wipe, so a wipe waits for a running pull.
class UserRepository : public lifecycle::Wipe, public lifecycle::Syncable, public lifecycle::Reset
{
public:
    static UserRepository& instance();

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

    //! Retires this repository and its local and remote parts.
    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    UserRepository();

    Future<bool> runSync();
    Future<bool> pullMembers();
    Future<void> storeMembers(std::vector<OrganisationUser> members);
    Future<void> storeMember(OrganisationUser member);
    Future<bool> pullCurrentUser();
    void rememberCountry(const User& profile) const;

    async::SequentialLock<bool> m_syncLock{{true, true}};
    async::SequentialLock<bool> m_syncCurrentUserLock{{true, true}};
};

} // namespace pellum::user
