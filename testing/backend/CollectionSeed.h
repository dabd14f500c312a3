#pragma once

#include <nlohmann/json.hpp>

namespace SQLite {
class Database;
}

namespace pellum::backend {

//! Writes, in one transaction, a collection with one field of each of the fourteen kinds
//! and \a request's "records" generated records (test control POST /__test/seed_collection).
//!
//! Request: "organisation" (required), "user" (creator of every record, required),
//! optional "uid" (default "seed-<n>"), "name" (default "Seeded"), "records" (default
//! 100), "drafts" (how many of the newest records are unreviewed drafts of "user",
//! default 0), "files" (every tenth record gets a file value, default true),
//! "files_per_record" (how many documents each such value holds, 1 to 10, default 1), "chats" (every
//! fifth record is linked to a chat message of "room", default true), "room" (default
//! "!seed:pellum.test"), "draft_chats" (event ids of "room" every draft is linked to, in
//! place of the every-fifth link), "draft_run" (the extraction run every draft names, default
//! none), "date_type" (the date field's "date" or "datetime", default
//! "date"), "email_field" (an extra text field "<uid>-email" that takes addresses only,
//! default false), "blank" (kinds whose values are left out of every tenth record, the
//! records with a file), "members" ({"uid", "full_name", "email"} made users and members of
//! the organisation before the records), "covers" (how many of the newest records get a file
//! value naming stored objects, default 0) and "cover_kinds" (how many kinds those files
//! cycle through, in the order image, video with a thumbnail, PDF; 1 to 3, default 3),
//! "unsafe_files" (how many of the newest reviewed records get a document whose path climbs
//! out of its folder with "..", default 0), "unit_fields" (number fields with units after the
//! others, "<uid>-<key>", which no record fills: {"key", "unit_type", optional "default_unit"
//! (a unit id) and "name" (default the key)}), "uuid_fields" (field uids shaped as the
//! program's own, version 4, in place of "<uid>-<kind>", default false).
//! The contact values name twenty workspace contacts of the organisation, each with a name
//! and an e-mail, which the seed stores too (as "user" pushes them; a later seed of the
//! workspace names the same ones and leaves them as they are).
//! Answers {"collection": uid, "fields": [uids in order], "records": count,
//! "first_seq_no": n, "cover_files": [{"bucket", "path", "kind"} of the objects to store],
//! "contacts": [the uids of the seeded contacts]}.
nlohmann::json seedCollection(SQLite::Database& db, const nlohmann::json& request);

//! The stored row of record \a uid with its field values, as the tests read it back (test
//! control GET /__test/record?uid=): the row's columns, "chats" parsed, and "values" as
//! {"field", "value"} in field order; a 404 for no such record.
nlohmann::json storedRecord(SQLite::Database& db, const std::string& uid);

} // namespace pellum::backend
