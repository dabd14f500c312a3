#pragma once

#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/organisation/data/tables/OrganisationDataAccess.h"
#include "services/organisation/data/tables/OrganisationInviteDataAccess.h"

#include <memory>
#include <vector>

namespace pellum::organisation {

//! \brief The local tables "organisations" and "organisation_invites".
class LocalOrganisationRepository : public lifecycle::Wipe, public lifecycle::Reset
{
public:
    static LocalOrganisationRepository& instance();
    static void resetInstance();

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

    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    LocalOrganisationRepository();

    std::unique_ptr<OrganisationDataAccess> m_organisations;
    std::unique_ptr<OrganisationInviteDataAccess> m_invites;
};

} // namespace pellum::organisation
