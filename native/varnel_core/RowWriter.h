#pragma once

#include "native/varnel_core/SyncBackend.h"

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

//! Runs the change's SQL on the core's own app.sqlite connection, all or nothing.
class SqlRowWriter : public RowWriter
{
public:
    void write(const SyncChange& change, const Connections& db) override;
};

//! Runs \a sql on \a db in one transaction; throws std::runtime_error with SQLite's message.
void writeRows(sqlite3* db, const std::string& sql);

} // namespace varnel
