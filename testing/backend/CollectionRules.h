#pragma once

#include "testing/backend/HttpError.h"
#include "testing/backend/RestQuery.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace SQLite {
class Database;
}

//! The access rules of the collection tables. Members of a workspace read its collections
//! and the records they may see (reviewed ones and their own drafts); they upsert and
//! delete collections, while records and their values change only through the record
//! procedures.
namespace pellum::backend::access::collections {

//! True for the tables this file rules.
bool rules(const std::string& table);
SqlPart readRule(const std::string& table, const Caller& caller);
SqlPart writeRule(const std::string& table, bool forDelete, const Caller& caller);
//! A new collection belongs to a workspace of the caller; the backend sets its times.
void prepareInsert(SQLite::Database& db, const std::string& table, nlohmann::json& row, const Caller& caller);
//! The backend keeps the creation time and stamps the change.
void prepareUpdate(const std::string& table, nlohmann::json& values);
//! A deleted collection takes its records and their values with it.
void afterDelete(SQLite::Database& db, const std::string& table, const nlohmann::json& row);
//! The workspace a deletion event of \a table belongs to; none leaves the event readable by everyone.
std::optional<std::string> deletionWorkspace(const std::string& table, const nlohmann::json& row);

} // namespace pellum::backend::access::collections
