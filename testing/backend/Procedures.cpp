/*
 * Keeps the table of callable procedures and implements the account ones, along with the test
 * controls that seed accounts and workspaces. A call is looked up by "schema.name", its parameters
 * are checked, and the procedure runs with the caller and database from its context. Failures
 * travel as HttpError with a status and code. The procedures that write several rows do so in one
 * transaction, so an exception on the way leaves nothing behind. Usernames come from slug and
 * freeUsername, whichever way an account is made.
 */
#include "testing/backend/Procedures.h"

#include "testing/backend/RestEngine.h"
#include "testing/backend/TimeText.h"
#include "testing/common/TokenSigner.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace pellum::backend {

using nlohmann::json;

// An entry has either a JSON procedure or a text one, and the other stays empty; call and callText
// choose by that. Adding under a name already in use replaces the earlier entry.
void ProcedureRegistry::add(const std::string& schema, const std::string& name, Procedure procedure)
{
    m_procedures[schema + "." + name] = {std::move(procedure), {}};
}

void ProcedureRegistry::addText(const std::string& schema, const std::string& name, TextProcedure procedure)
{
    m_procedures[schema + "." + name] = {{}, std::move(procedure)};
}

// The common gate of call and callText. The reference it returns points into the map, so it holds
// only while that entry remains.
const ProcedureRegistry::Entry& ProcedureRegistry::checked(const std::string& schema, const std::string& name,
                                                           const json& params) const
{
    auto it = m_procedures.find(schema + "." + name);
    if (it == m_procedures.end())
        throw HttpError(404, "PGRST202", "Could not find the function " + schema + "." + name + " in the schema cache");
    if (!params.is_object())
        throw HttpError(400, "PGRST102", "Procedure parameters must be a JSON object");
    // A parameter name without the "p_" prefix is answered like an unknown function: "p_name"
    // passes, "name" gives 404.
    for (const auto& [key, value] : params.items())
        if (key.rfind("p_", 0) != 0)
            throw HttpError(404, "PGRST202", "Could not find the function " + schema + "." + name + "(" + key + ")");
    return it->second;
}

json ProcedureRegistry::call(const std::string& schema, const std::string& name, ProcedureContext& context,
                             const json& params) const
{
    const Entry& entry = checked(schema, name, params);
    // A text procedure's answer is parsed here, so callers get JSON from both kinds.
    return entry.text ? json::parse(entry.text(context, params)) : entry.procedure(context, params);
}

std::string ProcedureRegistry::callText(const std::string& schema, const std::string& name, ProcedureContext& context,
                                        const json& params) const
{
    const Entry& entry = checked(schema, name, params);
    // Text goes out as the procedure wrote it, without being parsed. For the other kind, the
    // replace handler puts a replacement character in place of invalid UTF-8, where dump would
    // otherwise throw.
    return entry.text ? entry.text(context, params)
                      : entry.procedure(context, params).dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

void requireSignedIn(const ProcedureContext& c)
{
    if (!c.caller.signedIn())
        throw HttpError(401, "42501", "permission denied: sign-in required");
}

bool usernameTaken(SQLite::Database& db, const std::string& name)
{
    SQLite::Statement q(db, "SELECT 1 FROM users WHERE username = ?");
    q.bind(1, name);
    return q.executeStep();
}

// Keeps letters and digits in lower case, turns a run of separators into one underscore and drops
// the rest: " Ana-Maria  O'Neil." becomes "ana_maria_oneil". The result is empty when the text has
// no letter or digit.
std::string slug(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c))
            out += static_cast<char>(std::tolower(c));
        else if ((c == ' ' || c == '.' || c == '_' || c == '-') && !out.empty() && out.back() != '_')
            out += '_';
    }
    // A separator at the end has left an underscore behind; one at the start was never added.
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out.substr(0, 24);
}

// Tries the base, then numbers from 1: with "ana" and "ana1" taken the answer is "ana2". The name
// is not reserved, so code that stores it should insert it in the same transaction.
std::string freeUsername(SQLite::Database& db, const std::string& base)
{
    const std::string root = base.empty() ? "user" : base;
    if (!usernameTaken(db, root))
        return root;
    for (int n = 1;; ++n) {
        const std::string candidate = root + std::to_string(n);
        if (!usernameTaken(db, candidate))
            return candidate;
    }
}

