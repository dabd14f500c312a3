#pragma once

#include <nlohmann/json.hpp>

namespace SQLite {
class Database;
}

namespace pellum::backend::catalogue {

//! Writes the reference catalogue of schema "config": a few unit types with their units,
//! the currencies of a few dozen countries and one plan with a default trial and a paid
//! variant, all created at 2024-01-01T00:00:00Z.
void seed(SQLite::Database& db);

//! Adds, changes and deletes catalogue rows in one transaction (test control POST
//! /__test/catalogue).
//!
//! Request: "table" ("unit_types", "units", "currencies", "plans", "plan_item" or the
//! workspaces' "org_subscription", several of which may stand for one workspace, required); "rows": objects of that table's columns, each inserted when its key ("key",
//! "id" or "code") is new and
//! otherwise changed in the columns it names, stamped with the stand-in's clock as
//! "created_at" or "updated_at" unless it gives them; "delete": keys whose rows go, a
//! unit type with its units, each writing its deletion event ("config.<table>", the key,
//! no workspace; "public.org_subscription" with the subscription's workspace, so that only
//! its members read it) at "deleted_at" when given, else now; a plan goes with its items, and a
//! plan item deleted alone writes no event (the feed names plans, whose pull reconciles
//! their items). Answers {"changed": n, "deleted": n}.
nlohmann::json change(SQLite::Database& db, const nlohmann::json& request);

} // namespace pellum::backend::catalogue
