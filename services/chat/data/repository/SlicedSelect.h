#pragma once

#include "core/async/Future.h"
#include "services/database/Connection.h"
#include "services/database/Row.h"
#include "services/database/Statement.h"

#include <vector>

namespace pellum::chat::query {

//! Runs \a statements in order and returns all their rows, statement by statement.
//! Every statement is queued before the first result is awaited, so a list cut into
//! slices costs one wait, not one per slice.
Future<database::Rows> selectAll(database::Connection& connection, std::vector<database::Statement> statements);

//! One ORDER BY term over a column of the rows.
struct OrderTerm
{
    const char* column;
    bool descending = false;
};

//! Orders rows merged from several statements as SQLite orders one result: NULL before
//! numbers, numbers before text (byte order), text before blobs. Stable, so rows that
//! tie keep the order they were read in.
void orderRows(database::Rows& rows, const std::vector<OrderTerm>& terms);

} // namespace pellum::chat::query
