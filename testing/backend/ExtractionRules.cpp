/*
 * Decides which rows of the extraction tables a caller may reach and which values the backend sets
 * itself. The read and write rules are SQL conditions with their bound values, built from
 * membership in the workspace and, for some tables, from ownership. The two prepare functions
 * change the JSON row in place before it is stored, and an insert that breaks the rules throws
 * 403.
 */
#include "testing/backend/ExtractionRules.h"

#include "testing/backend/AccessRules.h"
#include "testing/backend/TimeText.h"
#include "testing/common/TokenSigner.h"

#include <SQLiteCpp/Database.h>

namespace pellum::backend::access::extraction {

namespace {

const char* const kMemberOrganisations = R"(SELECT "organisation" FROM "user_orgs" WHERE "user" = ?)";

SqlPart workspaceRows(const Caller& c)
{
    return {std::string(R"("organisation" IN ()") + kMemberOrganisations + ")", {c.userId}};
}

// Both conditions must hold, so a user who has left the workspace loses access even to their own
// rows. The user id is bound twice, once for each.
SqlPart ownRows(const Caller& c, const char* column)
{
    SqlPart part = workspaceRows(c);
    part.andWith({quoteIdentifier(column) + " = ?", {c.userId}});
    return part;
}

} // namespace

// Ask this first: readRule() and writeRule() give any name they do not know the plain workspace
// condition.
bool rules(const std::string& table)
{
    return table == "extraction_runs" || table == "ai_record_changes" || table == "extraction_coverage"
        || table == "extraction_room_states" || table == "extraction_agents" || table == "extraction_room_leases";
}

SqlPart readRule(const std::string& table, const Caller& c)
{
    if (table == "extraction_agents")
        return ownRows(c, "user_uid");
    return workspaceRows(c);
}

SqlPart writeRule(const std::string& table, bool, const Caller& c)
{
    // The constant condition 0 matches no row, so a direct write changes nothing here.
    if (table == "extraction_room_leases")
        return {"0", {}};
    if (table == "extraction_agents")
        return ownRows(c, "user_uid");
    if (table == "ai_record_changes")
        return ownRows(c, "created_by");
    return workspaceRows(c);
}

void prepareInsert(SQLite::Database& db, const std::string& table, nlohmann::json& row, const Caller& caller)
{
    const auto refuse = [&table] {
        throw HttpError(403, "42501", "new row violates row-level security policy for table \"" + table + "\"");
    };
    // The type test guards the get() in the membership test. refuse() throws, so nothing below
    // runs for a refused row.
    if (table == "extraction_room_leases" || !row.contains("organisation") || !row["organisation"].is_string()
        || !isMember(db, row["organisation"].get<std::string>(), caller))
        refuse();
    if (table == "extraction_agents") {
        if (row.contains("user_uid") && !row["user_uid"].is_null() && row["user_uid"] != caller.userId)
            refuse();
        row["user_uid"] = caller.userId;
    }
    // A uid sent as text is kept; a missing one or one of another type is replaced.
    if (!row.contains("uid") || !row["uid"].is_string())
        row["uid"] = standin::TokenSigner::uuid();
    const std::string now = timetext::now();
    // Overwrites whatever the client sent for these columns.
    row["created_by"] = caller.userId;
    row["created_at"] = now;
    row["updated_at"] = now;
    if (table == "extraction_runs")
        row["heartbeat_at"] = now;
}

void prepareUpdate(const std::string& table, nlohmann::json& values)
{
    if (!rules(table))
        return;
    // Values for these columns are dropped without an error, and erasing an absent key does
    // nothing.
    for (const char* owned : {"id", "created_at", "created_by", "heartbeat_at"})
        values.erase(owned);
    const std::string now = timetext::now();
    values["updated_at"] = now;
    // Any update of a run thus counts as a sign of life and keeps closeStaleRuns() from closing
    // it.
    if (table == "extraction_runs")
        values["heartbeat_at"] = now;
}

std::vector<std::string> immutableColumns(const std::string& table)
{
    // An agent row adds user_uid, the column by which ownRows() finds its user; changing it would
    // hand the row to someone else.
    if (table == "extraction_agents")
        return {"id", "uid", "organisation", "user_uid"};
    return {"id", "uid", "organisation"};
}

} // namespace pellum::backend::access::extraction