// Offers one free name for each different base, in the order username, name, email. Missing or
// non-text parameters are skipped, and "user" is the base when nothing usable was given.
json generateUniqueUsername(ProcedureContext& c, const json& params)
{
    requireSignedIn(c);
    std::vector<std::string> bases;
    auto addBase = [&](const char* key, bool localPart) {
        if (!params.contains(key) || !params[key].is_string())
            return;
        std::string text = params[key].get<std::string>();
        // For an address only the part before "@" counts; without an "@" the whole text is used.
        if (localPart)
            text = text.substr(0, text.find('@'));
        const std::string s = slug(text);
        // Compared after slug, so "Ana Maria" and "ana.maria" count as one base.
        if (!s.empty() && std::find(bases.begin(), bases.end(), s) == bases.end())
            bases.push_back(s);
    };
    addBase("p_username", false);
    addBase("p_name", false);
    addBase("p_email", true);
    if (bases.empty())
        bases.push_back("user");
    json names = json::array();
    for (const auto& base : bases)
        names.push_back(freeUsername(c.db, base));
    return names;
}

json currentUser(ProcedureContext& c, const json&)
{
    requireSignedIn(c);
    const TableInfo& users = *BackendSchema::instance().table("public", "users");
    // The user id is bound as a value, not written into the condition.
    return c.rest.fetch(users, {R"("uid" = ?)", {c.caller.userId}}, restquery::parseSelect("*"), c.caller);
}

// Turns an invite into a membership, creating the profile first when the account has none. The
// invite is marked accepted in the same transaction, so both happen or neither does.
json acceptUserInvite(ProcedureContext& c, const json& params)
{
    requireSignedIn(c);
    if (!params.contains("p_invite_id") || !params["p_invite_id"].is_number_integer())
        throw HttpError(400, "22023", "p_invite_id must be an integer");
    // Rolls back when destroyed without a commit, so each throw below undoes the earlier writes.
    SQLite::Transaction transaction(c.db);
    // The columns are read by position below, so their order here matters. The address is lowered
    // by the query and compared as it is, so the caller's has to be in lower case to match.
    SQLite::Statement q(c.db, R"(SELECT organisation_uid, lower(email), accepted_at, expires_at, role, designation
                                 FROM user_invites WHERE id = ?)");
    q.bind(1, static_cast<std::int64_t>(params["p_invite_id"].get<std::int64_t>()));
    // The invite must be addressed to the signed-in account's verified address, never to
    // whatever the profile row says; someone else's invite looks like no invite at all.
    if (!q.executeStep() || q.getColumn(1).getString() != c.caller.email)
        throw HttpError(404, "P0002", "Invite not found");
    if (!q.getColumn(2).isNull())
        throw HttpError(409, "P0001", "Invite already accepted");
    // The times are compared as text, which needs both in the same sortable form. An invite
    // without an expiry does not expire; one that expires exactly now is already over.
    if (!q.getColumn(3).isNull() && q.getColumn(3).getString() <= timetext::now())
        throw HttpError(410, "P0001", "Invite expired");
    const std::string organisation = q.getColumn(0).getString();
    const std::string role = q.getColumn(4).isNull() ? "member" : q.getColumn(4).getString();
    // JSON null stands for no designation and is stored as SQL NULL below.
    const json designation = q.getColumn(5).isNull() ? json() : json(q.getColumn(5).getString());
    const std::string now = timetext::now();

    SQLite::Statement profile(c.db, "SELECT 1 FROM users WHERE uid = ?");
    profile.bind(1, c.caller.userId);
    // An existing profile is left untouched, and p_username then has no effect.
    if (!profile.executeStep()) {
        std::string wanted;
        if (params.contains("p_username") && params["p_username"].is_string())
            wanted = slug(params["p_username"].get<std::string>());
        SQLite::Statement create(c.db, "INSERT INTO users (uid, email, username, created_at) VALUES (?, ?, ?, ?)");
        create.bind(1, c.caller.userId);
        create.bind(2, c.caller.email);
        // Uses the wanted name if anything of it survives slug, else the part of the address
        // before "@". freeUsername adds a number when that is taken.
        create.bind(3, freeUsername(c.db, wanted.empty() ? slug(c.caller.email.substr(0, c.caller.email.find('@'))) : wanted));
        create.bind(4, now);
        create.exec();
    }
    // A row that the table's constraints refuse is passed over without an error, so the invite can
    // still be marked accepted. The answer's role is the invite's.
    SQLite::Statement member(c.db, R"(INSERT OR IGNORE INTO user_orgs ("user", organisation, role, superadmin, designation, created_at)
                                      VALUES (?, ?, ?, 0, ?, ?))");
    member.bind(1, c.caller.userId);
    member.bind(2, organisation);
    member.bind(3, role);
    // Binding with an index alone stores NULL.
    if (designation.is_string())
        member.bind(4, designation.get<std::string>());
    else
        member.bind(4);
    member.bind(5, now);
    member.exec();
    // Once accepted_at is set, a second call for this invite ends in the 409 above.
    SQLite::Statement accept(c.db, "UPDATE user_invites SET accepted_at = ?, updated_at = ? WHERE id = ?");
    accept.bind(1, now);
    accept.bind(2, now);
    accept.bind(3, static_cast<std::int64_t>(params["p_invite_id"].get<std::int64_t>()));
    accept.exec();
    transaction.commit();
    return {{"success", true}, {"organisation_uid", organisation}, {"role", role}};
}

} // namespace

