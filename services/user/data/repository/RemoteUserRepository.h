#pragma once

#include "core/lifecycle/Initializer.h"
#include "core/lifecycle/Reset.h"
#include "services/user/AccountsEnvironment.h"
#include "services/user/models/OrganisationUser.h"
#include "services/user/models/User.h"

#include <QtCore/QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellum::user {

//! \brief The backend side of profiles and memberships (schema "public"). Holds nothing;
//! every call goes through the backend of its environment, started on first use. Held by
//! the user repository.
class RemoteUserRepository : public lifecycle::Initializer, public lifecycle::Reset
{
public:
    //! Reaches the backend and the signed-in user through \a accounts (its empty parts keep
    //! their defaults). \a retire, which `reset` calls, is required: an unset one fails the
    //! construction.
    RemoteUserRepository(AccountsEnvironment accounts, std::function<void(const RemoteUserRepository*)> retire);

    //! The id of the signed-in authentication user, or none.
    std::optional<QString> currentAuthUid() const;
    //! The signed-in user's profile ("users_get_current_user"); fails unless exactly one.
    Future<User> getCurrentUser();
    //! Members of \a organisationUid, each with its profile; only those created or
    //! updated after \a since when it is set.
    Future<std::vector<OrganisationUser>> getUsersByOrganisation(QString organisationUid,
                                                                std::optional<QDateTime> since);
    //! Writes the signed-in user's profile form; answers the stored row. Fails with
    //! "No authenticated user found" before any request when nobody is signed in.
    //! Sets the signed-in user's "profile_pic" to \a picture; answers the stored row.
    Future<User> updateProfilePicture(files::RemoteFile picture);
    Future<User> updateCurrentUser(std::optional<QString> country, std::optional<QString> email,
                                   std::optional<QString> fullName, QString username);
    //! Free user names the backend proposes.
    Future<QStringList> generateUniqueUsername(std::optional<QString> email, QString name, QString username);

    void reset() override;

protected:
    Future<void> onInitialize() override;

private:
    //! Writes \a payload (a JSON object) to the "users" row of \a uid; answers the stored row.
    Future<User> updateOwnRow(std::string uid, nlohmann::json payload);

    AccountsEnvironment m_accounts;
    std::function<void(const RemoteUserRepository*)> m_retire;
};

} // namespace pellum::user
