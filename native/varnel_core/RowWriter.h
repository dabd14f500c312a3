#pragma once

#include "native/varnel_core/SyncBackend.h"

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

//! Until the chat tables exist there is nothing to write.
class NoRowWriter : public RowWriter
{
public:
    void write(const SyncChange&, const Connections&) override {}
};

} // namespace varnel
