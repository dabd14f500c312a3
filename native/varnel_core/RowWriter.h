#pragma once

#include "native/varnel_core/SyncBackend.h"

#include <atomic>
#include <optional>
#include <string>

struct sqlite3;

namespace varnel {

struct Connections
{
    sqlite3* app = nullptr;
    sqlite3* matrix = nullptr;
};

//! Writes the rows that a sync change names, before the change is announced. Runs on the
//! sync thread while the core holds the write turn.
class RowWriter
{
public:
    virtual ~RowWriter() = default;
    virtual void write(const SyncChange& change, const Connections& db) = 0;
};

//! Writes a change's SQL and rows on the core's own app.sqlite connection, all or nothing,
//! and then its since token into matrix.sqlite. The token goes last so that a crash in
//! between replays the response; the rows are keyed so that a replay changes nothing.
class SqlRowWriter : public RowWriter
{
public:
    void write(const SyncChange& change, const Connections& db) override;

    // Test control: the next \a count writes fail before anything is written; the next
    // write commits its rows and then fails as if the process died before the token.
    void failNextWrites(int count) { m_failNext = count; }
    void crashAfterNextRows() { m_crashAfterRows = true; }
    void clearFaults();

private:
    std::atomic<int> m_failNext{0};
    std::atomic<bool> m_crashAfterRows{false};
};

//! Runs \a sql on \a db in one transaction; throws std::runtime_error with SQLite's message.
void writeRows(sqlite3* db, const std::string& sql);

//! The sync state the core keeps in matrix.sqlite's key store (the crypto store's kv
//! table): it goes with the keys, so a reset of the keys also forgets the sync position.
std::optional<std::string> readSyncState(sqlite3* matrix, const char* key);
void writeSyncState(sqlite3* matrix, const char* key, const std::string& value);

inline constexpr const char* kSinceTokenKey = "sync_since";
inline constexpr const char* kSyncAccountKey = "sync_account";

} // namespace varnel
