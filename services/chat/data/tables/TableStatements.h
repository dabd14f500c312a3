#pragma once

#include "services/chat/data/tables/Companion.h"
#include "services/database/Statement.h"

#include <string>
#include <vector>

namespace pellum::chat::statements {

//! Builds the SQL of the writes the program makes, from a change set's present columns.
//! None of them replaces a whole row: columns the change set does not carry keep the
//! values their writer (usually the native core) gave them.

std::string quoted(const std::string& identifier);

//! INSERT INTO t (present) VALUES (...): fails on a key that exists.
database::Statement insert(const std::string& table, const std::vector<std::pair<std::string, database::Value>>& columns);

//! INSERT ... ON CONFLICT (<target>) DO UPDATE SET c = excluded.c for every present
//! column outside \a target and \a keep. Several targets give one clause each (in order),
//! so a row found by any of its keys is updated in place, keeping its key.
database::Statement upsert(const std::string& table, const std::vector<std::pair<std::string, database::Value>>& columns,
                           const std::vector<std::vector<std::string>>& targets, const std::vector<std::string>& keep = {});

//! UPDATE t SET (present non-key columns) WHERE (key columns, which must be present).
database::Statement update(const std::string& table, const std::vector<std::pair<std::string, database::Value>>& columns,
                           const std::vector<std::string>& primaryKey);

template<class Row>
database::Statement insert(const Companion<Row>& change)
{
    change.validateIntegrity(true);
    return insert(Row::info().sqlName, change.toColumns());
}

template<class Row>
database::Statement upsert(const Companion<Row>& change, const std::vector<std::string>& keep = {})
{
    change.validateIntegrity(true);
    std::vector<std::vector<std::string>> targets{Row::info().primaryKey};
    for (const auto& unique : Row::info().uniqueKeys)
        targets.push_back(unique);
    return upsert(Row::info().sqlName, change.toColumns(), targets, keep);
}

template<class Row>
database::Statement update(const Companion<Row>& change)
{
    change.validateIntegrity(false);
    return update(Row::info().sqlName, change.toColumns(), Row::info().primaryKey);
}

} // namespace pellum::chat::statements
