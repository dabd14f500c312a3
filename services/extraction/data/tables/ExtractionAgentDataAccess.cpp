/*
 * Stores autopilot settings in the local table and reads them back, leaving the conversion to
 * ExtractionAgentRow. Inserts and updates both start from insertCompanion and differ in how they
 * treat a missing id. Reads hand the clock to the row, which needs it when it rebuilds the agent.
 */
#include "services/extraction/data/tables/ExtractionAgentDataAccess.h"

#include "services/extraction/data/tables/ExtractionAgentRow.h"
#include "services/extraction/data/tables/RowFields_p.h"

namespace pellum::extraction {

using database::Value;

ExtractionAgentDataAccess::ExtractionAgentDataAccess(database::ConnectionProvider connection, WallClock now)
    : TableDataAccess(std::move(connection), "extraction_agents", "uid"), m_now(std::move(now))
{
}

ExtractionAgent ExtractionAgentDataAccess::domainFromDataClass(const database::Row& row, const AdditionalData&) const
{
    return ExtractionAgentRow::read(row).toDomain(m_now);
}

ExtractionAgentsCompanion ExtractionAgentDataAccess::insertCompanion(const ExtractionAgent& agent) const
{
    ExtractionAgentsCompanion companion = ExtractionAgentRow::of(agent).toColumns();
    // Writes NULL for each of these optional columns that the row left out, so that an update also
    // clears an old value, such as a lease that has been given up. A missing id is not filled in
    // here, because inserts leave it out.
    for (const char* column : {"last_run_at", "next_run_at", "lease_device", "lease_until", "created_by",
                               "updated_by", "updated_at"}) {
        if (!companion.isPresent(column))
            companion.set(column, Value());
    }
    return companion;
}

database::ChangeSet ExtractionAgentDataAccess::domainToInsertCompanion(const ExtractionAgent& agent) const
{
    const ExtractionAgentsCompanion companion = insertCompanion(agent);
    companion.validate(true);
    return companion.toChangeSet();
}

database::ChangeSet ExtractionAgentDataAccess::domainToUpdateCompanion(const ExtractionAgent& agent) const
{
    ExtractionAgentsCompanion companion = insertCompanion(agent);
    // An update has to write the NULL explicitly; if the column were left out, the row would keep
    // its old id.
    if (!agent.id())
        companion.set("id", Value());
    companion.validate(false);
    return companion.toChangeSet();
}

Future<std::optional<ExtractionAgent>> ExtractionAgentDataAccess::forMember(QString organisation, QString userUid)
{
    // There is no ORDER BY, so if a member has several rows, which one is returned is not fixed.
    // deleteOthers can reduce them to one.
    Future<database::Rows> query = selectNow(
        {selectAllBuilder() + R"( WHERE "organisation" = ? AND "user_uid" = ? LIMIT 1)",
         {Value(organisation), Value(userUid)}});
    const database::Rows rows = co_await query;
    if (rows.empty())
        co_return std::nullopt;
    co_return domainFromDataClass(rows.front(), {});
}

Future<int> ExtractionAgentDataAccess::deleteOthers(QString uid, QString organisation, QString userUid)
{
    // The uid test spares the row to keep. If no row has that uid, all rows of the member in this
    // workspace are deleted.
    return deleteAll({R"("organisation" = ? AND "user_uid" = ? AND "uid" <> ?)",
                      {Value(organisation), Value(userUid), Value(uid)}});
}

Future<std::optional<utils::Instant>> ExtractionAgentDataAccess::lastUpdatedTimestamp()
{
    Future<database::Rows> query = selectNow({rowfield::latestChangeSql("extraction_agents"), {}});
    const database::Rows rows = co_await query;
    co_return rowfield::latestChange(rows);
}

} // namespace pellum::extraction
