/*
 * Opens the accesses to the organisation and invite tables on one database connection and routes
 * every table operation through them. The two accessors throw a StateError until initialisation
 * has assigned the accesses, so queries and the wipe both depend on it. The signed-in user is
 * asked for anew at each call that needs it. A wipe recreates both tables and then hands this
 * object to its retire port.
 */
#include "services/organisation/data/repository/LocalOrganisationRepository.h"

#include "core/errors/Errors.h"
#include "services/database/service/DatabaseService.h"
#include "services/user/AccountsEnvironment.h"
#include "core/errors/RequiredPorts.h"

namespace pellum::organisation {

LocalOrganisationRepository::LocalOrganisationRepository(
    std::function<database::DatabaseService&()> database,
    std::function<std::optional<user::SignedInUser>()> signedInUser,
    std::function<void(const LocalOrganisationRepository*)> retire)
    : Wipe("LocalOrganisationRepository"), m_database(std::move(database)), m_signedInUser(std::move(signedInUser)),
      m_retire(std::move(retire))
{
    requirePorts("LocalOrganisationRepository", {{"database", bool(m_database)}, {"retire", bool(m_retire)}});
    if (!m_signedInUser)
        m_signedInUser = [] { return std::optional<user::SignedInUser>(); };
}

void LocalOrganisationRepository::reset()
{
    m_retire(this);
}

OrganisationDataAccess& LocalOrganisationRepository::organisations() const
{
    if (!m_organisations)
        throw StateError("LocalOrganisationRepository: organisations is used before initialisation");
    return *m_organisations;
}

OrganisationInviteDataAccess& LocalOrganisationRepository::invites() const
{
    if (!m_invites)
        throw StateError("LocalOrganisationRepository: invites is used before initialisation");
    return *m_invites;
}

Future<void> LocalOrganisationRepository::onInitialize()
{
    database::DatabaseService& service = m_database();
    Future<void> open = service.initialize();
    co_await open;
    // A second run would destroy accesses to which callers may hold references, so it fails
    // instead of replacing them.
    if (m_organisations || m_invites)
        throw StateError("LocalOrganisationRepository: the data accesses are already assigned");
    m_organisations = std::make_unique<OrganisationDataAccess>(service.appConnection());
    m_invites = std::make_unique<OrganisationInviteDataAccess>(service.appConnection());
}

Future<void> LocalOrganisationRepository::onWipe()
{
    Future<void> invitesEmptied = invites().recreate();
    co_await invitesEmptied;
    Future<void> organisationsEmptied = organisations().recreate();
    co_await organisationsEmptied;
    // Comes last because both tables are emptied through members of this object.
    reset();
}

Future<std::vector<OrganisationInvite>> LocalOrganisationRepository::getInvites()
{
    const auto user = m_signedInUser();
    // A missing user or address arrives as a failed future. This is no coroutine, so a StateError
    // from invites() leaves the call itself instead.
    if (!user || !user->email)
        return Future<std::vector<OrganisationInvite>>::failed(
            std::make_exception_ptr(ArgumentError("getInvites: the signed-in user has no e-mail address (null value)")));
    return invites().getByEmail(QString::fromStdString(*user->email));
}

Future<std::vector<OrganisationInvite>> LocalOrganisationRepository::getInvitesByOrgUid(QString organisationUid)
{
    return invites().getInvitesByOrgUid(std::move(organisationUid));
}

Future<void> LocalOrganisationRepository::deleteOrganisationIfNotMember(QString organisationUid)
{
    const auto user = m_signedInUser();
    // With nobody signed in there is no membership to protect the row, so the removal goes ahead.
    if (user) {
        Future<bool> member = organisations().hasMembership(QString::fromStdString(user->id), organisationUid);
        if (co_await member)
            co_return;
    }
    Future<std::optional<Organisation>> read = organisations().select(organisationUid);
    std::optional<Organisation> stored = co_await read;
    if (!stored)
        co_return;
    // The logo goes before the row, because the row just read is what leads to the local file.
    if (stored->logo)
        stored->logo->deleteLocal();
    Future<int> removed = organisations().deleteByPrimaryKey(organisationUid);
    co_await removed;
}

} // namespace pellum::organisation
