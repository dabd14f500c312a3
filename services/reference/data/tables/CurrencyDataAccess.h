#pragma once

#include "services/database/data/TableDataAccess.h"
#include "services/reference/models/CurrencyInfo.h"

#include <QtCore/QDateTime>

#include <optional>

namespace pellum::reference {

//! \brief The local table "currencies", keyed by the backend's id (kept on insert).
class CurrencyDataAccess : public database::TableDataAccess<CurrencyInfo>
{
public:
    explicit CurrencyDataAccess(database::ConnectionProvider connection);

    //! The later of the newest created_at and updated_at (whole seconds); none when the
    //! table is empty.
    Future<std::optional<QDateTime>> lastUpdatedTimestamp();
    //! The entry whose country code is exactly \a code (no trimming, no case folding).
    Future<std::optional<CurrencyInfo>> getByCountryCode(QString code);

protected:
    CurrencyInfo domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    database::ChangeSet domainToInsertCompanion(const CurrencyInfo& object) const override;
    database::ChangeSet domainToUpdateCompanion(const CurrencyInfo& object) const override;
    database::Value extractPrimaryKey(const CurrencyInfo& object) const override { return object.id; }
};

} // namespace pellum::reference
