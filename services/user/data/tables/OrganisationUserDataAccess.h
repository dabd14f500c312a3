#pragma once

#include "services/database/data/TableDataAccess.h"
#include "services/user/models/OrganisationUser.h"

#include <optional>
#include <vector>

namespace pellum::user {

//! \brief The local table "organisation_users": memberships, each read together with
//! its profile from "users" (the profile is required).
class OrganisationUserDataAccess : public database::TableDataAccess<OrganisationUser>
{
public:
    explicit OrganisationUserDataAccess(database::ConnectionProvider connection);

    //! The members of the workspace \a organisationUid, each with its profile.
    Future<std::vector<OrganisationUser>> getByOrganisation(QString organisationUid);
    //! The newest created_at or updated_at over every member held, in whole seconds;
    //! none for an empty table.
    Future<std::optional<QDateTime>> lastUpdatedTimestamp();
    //! As lastUpdatedTimestamp, over the members of \a organisationUid only.
    Future<std::optional<QDateTime>> lastUpdatedTimestamp(QString organisationUid);

protected:
    std::string joins() const override;
    OrganisationUser domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    database::ChangeSet domainToInsertCompanion(const OrganisationUser& object) const override;
    database::ChangeSet domainToUpdateCompanion(const OrganisationUser& object) const override;
    database::Value extractPrimaryKey(const OrganisationUser& object) const override { return object.id; }
};

//! The later of the two aggregates of a "max(created_at), max(updated_at)" row (a tie
//! gives created_at); none when both are NULL or there is no row.
std::optional<QDateTime> newestOf(const database::Rows& rows);

} // namespace pellum::user
