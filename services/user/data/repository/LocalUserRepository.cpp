/*
 * Gives access to the stored users and organisation members through two data accesses created on
 * the app database connection. Initialisation opens the database and creates both; until then the
 * accessors throw StateError. A wipe recreates both stores and then retires this instance through
 * the callback given at construction.
 */
#include "services/user/data/repository/LocalUserRepository.h"

#include "core/errors/Errors.h"
#include "services/database/service/DatabaseService.h"
#include "core/errors/RequiredPorts.h"

namespace pellum::user {

LocalUserRepository::LocalUserRepository(std::function<database::DatabaseService&()> database,
                                         std::function<void(const LocalUserRepository*)> retire)
    : Wipe("LocalUserRepository"), m_database(std::move(database)), m_retire(std::move(retire))
{
    // The members are tested, because the parameters were moved from above.
    requirePorts("LocalUserRepository", {{"database", bool(m_database)}, {"retire", bool(m_retire)}});
}

void LocalUserRepository::reset()
{
    m_retire(this);
}

UserDataAccess& LocalUserRepository::users() const
{
    if (!m_users)
        throw StateError("LocalUserRepository: users is used before initialisation");
    return *m_users;
}

OrganisationUserDataAccess& LocalUserRepository::organisationUsers() const
{
    if (!m_organisationUsers)
        throw StateError("LocalUserRepository: organisationUsers is used before initialisation");
    return *m_organisationUsers;
}

Future<void> LocalUserRepository::onInitialize()
{
    // The service is opened before appConnection is asked for. A second run throws rather than
    // replace data accesses that callers may hold by reference.
    database::DatabaseService& service = m_database();
    Future<void> open = service.initialize();
    co_await open;
    if (m_users || m_organisationUsers)
        throw StateError("LocalUserRepository: the data accesses are already assigned");
    m_users = std::make_unique<UserDataAccess>(service.appConnection());
    m_organisationUsers = std::make_unique<OrganisationUserDataAccess>(service.appConnection());
}

// Members are recreated before profiles, each step awaited. Retiring comes last because the
// callback receives this instance and no member is used after it.
Future<void> LocalUserRepository::onWipe()
{
    Future<void> members = organisationUsers().recreate();
    co_await members;
    Future<void> profiles = users().recreate();
    co_await profiles;
    reset();
}

// Not a coroutine: before initialisation the StateError is thrown directly at the caller, not
// delivered through the Future.
Future<std::vector<OrganisationUser>> LocalUserRepository::getUsers(QString organisationUid)
{
    return organisationUsers().getByOrganisation(std::move(organisationUid));
}

Future<std::optional<QDateTime>> LocalUserRepository::userLastUpdatedAt(QString organisationUid)
{
    return organisationUsers().lastUpdatedTimestamp(std::move(organisationUid));
}

} // namespace pellum::user
