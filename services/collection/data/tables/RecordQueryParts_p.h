#pragma once

#include "core/utils/IsoTime.h"
#include "services/collection/models/Record.h"
#include "services/database/Statement.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <string>
#include <vector>

namespace pellum::collection::recordquery {

//! \a values cut into lists of at most \a size, in order; none for an empty list.
std::vector<QStringList> chunked(const QStringList& values, int size);
//! \a values without repeats, first occurrence kept.
QStringList distinct(const QStringList& values);

//! "<column> IN (...)": one placeholder per value up to a chunk's worth, else the whole
//! list bound once as a JSON array read through json_each, so that no statement binds
//! more variables than SQLite allows. Both select the same rows.
database::Statement inList(const std::string& column, const QStringList& values);
//! \a values as the text of a JSON array of strings, for json_each.
std::string jsonArray(const QStringList& values);
//! The parts in parentheses joined with " AND ", arguments in order.
database::Statement allOf(std::vector<database::Statement> parts);
//! The parts in parentheses joined with " OR ", arguments in order.
database::Statement anyOf(std::vector<database::Statement> parts);

//! \a value as stored JSON writes it (with its quotes), then "\", "%" and "_" escaped
//! for LIKE ... ESCAPE '\'.
QString likeJsonText(const QString& value);
//! "%" + likeJsonText(value) + "%": the value anywhere as a JSON string.
QString quotedValuePattern(const QString& value);
//! "%" + the JSON key, ":" + likeJsonText(value) + "%".
QString keyPattern(const char* key, const QString& value);

//! CASE WHEN updated_at > created_at THEN updated_at ELSE created_at END over \a table.
std::string lastActivity(const std::string& table = "collection_records");
//! The same on a mapped record.
utils::Instant lastActivityOf(const Record& record);
//! Latest activity first, then uid ascending.
bool byLatestActivity(const Record& a, const Record& b);

} // namespace pellum::collection::recordquery
