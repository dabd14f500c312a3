#pragma once

#include "services/database/data/TableDataAccess.h"
#include "services/organisation/models/Organisation.h"

#include <optional>

namespace pellum::organisation {

//! \brief The local table "organisations", keyed by the workspace uid.
class OrganisationDataAccess : public database::TableDataAccess<Organisation>
{
public:
    explicit OrganisationDataAccess(database::ConnectionProvider connection);

    //! The newest created_at or updated_at of the table (whole seconds); none when empty.
    Future<std::optional<QDateTime>> lastUpdatedTimestamp();
    //! True when "organisation_users" holds the membership of \a userId in
    //! \a organisationUid; fails when more than one row matches.
    Future<bool> hasMembership(QString userId, QString organisationUid);

protected:
    Organisation domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    database::ChangeSet domainToInsertCompanion(const Organisation& object) const override;
    database::ChangeSet domainToUpdateCompanion(const Organisation& object) const override;
    database::Value extractPrimaryKey(const Organisation& object) const override { return object.uid; }
};

} // namespace pellum::organisation
