#pragma once

#include "testing/backend/HttpError.h"
#include "testing/backend/RestQuery.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace pellum::backend::access {

//! The rows of \a table that \a caller may read.
SqlPart readRule(const std::string& table, const Caller& caller);
//! The rows \a caller may change (\a forDelete false) or delete.
SqlPart writeRule(const std::string& table, bool forDelete, const Caller& caller);
//! Checks a new row and sets what the session decides (owner, inviter, user id, expiry).
void prepareInsert(SQLite::Database& db, const std::string& table, nlohmann::json& row, const Caller& caller);
//! Runs after a row was inserted (the owner's membership of a new workspace).
void afterInsert(SQLite::Database& db, const std::string& table, const nlohmann::json& row, const Caller& caller);
//! Columns an update may not change.
std::vector<std::string> immutableColumns(const std::string& table);
//! Completes the values of an update with what the backend sets itself (change times).
void prepareUpdate(const std::string& table, nlohmann::json& values);

//! Refuses (403, 42501) a change of \a current that only its workspace's owner may make:
//! the business note of a workspace feeds every member's assistant.
void checkUpdate(const std::string& table, const nlohmann::json& current, const nlohmann::json& changes,
                 const Caller& caller);
//! Runs after a row was deleted, in the same transaction (what goes with it).
void afterDelete(SQLite::Database& db, const std::string& table, const nlohmann::json& row);
//! The workspace whose members alone may read the deletion event of \a row; none for
//! an event everyone signed in may read.
std::optional<std::string> deletionWorkspace(const std::string& table, const nlohmann::json& row);

//! True when \a caller is a member of \a organisation.
bool isMember(SQLite::Database& db, const std::string& organisation, const Caller& caller);
//! True when \a caller may manage \a organisation (its owner or an admin member).
bool managesOrganisation(SQLite::Database& db, const std::string& organisation, const Caller& caller);

} // namespace pellum::backend::access
