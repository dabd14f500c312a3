#pragma once

#include "core/async/Future.h"
#include "services/database/Connection.h"
#include "services/database/rows/RowReflection.h"
#include "services/database/Statement.h"

#include <memory>
#include <string>
#include <vector>

namespace pellum::chat::io {

//! Runs one statement; its result is dropped.
Future<void> execute(database::Connection* connection, database::Statement statement);
//! Runs one statement and answers how many rows it changed.
Future<int> executeCounted(database::Connection* connection, database::Statement statement);
//! Runs one statement and stores how many rows it changed in \a changes: the body of a
//! write turn, whose count the caller reads once the turn is done.
Future<void> countInto(database::Connection* connection, database::Statement statement, std::shared_ptr<int> changes);

//! The rows of \a sql, each built by the row class's reader.
template<class Row>
Future<std::vector<Row>> read(database::Connection* connection, std::string sql, std::vector<database::Value> args = {})
{
    Future<database::Rows> pending = connection->select(std::move(sql), std::move(args));
    database::Rows rows = co_await pending;
    std::vector<Row> out;
    out.reserve(rows.size());
    for (const auto& row : rows)
        out.push_back(database::rows::fromRow<Row>(row));
    co_return out;
}

} // namespace pellum::chat::io
