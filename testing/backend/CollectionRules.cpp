/*
 * Builds SQL conditions for the collection tables and adjusts rows before and after they are
 * stored. The read and write rules return a fragment with its binds, where each ? needs one bind
 * in the same order. Inserts and updates change the JSON row in place, and a refused insert leaves
 * by exception, so nothing after it runs.
 */
#include "testing/backend/CollectionRules.h"

#include "testing/backend/AccessRules.h"
#include "testing/backend/TimeText.h"
#include "testing/common/TokenSigner.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace pellum::backend::access::collections {

namespace {

const char* const kMemberOf = R"(SELECT "organisation" FROM "user_orgs" WHERE "user" = ?)";

[[noreturn]] void refuseRow(const std::string& table)
{
    throw HttpError(403, "42501", "new row violates row-level security policy for table \"" + table + "\"");
}

// Two placeholders, two binds: the first user id fills the membership subquery, the second the
// created_by test. A colleague's draft (reviewed = 0) in the same organisation fails both halves
// of the OR and stays hidden.
SqlPart visibleRecords(const Caller& c)
{
    return {std::string(R"("organisation" IN ()") + kMemberOf + R"() AND ("reviewed" = 1 OR "created_by" = ?))",
            {c.userId, c.userId}};
}

} // namespace

bool rules(const std::string& table)
{
    return table == "collections" || table == "collection_records" || table == "collection_record_field_values";
}

SqlPart readRule(const std::string& table, const Caller& c)
{
    if (table == "collections")
        return {std::string(R"("organisation" IN ()") + kMemberOf + ")", {c.userId}};
    if (table == "collection_records")
        return visibleRecords(c);
    if (table == "collection_record_field_values") {
        const SqlPart records = visibleRecords(c);
        return {R"("entity" IN (SELECT "uid" FROM "collection_records" WHERE )" + records.sql + ")", records.binds};
    }
    // A constant 0 is false in SQL, so a table without a rule matches no row.
    return {"0", {}};
}

SqlPart writeRule(const std::string& table, bool, const Caller& c)
{
    if (table == "collections")
        return {std::string(R"("organisation" IN ()") + kMemberOf + ")", {c.userId}};
    return {"0", {}};
}

void prepareInsert(SQLite::Database& db, const std::string& table, nlohmann::json& row, const Caller& caller)
{
    if (table != "collections")
        refuseRow(table);
    // The type is tested before get<std::string>(), which throws on a non-string; a missing
    // organisation thus ends in the same 403 as a foreign one.
    if (!row.contains("organisation") || !row["organisation"].is_string()
        || !access::isMember(db, row["organisation"].get<std::string>(), caller))
        refuseRow(table);
    if (!row.contains("uid") || !row["uid"].is_string())
        row["uid"] = standin::TokenSigner::uuid();
    const std::string now = timetext::now();
    row["created_at"] = now;
    row["updated_at"] = now;
}

void prepareUpdate(const std::string& table, nlohmann::json& values)
{
    if (table != "collections")
        return;
    values.erase("created_at");
    values["updated_at"] = timetext::now();
}

void afterDelete(SQLite::Database& db, const std::string& table, const nlohmann::json& row)
{
    if (table != "collections" || !row.contains("uid") || !row["uid"].is_string())
        return;
    const std::string uid = row["uid"].get<std::string>();
    // Values go first because their subquery finds them through the record rows; with the records
    // gone it would match nothing and the values would stay behind.
    SQLite::Statement values(
        db, R"(DELETE FROM "collection_record_field_values" WHERE "entity" IN (SELECT "uid" FROM "collection_records" WHERE "collection" = ?))");
    values.bind(1, uid);
    values.exec();
    SQLite::Statement records(db, R"(DELETE FROM "collection_records" WHERE "collection" = ?)");
    records.bind(1, uid);
    records.exec();
}

std::optional<std::string> deletionWorkspace(const std::string& table, const nlohmann::json& row)
{
    if (table == "collections" && row.contains("organisation") && row["organisation"].is_string())
        return row["organisation"].get<std::string>();
    return std::nullopt;
}

} // namespace pellum::backend::access::collections
