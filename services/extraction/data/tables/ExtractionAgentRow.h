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

class ExtractionAgent;

//! \brief The values of an insert or update of `extraction_agents`; an insert needs
//! `uid`, `organisation` and `user_uid`.
class ExtractionAgentsCompanion : public TableCompanion
{
public:
    ExtractionAgentsCompanion() : TableCompanion("ExtractionAgentsCompanion", "extraction_agents") {}
    //! TableCompanion::validate with `collections` left unchecked.
    void validate(bool inserting) const;
};

//! \brief One row of the local table `extraction_agents`, field for column: the watch
//! objects as stored, times in whole seconds since the epoch.
struct ExtractionAgentRow
{
    std::optional<std::int64_t> id;
    QString uid;
    QString organisation;
    QString userUid;
    bool enabled = false;
    Json collections = Json::array();
    std::int64_t cadenceMinutes = 360;
    bool autoAccept = false;
    std::optional<std::int64_t> lastRunAt;
    std::optional<std::int64_t> nextRunAt;
    std::optional<QString> leaseDevice;
    std::optional<std::int64_t> leaseUntil;
    std::optional<QString> createdBy;
    std::optional<QString> updatedBy;
    std::int64_t createdAt = 0;
    std::optional<std::int64_t> updatedAt;

    //! As ExtractionRunRow::read.
    static ExtractionAgentRow read(const database::Row& row, const std::string& alias = {});
    //! The row of \a agent: the watches' objects, the derived auto-accept flag, times cut
    //! to whole seconds.
    static ExtractionAgentRow of(const ExtractionAgent& agent);
    //! The agent: watches through the legacy upgrade with the row's flag, times as instants.
    ExtractionAgent toDomain(const WallClock& now) const;

    ExtractionAgentsCompanion toColumns() const;
    Json toJson() const;
    //! "ExtractionAgentRow(id: …, uid: …, …)".
    QString toString() const;
    bool operator==(const ExtractionAgentRow& other) const;
    std::size_t hash() const;
};

} // namespace pellum::extraction
