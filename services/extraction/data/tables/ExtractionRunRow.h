#pragma once

#include "services/database/Row.h"
#include "services/extraction/data/tables/TableCompanion.h"
#include "services/extraction/models/ExtractionJson.h"

#include <QtCore/QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace pellum::extraction {

class ExtractionRun;

//! \brief The values of an insert or update of `extraction_runs`; an insert needs `uid`
//! and `organisation`.
class ExtractionRunsCompanion : public TableCompanion
{
public:
    ExtractionRunsCompanion() : TableCompanion("ExtractionRunsCompanion", "extraction_runs") {}
    //! TableCompanion::validate with the JSON columns left unchecked.
    void validate(bool inserting) const;
};

//! \brief One row of the local table `extraction_runs`, field for column: enumerations as
//! their wire texts, the documents decoded, times in whole seconds since the epoch.
struct ExtractionRunRow
{
    std::optional<std::int64_t> id;
    QString uid;
    QString organisation;
    QString triggerSource;
    std::optional<QString> wakeReason;
    std::optional<QString> device;
    Json scope = Json::object();
    Json collections = Json::array();
    std::optional<QString> instructions;
    std::optional<QString> dorvikRoomId;
    QString status;
    //! Null for SQL NULL (no document).
    Json progress = nullptr;
    std::int64_t stepsDone = 0;
    std::optional<std::int64_t> lastContinuedAt;
    std::int64_t roomsPlanned = 0;
    std::int64_t chunksPlanned = 0;
    std::int64_t chunksDone = 0;
    std::int64_t chunksFailed = 0;
    std::int64_t draftsCreated = 0;
    std::int64_t draftsUpdated = 0;
    std::int64_t draftCalls = 0;
    std::int64_t draftCallsEmpty = 0;
    Json summary = Json::object();
    std::optional<QString> error;
    std::int64_t startedAt = 0;
    std::optional<std::int64_t> heartbeatAt;
    std::optional<std::int64_t> finishedAt;
    std::optional<QString> createdBy;
    std::optional<QString> updatedBy;
    std::int64_t createdAt = 0;
    std::optional<std::int64_t> updatedAt;

    //! The row of a query result, its columns named "<alias>.<column>" when \a alias is
    //! given. FormatError for NULL in a NOT NULL column or a JSON column that does not
    //! hold its kind of document ("" and "null" read as empty).
    static ExtractionRunRow read(const database::Row& row, const std::string& alias = {});
    //! The row of \a run (times cut to whole seconds).
    static ExtractionRunRow of(const ExtractionRun& run);
    //! The domain run; enumeration texts through their lenient fromValue.
    ExtractionRun toDomain() const;

    //! Every column, each nullable one left out when its value is empty.
    ExtractionRunsCompanion toColumns() const;
    //! The field names as keys, times as epoch milliseconds.
    Json toJson() const;
    //! "ExtractionRunRow(id: …, uid: …, …)".
    QString toString() const;
    bool operator==(const ExtractionRunRow& other) const;
    std::size_t hash() const;
};

} // namespace pellum::extraction
