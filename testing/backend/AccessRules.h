#pragma once

#include "testing/backend/HttpError.h"
#include "testing/backend/RestQuery.h"

#include <nlohmann/json.hpp>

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

//! True when \a caller may manage \a organisation (its owner or an admin member).
bool managesOrganisation(SQLite::Database& db, const std::string& organisation, const Caller& caller);

} // namespace pellum::backend::access
