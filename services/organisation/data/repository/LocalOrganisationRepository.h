#pragma once

#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/organisation/data/tables/OrganisationDataAccess.h"
#include "services/organisation/data/tables/OrganisationInviteDataAccess.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::database {
class DatabaseService;
}
namespace pellum::user {
struct SignedInUser;
}

namespace pellum::organisation {

//! \brief The local tables "organisations" and "organisation_invites", held by the
//! workspace repository. A wipe empties them and resets this one.
class LocalOrganisationRepository : public lifecycle::Wipe, public lifecycle::Reset
{
public:
    //! Opens its tables in the database \a database gives; the invites and the membership
    //! check are those of the user \a signedInUser answers (unset: nobody is signed in).
    //! \a database and \a retire, which `reset` calls, are required: an unset one fails the
    //! construction.
    LocalOrganisationRepository(std::function<database::DatabaseService&()> database,
                                std::function<std::optional<user::SignedInUser>()> signedInUser,
                                std::function<void(const LocalOrganisationRepository*)> retire);

    //! StateError before `initialize`.
    OrganisationDataAccess& organisations() const;
    OrganisationInviteDataAccess& invites() const;

    //! The open invites addressed to the signed-in user; fails when there is no signed-in
    //! user or it has no e-mail address.
    Future<std::vector<OrganisationInvite>> getInvites();
    Future<std::vector<OrganisationInvite>> getInvitesByOrgUid(QString organisationUid);
    //! Removes the workspace row (and its local logo file) unless the signed-in user is
    //! a member of it.
    Future<void> deleteOrganisationIfNotMember(QString organisationUid);

    //! Retires this one through its port; the holder's next use builds a fresh one.
    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    std::function<database::DatabaseService&()> m_database;
    std::function<std::optional<user::SignedInUser>()> m_signedInUser;
    std::function<void(const LocalOrganisationRepository*)> m_retire;
    std::unique_ptr<OrganisationDataAccess> m_organisations;
    std::unique_ptr<OrganisationInviteDataAccess> m_invites;
};

} // namespace pellum::organisation
