#pragma once

#include "testing/backend/HttpError.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>

namespace SQLite {
class Database;
}

namespace pellum::backend {

class RestEngine;

struct ProcedureContext
{
    SQLite::Database& db;
    RestEngine& rest;
    const Caller& caller;
};

//! \brief The remote procedures, by schema and name. A procedure gets its named
//! parameters as a JSON object and answers JSON; failures are HttpError. A procedure with
//! large answers may write them as JSON text itself, without a JSON tree on the way.
class ProcedureRegistry
{
public:
    using Procedure = std::function<nlohmann::json(ProcedureContext&, const nlohmann::json& params)>;
    using TextProcedure = std::function<std::string(ProcedureContext&, const nlohmann::json& params)>;

    void add(const std::string& schema, const std::string& name, Procedure procedure);
    void addText(const std::string& schema, const std::string& name, TextProcedure procedure);
    //! Fails with 404 for an unknown procedure.
    nlohmann::json call(const std::string& schema, const std::string& name, ProcedureContext& context,
                        const nlohmann::json& params) const;
    //! The answer as JSON text: a text procedure's own, any other's encoded.
    std::string callText(const std::string& schema, const std::string& name, ProcedureContext& context,
                         const nlohmann::json& params) const;

private:
    struct Entry
    {
        Procedure procedure;
        TextProcedure text;
    };
    const Entry& checked(const std::string& schema, const std::string& name, const nlohmann::json& params) const;

    std::map<std::string, Entry> m_procedures;
};

//! accept_user_invite, users_get_current_user, generate_unique_username.
void addAccountProcedures(ProcedureRegistry& registry);

//! The test control that fills a workspace's team: for each name of `names` (or, without
//! them, `count` made-up names) a new account with that full name and an address at
//! example.com, made a plain member of `organisation_uid`. Answers the new members' uids
//! ("members") and their addresses ("emails"), by which they sign in.
nlohmann::json seedMembers(SQLite::Database& db, const nlohmann::json& request);

//! The test control for an invite from elsewhere: a new account owning a new workspace
//! named `name` (default "Invited workspace") that invites `email` (required, stored
//! lower-cased) as a member for 14 days. Answers {"organisation", "owner", "invite" (its id)}.
nlohmann::json seedInvitingWorkspace(SQLite::Database& db, const nlohmann::json& request);

} // namespace pellum::backend
