#pragma once

#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/user/data/tables/OrganisationUserDataAccess.h"
#include "services/user/data/tables/UserDataAccess.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::database {
class DatabaseService;
}

namespace pellum::user {

//! \brief The local tables "users" and "organisation_users" of the signed-in account, held
//! by the user repository. A wipe empties them and resets this one.
class LocalUserRepository : public lifecycle::Wipe, public lifecycle::Reset
{
public:
    //! Opens its tables in the database \a database gives. Both ports are required: an
    //! unset one fails the construction. `reset` calls \a retire.
    LocalUserRepository(std::function<database::DatabaseService&()> database,
                        std::function<void(const LocalUserRepository*)> retire);

    //! StateError before `initialize`.
    UserDataAccess& users() const;
    OrganisationUserDataAccess& organisationUsers() const;

    //! The members of the workspace \a organisationUid with their profiles.
    Future<std::vector<OrganisationUser>> getUsers(QString organisationUid);
    //! The newest member time of the workspace \a organisationUid (whole seconds), or
    //! none when no member of it is held. Only that workspace's members count: a
    //! workspace visited for the first time is pulled in full.
    Future<std::optional<QDateTime>> userLastUpdatedAt(QString organisationUid);

    //! Retires this one through its port; the holder's next use builds a fresh one.
    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    std::function<database::DatabaseService&()> m_database;
    std::function<void(const LocalUserRepository*)> m_retire;
    std::unique_ptr<UserDataAccess> m_users;
    std::unique_ptr<OrganisationUserDataAccess> m_organisationUsers;
};

} // namespace pellum::user
