#pragma once

#include "services/database/data/TableDataAccess.h"
#include "services/dorvik/data/DorvikMediaReading.h"

namespace pellum::dorvik {

//! \brief The table "dorvik_media_readings": one reading per media key.
//!
//! Inserts carry every column but `created_at`, which the database fills with the insert
//! time. A stored `kind` that names no media kind fails the read with FormatError.
class DorvikMediaReadingDataAccess : public database::TableDataAccess<DorvikMediaReading>
{
public:
    explicit DorvikMediaReadingDataAccess(database::ConnectionProvider connection);

    //! Inserts \a reading in one write turn unless its media key has a reading already,
    //! which then stays as it is (no error). Database failures propagate.
    Future<void> insertIfAbsent(DorvikMediaReading reading);

protected:
    DorvikMediaReading domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    database::ChangeSet domainToInsertCompanion(const DorvikMediaReading& reading) const override;
    database::ChangeSet domainToUpdateCompanion(const DorvikMediaReading& reading) const override;
    database::Value extractPrimaryKey(const DorvikMediaReading& reading) const override { return reading.mediaKey; }

private:
    database::ConnectionProvider m_connection;
};

} // namespace pellum::dorvik
