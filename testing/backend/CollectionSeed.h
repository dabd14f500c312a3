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
//! default 0), "files" (every tenth record gets a file value, default true), "chats" (every
//! fifth record is linked to a chat message of "room", default true), "room" (default
//! "!seed:pellum.test"), "draft_chats" (event ids of "room" every draft is linked to, in
//! place of the every-fifth link), "unsafe_files" (how many of the newest reviewed records
//! get a document whose path climbs out of its folder with "..", default 0). Answers {"collection": uid, "fields": [uids in order],
//! "records": count, "first_seq_no": n}.
nlohmann::json seedCollection(SQLite::Database& db, const nlohmann::json& request);

} // namespace pellum::backend
