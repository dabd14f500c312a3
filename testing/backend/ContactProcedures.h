#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace SQLite {
class Database;
}

namespace pellum::backend {

class ProcedureRegistry;
struct Caller;

//! The workspace contacts: table `contacts` (64-bit `id`, unique `uid`, `org_uid`, `name`,
//! `description`, `created_by`, `source`, `origin_record`, `created_at`, `updated_at`,
//! `deleted_at`) and its `contact_channels` (`contact_id`, `channel_type`, `value`,
//! `is_primary`), readable (and embeddable) by the workspace's members and written only
//! through these procedures:
//!
//! - `v1_contacts_push` {"p_org", "p_contacts": [{"uid", "name", "description", "source",
//!   "origin_record", "channels": [{"channel_type", "value", "is_primary"}], "deleted"}]}:
//!   upserts each contact by uid (its creator the caller when it is new; a uid of another
//!   workspace is refused), replaces its channels, marks it deleted when "deleted" is true,
//!   all in one transaction; answers the stored rows.
//! - `v1_contacts_page` {"p_org", "p_after_updated_at", "p_after_uid", "p_limit"}: the
//!   workspace's contacts after that position in (`updated_at`, `uid`) order, deleted ones
//!   included, at most p_limit (500 by default, 1,000 at most).
//!
//! A row is answered in the committed-contact shape: its columns with `id` as a number and
//! "contact_channels" as [{"channel_type", "value", "is_primary"}] in stored order.
void addContactProcedures(ProcedureRegistry& registry);

namespace contact_rows {

//! Upserts one contact of \a organisation as \a userId would push it (see above) and answers
//! its stored row; the caller holds the transaction. Fails with an HttpError for an item
//! that is not a contact or a uid of another workspace.
nlohmann::json upsert(SQLite::Database& db, const std::string& organisation, const std::string& userId,
                      const nlohmann::json& item);
//! The stored row of contact \a uid, in any workspace; none when there is no such contact.
std::optional<nlohmann::json> stored(SQLite::Database& db, const std::string& uid);

} // namespace contact_rows

//! Test control POST /__test/seed_contacts {"org_uid", "created_by", "contacts": [as pushed]}:
//! stores them in one transaction as that user; answers {"contacts": [stored rows]}.
nlohmann::json seedContacts(SQLite::Database& db, const nlohmann::json& request);

} // namespace pellum::backend
