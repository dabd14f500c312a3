#pragma once

// The contact tables of app.sqlite that the stand-in core's contact sync reads and writes, as
// the program's schema makes them (the columns the sync touches), and plain SQLite access to
// a database file for the tests around it.

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellum::test::contact_tables {

inline constexpr const char* kContactTables = R"SQL(
CREATE TABLE supabase_contacts (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL, remote_id TEXT NOT NULL,
  org_uid TEXT NOT NULL, name TEXT, description TEXT, created_by TEXT, remote_created_at INTEGER NOT NULL,
  remote_updated_at INTEGER NOT NULL, needs_sync INTEGER NOT NULL DEFAULT 0, deleted_locally INTEGER NOT NULL DEFAULT 0,
  local_updated_at INTEGER NOT NULL, source TEXT NOT NULL DEFAULT 'user', origin_record TEXT, UNIQUE(uid));
CREATE TABLE supabase_contact_identifiers (id INTEGER NOT NULL, contact_id INTEGER NOT NULL REFERENCES supabase_contacts (id)
  ON DELETE CASCADE, scheme TEXT NOT NULL, value TEXT NOT NULL, is_primary INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(id));
CREATE TABLE phonebook_contacts (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL UNIQUE,
  device_id TEXT NOT NULL UNIQUE, name TEXT, content_hash TEXT NOT NULL);
CREATE TABLE phonebook_contact_identifiers (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, contact_id INTEGER NOT NULL,
  scheme TEXT NOT NULL, value TEXT NOT NULL, UNIQUE(contact_id, scheme, value));
CREATE TABLE matrix_contacts (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL UNIQUE,
  bridge_id TEXT NOT NULL, mxid TEXT NOT NULL, name TEXT, dm_room_id TEXT, content_hash TEXT NOT NULL, UNIQUE(bridge_id, mxid));
CREATE TABLE matrix_contact_identifiers (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, contact_id INTEGER NOT NULL,
  scheme TEXT NOT NULL, value TEXT NOT NULL, UNIQUE(contact_id, scheme, value));
CREATE TABLE chat_bridges (id TEXT NOT NULL PRIMARY KEY, network TEXT NOT NULL, bridge_bot TEXT);
CREATE TABLE chat_rooms (room_id TEXT NOT NULL PRIMARY KEY, type TEXT, bot_id TEXT);
CREATE TABLE chat_room_members (room_id TEXT NOT NULL, user_id TEXT NOT NULL, membership TEXT NOT NULL, name TEXT,
  service_member INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(room_id, user_id));
CREATE TABLE chat_room_member_identifiers (room_id TEXT NOT NULL, user_id TEXT NOT NULL, scheme TEXT NOT NULL,
  value TEXT NOT NULL, PRIMARY KEY(room_id, user_id, scheme, value));
)SQL";

//! Runs \a sql on the database file at \a path.
inline void runSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

//! The rows of \a sql on the database file at \a path, each as its columns joined by "|"
//! (NULL as "-").
inline std::vector<std::string> sqlRows(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    std::vector<std::string> out;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        std::string line;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const auto* text = sqlite3_column_text(stmt, c);
            line += (c ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "-");
        }
        out.push_back(std::move(line));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

} // namespace pellum::test::contact_tables
