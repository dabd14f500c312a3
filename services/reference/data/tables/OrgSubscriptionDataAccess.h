#pragma once

#include "services/database/data/TableDataAccess.h"
#include "services/reference/models/OrgSubscription.h"

#include <QtCore/QDateTime>

#include <optional>

namespace pellum::reference {

//! \brief The local table "org_subscriptions", keyed by the subscription's uid. A stored
//! subscription keeps its plan item from being deleted; deleting a workspace deletes its
//! subscriptions.
class OrgSubscriptionDataAccess : public database::TableDataAccess<OrgSubscription>
{
public:
    explicit OrgSubscriptionDataAccess(database::ConnectionProvider connection);

    //! The later of the newest created_at and updated_at (whole seconds); none when the
    //! table is empty.
    Future<std::optional<QDateTime>> lastUpdatedTimestamp();
    //! The subscription of workspace \a orgUid, none when it has none. Of several rows (the
    //! backend keeps past periods) the active one that ends last is taken, else the one that
    //! ended last, so a workspace with a history still has one answer.
    Future<std::optional<OrgSubscription>> selectByOrgUid(QString orgUid);
    //! Whether the local "organisations" table holds workspace \a orgUid.
    Future<bool> hasOrganisation(QString orgUid);

protected:
    OrgSubscription domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    database::ChangeSet domainToInsertCompanion(const OrgSubscription& object) const override;
    database::ChangeSet domainToUpdateCompanion(const OrgSubscription& object) const override;
    database::Value extractPrimaryKey(const OrgSubscription& object) const override { return object.uid; }
};

} // namespace pellum::reference