// Names registered here are what clients call; adding one again would replace it.
void addAccountProcedures(ProcedureRegistry& registry)
{
    registry.add("public", "accept_user_invite", acceptUserInvite);
    registry.add("public", "users_get_current_user", currentUser);
    registry.add("public", "generate_unique_username", generateUniqueUsername);
}

namespace {

//! A made-up account "<handle>@example.com" named \a fullName for the test controls; its uid.
std::string seededAccount(SQLite::Database& db, const std::string& handle, const std::string& fullName,
                          const std::string& now)
{
    // The same id goes into both tables and ties the profile to its login. Both inserts rely on
    // the caller's transaction to appear together.
    const std::string uid = standin::TokenSigner::uuid();
    SQLite::Statement user(db, "INSERT INTO users (uid, email, full_name, username, created_at) VALUES (?, ?, ?, ?, ?)");
    user.bind(1, uid);
    user.bind(2, handle + "@example.com");
    user.bind(3, fullName);
    // May differ from the handle when that name is taken, while the address always uses the handle
    // itself.
    user.bind(4, freeUsername(db, handle));
    user.bind(5, now);
    user.exec();
    // A login of its own, so that a test can sign the account in by code as its owner would.
    SQLite::Statement login(db, "INSERT INTO auth_users (id, email, email_confirmed_at, created_at) VALUES (?, ?, ?, ?)");
    login.bind(1, uid);
    login.bind(2, handle + "@example.com");
    login.bind(3, now);
    login.bind(4, now);
    login.exec();
    return uid;
}

//! \a user made a plain member of \a organisation, or its owner.
void seededMembership(SQLite::Database& db, const std::string& user, const std::string& organisation, bool owner,
                      const std::string& now)
{
    // A plain insert, unlike the one in acceptUserInvite: a refused row throws and undoes the
    // whole seeding. The role and the superadmin flag are set together.
    SQLite::Statement member(db, R"(INSERT INTO user_orgs ("user", organisation, role, superadmin, created_at)
                                    VALUES (?, ?, ?, ?, ?))");
    member.bind(1, user);
    member.bind(2, organisation);
    member.bind(3, owner ? "owner" : "member");
    member.bind(4, owner ? 1 : 0);
    member.bind(5, now);
    member.exec();
}

} // namespace

