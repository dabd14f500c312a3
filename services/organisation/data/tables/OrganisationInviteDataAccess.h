#pragma once

#include "services/database/data/TableDataAccess.h"
#include "services/organisation/models/OrganisationInvite.h"

#include <optional>
#include <vector>

namespace pellum::organisation {

//! \brief The local table "organisation_invites", keyed by the backend id. An invite
//! without id or workspace cannot be stored.
class OrganisationInviteDataAccess : public database::TableDataAccess<OrganisationInvite>
{
public:
    explicit OrganisationInviteDataAccess(database::ConnectionProvider connection);

    Future<std::optional<QDateTime>> lastUpdatedTimestamp();
    //! Open invites to \a email (compared without case): not accepted and not expired by
    //! the current second; oldest first.
    Future<std::vector<OrganisationInvite>> getByEmail(QString email);
    //! The not yet accepted invites of \a organisationUid, expired ones included.
    Future<std::vector<OrganisationInvite>> getInvitesByOrgUid(QString organisationUid);

protected:
    OrganisationInvite domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    database::ChangeSet domainToInsertCompanion(const OrganisationInvite& object) const override;
    database::ChangeSet domainToUpdateCompanion(const OrganisationInvite& object) const override;
    database::Value extractPrimaryKey(const OrganisationInvite& object) const override;

private:
    Future<std::vector<OrganisationInvite>> list(database::Statement statement);
};

} // namespace pellum::organisation
