#pragma once

#include "services/database/data/TableDataAccess.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/models/ExtractionJson.h"

#include <QtCore/QString>

#include <optional>

namespace pellum::extraction {

class ExtractionAgentsCompanion;

//! \brief The local table `extraction_agents`: autopilot settings to rows and back.
//!
//! Top-level times are kept in whole seconds; the times inside the watch objects keep
//! their full precision. The column default of `cadence_minutes` (360) applies only to
//! rows written by other means: every insert here writes the column.
class ExtractionAgentDataAccess : public database::TableDataAccess<ExtractionAgent>
{
public:
    //! \a now fills the times a stored watch object lacks.
    ExtractionAgentDataAccess(database::ConnectionProvider connection, WallClock now);

    //! The agent of the first row of the workspace and user, or none.
    Future<std::optional<ExtractionAgent>> forMember(QString organisation, QString userUid);
    //! Deletes, in one write turn, every row of the workspace and user whose uid is not
    //! \a uid; gives the count.
    Future<int> deleteOthers(QString uid, QString organisation, QString userUid);
    //! As ExtractionRunDataAccess::lastUpdatedTimestamp, over every workspace and user.
    Future<std::optional<utils::Instant>> lastUpdatedTimestamp();

    //! Every column present, an absent value as NULL, except `id` when the agent has none.
    ExtractionAgentsCompanion insertCompanion(const ExtractionAgent& agent) const;

protected:
    ExtractionAgent domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    database::ChangeSet domainToInsertCompanion(const ExtractionAgent& agent) const override;
    database::ChangeSet domainToUpdateCompanion(const ExtractionAgent& agent) const override;
    database::Value extractPrimaryKey(const ExtractionAgent& agent) const override { return agent.uid(); }

private:
    WallClock m_now;
};

} // namespace pellum::extraction
