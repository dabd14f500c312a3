/*
 * Decides, table by table, who may read, change, insert or delete which rows. Reads, updates and
 * deletions are limited by SQL conditions from readRule and writeRule; an insert passes
 * prepareInsert before the row is stored and afterInsert once it is. Membership in user_orgs is
 * the base of many rules. Tables not named here are offered to the collections and extraction
 * rules, and are refused if neither takes them.
 */
#include "testing/backend/AccessRules.h"

#include "testing/backend/CollectionRules.h"
#include "testing/backend/ExtractionRules.h"
#include "testing/backend/StatementCache.h"
#include "testing/backend/TimeText.h"
#include "testing/common/TokenSigner.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace pellum::backend::access {

namespace {

const char* const kMyOrganisations = R"(SELECT "organisation" FROM "user_orgs" WHERE "user" = ?)";
// Managing means having the superadmin flag or the role owner or admin. Both strings select one
// column and take one value, the user id, so they fit inside IN (...) and each use adds one bound
// value.
const char* const kManagedOrganisations =
    R"(SELECT "organisation" FROM "user_orgs" WHERE "user" = ? AND ("superadmin" = 1 OR "role" IN ('owner', 'admin')))";

// Counted in microseconds like timetext::nowMicros(): 7 days are 604800000000, more than 32 bits
// can hold, hence the LL.
constexpr std::int64_t kDefaultInviteLifetime = 7LL * 24 * 3600 * 1000000;
constexpr std::int64_t kLongestInviteLifetime = 30LL * 24 * 3600 * 1000000;

// The text follows PostgreSQL's message for a row refused by row-level security.
[[noreturn]] void refuse(const std::string& table)
{
    throw HttpError(403, "42501", "new row violates row-level security policy for table \"" + table + "\"");
}

} // namespace

// The result is a condition plus its values: "1" admits every row, "0" none. The values must stand
// in the order of the question marks. Some conditions have a bare OR at the top level, so joining
// one with AND needs parentheses around it.
SqlPart readRule(const std::string& table, const Caller& c)
{
    // The published settings are public: the update check runs before anyone signs in.
    if (table == "config")
        return {"1", {}};
    if (!c.signedIn())
        return {"0", {}};
    // The reference catalogue is the same for everyone signed in; nobody writes it here.
    if (table == "unit_types" || table == "units" || table == "currencies" || table == "plans" || table == "plan_item")
        return {"1", {}};
    // Members see their workspace, and so does someone with an open invite, who is not in
    // user_orgs yet. Only the column is lowered, so c.email must already be lower case, as
    // AuthEngine stores it.
    if (table == "organisations")
        return {std::string(R"("uid" IN ()") + kMyOrganisations
                    + R"() OR "uid" IN (SELECT "organisation_uid" FROM "user_invites" WHERE lower("email") = ? AND "accepted_at" IS NULL))",
                {c.userId, c.email}};
    if (table == "user_invites")
        // The invitee's own, and those of the workspaces the caller manages (its team list).
        return {std::string(R"(lower("email") = ? OR "organisation_uid" IN ()") + kManagedOrganisations + ")",
                {c.email, c.userId}};
    if (table == "user_orgs")
        return {std::string(R"("organisation" IN ()") + kMyOrganisations + ")", {c.userId}};
    // Three ways to see a user: being that user, sharing a workspace with them, or having been
    // invited by them. The caller's id is bound twice, once for each of the first two.
    if (table == "users")
        return {std::string(R"("uid" = ? OR "uid" IN (SELECT "user" FROM "user_orgs" WHERE "organisation" IN ()")
                    + kMyOrganisations
                    + R"()) OR "uid" IN (SELECT "invited_by_uid" FROM "user_invites" WHERE lower("email") = ?))",
                {c.userId, c.userId, c.email}};
    if (collections::rules(table))
        return collections::readRule(table, c);
    if (extraction::rules(table))
        return extraction::readRule(table, c);
    if (table == "contacts")
        return {std::string(R"("org_uid" IN ()") + kMyOrganisations + ")", {c.userId}};
    // A channel is reached through its contact, whose org_uid must be one of the caller's
    // workspaces.
    if (table == "contact_channels")
        return {std::string(R"("contact_id" IN (SELECT "id" FROM "contacts" WHERE "org_uid" IN ()") + kMyOrganisations
                    + "))",
                {c.userId}};
    if (table == "org_subscription")
        return {std::string(R"("org_uid" IN ()") + kMyOrganisations + ")", {c.userId}};
    if (table == "sync_deletions")
        // An event of a workspace only for its members; events without one for everyone.
        return {std::string(R"("org" IS NULL OR "org" IN ()") + kMyOrganisations + ")", {c.userId}};
    // Closed by default: a table without a rule shows no rows.
    return {"0", {}};
}

