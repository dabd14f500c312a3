#pragma once

#include <string>
#include <vector>

namespace pellum::database {

//! \brief One column of a table description: its name, SQL type and constraint text.
struct ColumnDef
{
    std::string name;
    std::string type;
    //! Everything after the type ("NOT NULL DEFAULT 0 CHECK (...)"); may be empty.
    std::string constraints;
};

//! \brief One entity of a schema: a table, a full-text table, a trigger or an index.
//!
//! Plain data: a schema is a list of these in creation order, and everything that
//! creates, checks or restores a schema works from that list.
struct SchemaEntity
{
    enum class Kind { Table, VirtualTable, Trigger, Index };

    Kind kind = Kind::Table;
    std::string name;
    //! The name the database class gives the entity (`chatRooms`, `idxChatEventsRoomTs`).
    std::string accessor;

    // Tables
    std::vector<ColumnDef> columns;
    std::vector<std::string> tableConstraints;

    // Full-text tables: module and arguments ("fts5(...)"). Triggers: the whole statement.
    std::string body;

    // Indexes
    std::string onTable;
    std::vector<std::string> indexColumns;
    bool unique = false;

    bool isTable() const { return kind == Kind::Table || kind == Kind::VirtualTable; }

    //! The statement that creates the entity: "CREATE TABLE IF NOT EXISTS",
    //! "CREATE VIRTUAL TABLE IF NOT EXISTS", the trigger's own text, or
    //! "CREATE [UNIQUE] INDEX <name> ON <table> (<a>, <b>)".
    std::string createSql() const;
};

SchemaEntity makeTable(std::string name, std::string accessor, std::vector<ColumnDef> columns,
                       std::vector<std::string> tableConstraints = {});
SchemaEntity makeFullText(std::string name, std::string accessor, std::string moduleAndArgs);
SchemaEntity makeTrigger(std::string name, std::string accessor, std::string statement);
SchemaEntity makeIndex(std::string name, std::string accessor, std::string table, std::vector<std::string> columns,
                       bool unique = false);

//! A settings table of the key-value shape: key (primary key), value and value_type, all
//! required text.
SchemaEntity makeKeyValueTable(std::string name, std::string accessor);

//! "idx_chat_events_room_ts" -> "idxChatEventsRoomTs".
std::string indexAccessor(const std::string& indexName);

//! Column helpers for the table descriptions.
namespace columns {
//! DEFAULT expression of the layer's own date-time columns: whole seconds now.
inline constexpr const char* kNowSeconds = "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))";
//! DEFAULT expression of the chat store's millisecond time columns: whole seconds now, in ms.
inline constexpr const char* kNowMillis = "(CAST(strftime('%s','now') AS INTEGER)*1000)";

ColumnDef text(std::string name, std::string constraints = "NOT NULL");
ColumnDef optText(std::string name);
ColumnDef integer(std::string name, std::string constraints = "NOT NULL");
ColumnDef optInteger(std::string name);
ColumnDef real(std::string name, std::string constraints = "NOT NULL");
ColumnDef optReal(std::string name);
ColumnDef blob(std::string name, std::string constraints = "NOT NULL");
//! INTEGER NOT NULL DEFAULT <d> CHECK ("name" IN (0, 1)).
ColumnDef boolean(std::string name, int defaultValue);
//! INTEGER NOT NULL DEFAULT (now in whole seconds).
ColumnDef createdAtSeconds(std::string name = "created_at");
} // namespace columns

} // namespace pellum::database
