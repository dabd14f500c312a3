#pragma once

#include <nlohmann/json.hpp>

namespace SQLite {
class Database;
}

namespace pellum::backend::catalogue {

//! Writes the reference catalogue of schema "config": a few unit types with their units
//! and the currencies of a few dozen countries, all created at 2024-01-01T00:00:00Z.
void seed(SQLite::Database& db);

//! Adds, changes and deletes catalogue rows in one transaction (test control POST
//! /__test/catalogue).
//!
//! Request: "table" ("unit_types", "units" or "currencies", required); "rows": objects
//! of that table's columns, each inserted when its key ("key", "id" or "code") is new and
//! otherwise changed in the columns it names, stamped with the stand-in's clock as
//! "created_at" or "updated_at" unless it gives them; "delete": keys whose rows go, a
//! unit type with its units, each writing its deletion event ("config.<table>", the key,
//! no workspace) at "deleted_at" when given, else now. Answers {"changed": n, "deleted": n}.
nlohmann::json change(SQLite::Database& db, const nlohmann::json& request);

} // namespace pellum::backend::catalogue