SqlPart writeRule(const std::string& table, bool forDelete, const Caller& c)
{
    if (!c.signedIn())
        return {"0", {}};
    // A workspace is renamed, re-dressed or deleted by its owner alone; admins manage its team.
    if (table == "organisations")
        return {R"("superadmin_uid" = ?)", {c.userId}};
    if (table == "user_invites") {
        // Updating an invite takes a manager of its workspace. For a deletion the email condition
        // is put in front, so the email has to be bound before the user id.
        SqlPart managed{std::string(R"("organisation_uid" IN ()") + kManagedOrganisations + ")", {c.userId}};
        if (!forDelete)
            return managed;
        // The invitee may decline (delete) an invite addressed to them.
        return {R"(lower("email") = ? OR )" + managed.sql, {c.email, c.userId}};
    }
    // Members may end their own membership, and managers that of anyone in the workspace. An
    // update does not match here and goes on to the checks below.
    if (table == "user_orgs" && forDelete)
        return {std::string(R"("user" = ? OR "organisation" IN ()") + kManagedOrganisations + ")",
                {c.userId, c.userId}};
    if (table == "users" && !forDelete)
        return {R"("uid" = ?)", {c.userId}};
    if (collections::rules(table))
        return collections::writeRule(table, forDelete, c);
    if (extraction::rules(table))
        return extraction::writeRule(table, forDelete, c);
    return {"0", {}};
}

bool isMember(SQLite::Database& db, const std::string& organisation, const Caller& caller)
{
    if (!caller.signedIn())
        return false;
    const auto q = prepared(db, R"(SELECT 1 FROM "user_orgs" WHERE "user" = ? AND "organisation" = ?)");
    q->bind(1, caller.userId);
    q->bind(2, organisation);
    return q->executeStep();
}

bool managesOrganisation(SQLite::Database& db, const std::string& organisation, const Caller& caller)
{
    // Wraps the query the rules use, so both agree on who is a manager. The inner question mark
    // comes first, so the user is value 1 and the workspace value 2.
    SQLite::Statement q(db, std::string("SELECT 1 FROM (") + kManagedOrganisations + R"() WHERE "organisation" = ?)");
    q.bind(1, caller.userId);
    q.bind(2, organisation);
    return q.executeStep();
}

void prepareInsert(SQLite::Database& db, const std::string& table, nlohmann::json& row, const Caller& caller)
{
    if (!caller.signedIn())
        refuse(table);
    if (table == "organisations") {
        // The owner is whoever creates the workspace, never what the request says.
        row["superadmin_uid"] = caller.userId;
        row["created_by"] = caller.userId;
        // A text uid from the client is kept. One must exist by now, because afterInsert() reads
        // it as a string.
        if (!row.contains("uid") || !row["uid"].is_string())
            row["uid"] = standin::TokenSigner::uuid();
        if (!row.contains("context_codes") || row["context_codes"].is_null())
            row["context_codes"] = nlohmann::json::object();
    } else if (table == "user_invites") {
        // The type is tested before get<std::string>(), which would otherwise throw a JSON type
        // error instead of this refusal.
        if (!row.contains("organisation_uid") || !row["organisation_uid"].is_string()
            || !managesOrganisation(db, row["organisation_uid"].get<std::string>(), caller))
            refuse(table);
        if (row.contains("accepted_at") && !row["accepted_at"].is_null())
            throw HttpError(403, "42501", "an invite cannot be created as accepted");
        // A missing or non-text role reads as "" and passes. Only the two names below are barred;
        // admin can be given by invite.
        const std::string role = row.value("role", nlohmann::json()).is_string() ? row["role"].get<std::string>() : "";
        if (role == "owner" || role == "superadmin")
            throw HttpError(403, "42501", "role \"" + role + "\" cannot be given by invite");
        if (!row.contains("email") || !row["email"].is_string())
            throw HttpError(400, "23502", "null value in column \"email\" violates not-null constraint");
        std::string email = row["email"].get<std::string>();
        // std::tolower is undefined for negative values other than EOF, and a plain char above 127
        // may be negative, hence the cast.
        for (char& ch : email)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        row["email"] = email;
        row["invited_by_uid"] = caller.userId;
        const std::int64_t now = timetext::nowMicros();
        // Without a readable expires_at the invite lasts 7 days. A given time is capped: 45 days
        // ahead becomes 30, while 10 days stays 10.
        std::int64_t expires = now + kDefaultInviteLifetime;
        if (row.contains("expires_at") && row["expires_at"].is_string())
            if (auto given = timetext::parse(row["expires_at"].get<std::string>()))
                expires = std::min(*given, now + kLongestInviteLifetime);
        row["expires_at"] = timetext::format(expires);
    } else if (table == "users") {
        // Overwrites any uid that was sent, so callers can create a profile only for themselves.
        row["uid"] = caller.userId;
    } else if (collections::rules(table)) {
        collections::prepareInsert(db, table, row, caller);
    } else if (extraction::rules(table)) {
        extraction::prepareInsert(db, table, row, caller);
    } else {
        refuse(table);
    }
}