// Adds made-up members to an existing workspace, named by a list or simply counted. The two
// returned lists run in the order of the names, so the same index means the same member.
json seedMembers(SQLite::Database& db, const json& request)
{
    if (!request.contains("organisation_uid") || !request["organisation_uid"].is_string())
        throw HttpError(400, "bad_request", "organisation_uid is required");
    const std::string organisation = request["organisation_uid"].get<std::string>();
    // Checked before anything is written, so an unknown workspace gets a 404.
    SQLite::Statement known(db, "SELECT 1 FROM organisations WHERE uid = ?");
    known.bind(1, organisation);
    if (!known.executeStep())
        throw HttpError(404, "not_found", "no workspace " + organisation);
    std::vector<std::string> names;
    // A list of names wins over a count, and entries that are not text are skipped.
    if (request.contains("names") && request["names"].is_array()) {
        for (const json& name : request["names"])
            if (name.is_string())
                names.push_back(name.get<std::string>());
    } else {
        // Without a count nothing is added and both lists come back empty. The range is checked
        // before the loop, so no oversized list is built.
        const std::int64_t count = request.value("count", std::int64_t(0));
        if (count < 0 || count > 10000)
            throw HttpError(400, "bad_request", "count must be between 0 and 10000");
        for (std::int64_t i = 1; i <= count; ++i)
            names.push_back("Member " + std::to_string(i));
    }
    const std::string now = timetext::now();
    SQLite::Transaction transaction(db);
    // Numbering goes on from the number of users, to keep handles apart between calls: with 7
    // users, two names become member8 and member9. The count is read once, before the first insert
    // changes it.
    SQLite::Statement taken(db, "SELECT count(*) FROM users");
    taken.executeStep();
    const std::int64_t first = taken.getColumn(0).getInt64();
    json uids = json::array();
    json emails = json::array();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string handle = "member" + std::to_string(first + std::int64_t(i) + 1);
        const std::string uid = seededAccount(db, handle, names[i], now);
        seededMembership(db, uid, organisation, false, now);
        uids.push_back(uid);
        emails.push_back(handle + "@example.com");
    }
    transaction.commit();
    return {{"members", std::move(uids)}, {"emails", std::move(emails)}};
}

// Builds what an invited person needs for acceptUserInvite: a workspace, its owner and an open
// invite to the given address. The address needs no account yet.
json seedInvitingWorkspace(SQLite::Database& db, const json& request)
{
    if (!request.contains("email") || !request["email"].is_string() || request["email"].get<std::string>().empty())
        throw HttpError(400, "bad_request", "email is required");
    std::string invited = request["email"].get<std::string>();
    // Stored in lower case, the form in which acceptUserInvite compares addresses.
    std::transform(invited.begin(), invited.end(), invited.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const std::string name = request.value("name", std::string("Invited workspace"));
    const std::string now = timetext::now();
    SQLite::Transaction transaction(db);
    SQLite::Statement taken(db, "SELECT count(*) FROM users");
    taken.executeStep();
    // With 7 users the owner's handle is "owner8". The account comes first because the workspace
    // and the invite refer to its id.
    const std::string owner =
        seededAccount(db, "owner" + std::to_string(taken.getColumn(0).getInt64() + 1), "Owner of " + name, now);
    const std::string organisation = standin::TokenSigner::uuid();
    SQLite::Statement workspace(db, R"(INSERT INTO organisations (uid, name, country, superadmin_uid, created_by, created_at,
                                       updated_at) VALUES (?, ?, 'GB', ?, ?, ?, ?))");
    workspace.bind(1, organisation);
    workspace.bind(2, name);
    workspace.bind(3, owner);
    workspace.bind(4, owner);
    workspace.bind(5, now);
    workspace.bind(6, now);
    workspace.exec();
    // Marks the account as owner in the membership table too, to agree with the superadmin named
    // in the workspace row.
    seededMembership(db, owner, organisation, true, now);
    SQLite::Statement invite(db, R"(INSERT INTO user_invites (organisation_uid, invited_by_uid, email, role, created_at,
                                    updated_at, sent_at, expires_at) VALUES (?, ?, ?, 'member', ?, ?, ?, ?))");
    invite.bind(1, organisation);
    invite.bind(2, owner);
    invite.bind(3, invited);
    invite.bind(4, now);
    invite.bind(5, now);
    invite.bind(6, now);
    // Fourteen days from now in microseconds. The product, 1,209,600,000,000, does not fit 32
    // bits, so the first factor is made 64 bits wide.
    invite.bind(7, timetext::format(timetext::nowMicros() + std::int64_t(14) * 24 * 3600 * 1000000));
    invite.exec();
    // Must be read before any other insert on this connection, or it would name that row instead
    // of the invite.
    const std::int64_t inviteId = db.getLastInsertRowid();
    transaction.commit();
    return {{"organisation", organisation}, {"owner", owner}, {"invite", inviteId}};
}

} // namespace pellum::backend
