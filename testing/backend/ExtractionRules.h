#pragma once

#include "testing/backend/HttpError.h"
#include "testing/backend/RestQuery.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace SQLite {
class Database;
}

//! The access rules of the extraction tables: a workspace's runs, changes, coverage, room
//! states and room leases are read by its members and written by them (room leases only
//! through the lease procedures); an agent row is read and written only by its own user,
//! a change changed or deleted only by its creator. The backend owns ids, the creator,
//! the creation and change times and a run's sign of life.
namespace pellum::backend::access::extraction {

//! True for the tables this file rules.
bool rules(const std::string& table);
SqlPart readRule(const std::string& table, const Caller& caller);
SqlPart writeRule(const std::string& table, bool forDelete, const Caller& caller);
void prepareInsert(SQLite::Database& db, const std::string& table, nlohmann::json& row, const Caller& caller);
void prepareUpdate(const std::string& table, nlohmann::json& values);
std::vector<std::string> immutableColumns(const std::string& table);

} // namespace pellum::backend::access::extraction
