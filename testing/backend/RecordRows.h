#pragma once

#include "testing/backend/RestQuery.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

//! Reading and writing record rows with their values, past every access rule: what the
//! record procedures and the commit procedures share.
namespace pellum::backend::record_rows {

const TableInfo& recordsTable();
const TableInfo& valuesTable();
//! The quoted column list of \a table.
std::string columnsOf(const TableInfo& table);
//! The row at \a q, its columns in the order of \a table from index 0.
nlohmann::json readRow(SQLite::Statement& q, const TableInfo& table);
//! The record rows that \a where selects (\a tail: order and limit), each with its values
//! under "collection_record_field_values".
nlohmann::json recordRows(SQLite::Database& db, const SqlPart& where, const std::string& tail = {});
//! One record row with its values; null when there is none.
nlohmann::json recordRow(SQLite::Database& db, const std::string& uid);
//! recordRows as JSON text, written straight from the rows: stored JSON values go out as
//! stored, and "id" and "seq_no" of the records as text when \a numbersAsText.
std::string recordRowsText(SQLite::Database& db, const SqlPart& where, const std::string& tail, bool numbersAsText);
//! recordRow as JSON text ("null" when there is none).
std::string recordRowText(SQLite::Database& db, const std::string& uid, bool numbersAsText);
//! A change time later than every earlier change of the workspace's records.
std::string changeTime(SQLite::Database& db, const std::string& organisation);
//! The next free number of \a sql's maximum (bound to \a bind unless empty), at least \a floor.
std::int64_t nextNumber(SQLite::Database& db, const std::string& sql, const std::string& bind, std::int64_t floor);
//! Merges {field, value} entries: a value replaces the stored one of its field, null deletes it.
void mergeValues(SQLite::Database& db, const std::string& uid, const nlohmann::json& values, const std::string& now);

struct NewRecord
{
    std::string uid;
    std::string organisation;
    std::string collection;
    nlohmann::json reference;
    nlohmann::json run;
    nlohmann::json conversation;
    nlohmann::json chats;
    bool reviewed = true;
    std::string createdBy;
};
//! Stores a new record row (without values), numbered from \a floor up.
void insertRecord(SQLite::Database& db, const NewRecord& record, std::int64_t floor, const std::string& now);
//! insertRecord, then mergeValues of \a values, answering the record as recordRowText
//! would read it back. The answer is written from what was stored, without reading it
//! again, unless values were left under the uid before or \a values name a field twice.
std::string insertRecordText(SQLite::Database& db, const NewRecord& record, const nlohmann::json& values,
                             std::int64_t floor, const std::string& now, bool numbersAsText);
//! True when \a collection is a collection of \a organisation.
bool collectionOf(SQLite::Database& db, const std::string& collection, const std::string& organisation);

} // namespace pellum::backend::record_rows