void afterInsert(SQLite::Database& db, const std::string& table, const nlohmann::json& row, const Caller& caller)
{
    if (table != "organisations")
        return;
    // readRule goes by user_orgs and not by superadmin_uid, so without this row the creator could
    // not see the new workspace. The role and the flag each satisfy kManagedOrganisations.
    SQLite::Statement q(db, R"(INSERT INTO "user_orgs" ("user", "organisation", "role", "superadmin", "created_at")
                               VALUES (?, ?, 'owner', 1, ?))");
    q.bind(1, caller.userId);
    q.bind(2, row["uid"].get<std::string>());
    q.bind(3, timetext::now());
    q.exec();
}

std::vector<std::string> immutableColumns(const std::string& table)
{
    if (table == "organisations")
        return {"id", "uid", "superadmin_uid", "created_by"};
    // With these fixed, an update cannot move an invite to another address or workspace, nor mark
    // it as accepted.
    if (table == "user_invites")
        return {"id", "organisation_uid", "invited_by_uid", "accepted_at", "email"};
    if (table == "users")
        return {"id", "uid"};
    if (table == "collections")
        return {"id", "uid", "organisation"};
    if (extraction::rules(table))
        return extraction::immutableColumns(table);
    return {"id"};
}

void prepareUpdate(const std::string& table, nlohmann::json& values)
{
    // Both modules are called whatever the table is, so each has to leave tables it does not
    // handle alone.
    collections::prepareUpdate(table, values);
    extraction::prepareUpdate(table, values);
}

void checkUpdate(const std::string& table, const nlohmann::json& current, const nlohmann::json& changes,
                 const Caller& caller)
{
    if (table != "organisations" || !changes.contains("ai_business_context"))
        return;
    // Sending the note back unchanged passes, so a client may post the full row. A missing note
    // counts as null, so null for an absent note is no change either.
    if (current.value("ai_business_context", nlohmann::json()) == changes["ai_business_context"])
        return;
    const nlohmann::json owner = current.value("superadmin_uid", nlohmann::json());
    // An owner that is missing or not text matches nobody, so the change is refused.
    if (!owner.is_string() || owner.get<std::string>() != caller.userId)
        throw HttpError(403, "42501", "only the workspace's owner can change \"ai_business_context\"");
}

void afterDelete(SQLite::Database& db, const std::string& table, const nlohmann::json& row)
{
    collections::afterDelete(db, table, row);
}

std::optional<std::string> deletionWorkspace(const std::string& table, const nlohmann::json& row)
{
    // If the workspace column is missing or not text, the row falls through to
    // collections::deletionWorkspace, which then decides.
    if (table == "org_subscription" && row.contains("org_uid") && row["org_uid"].is_string())
        return row["org_uid"].get<std::string>();
    if (extraction::rules(table) && row.contains("organisation") && row["organisation"].is_string())
        return row["organisation"].get<std::string>();
    return collections::deletionWorkspace(table, row);
}

} // namespace pellum::backend::access
