/*
 * Builds database files in old or altered shapes and reads them back for the migration tests. Old
 * schemas are derived by taking pieces away from the current version-2 definition, then written to
 * a file in a temporary directory by AppFile::create. Setup and inspection go through short-lived
 * plain handles, while AppFile::open is the one path that runs the app's hooks and so migrates the
 * file. dump and shape turn a file into comparable text: the first includes version and rows, the
 * second just the structure.
 */
#include "tests/services/database/migration/MigrationFixtures.h"

#include "services/database/AppDatabase.h"
#include "services/database/AppDatabaseHooks.h"
#include "services/database/schema/AppSchema.h"

#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QFile>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace pellum::test {

using namespace database;

// Removes by exact name and leaves dependants alone; use removeTable for a table, or its indexes
// stay in the list and cannot be created.
void removeEntity(SchemaDefinition& schema, const std::string& name)
{
    auto& list = schema.entities;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const SchemaEntity& e) { return e.name == name; }),
               list.end());
}

// Matches the table itself and the entries whose onTable names it, so its indexes and triggers go
// with it.
void removeTable(SchemaDefinition& schema, const std::string& table)
{
    auto& list = schema.entities;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const SchemaEntity& e) { return e.name == table || e.onTable == table; }),
               list.end());
}

// Names that the table lacks are ignored, as is an unknown table. Indexes on a removed column stay
// listed and have to be removed separately.
void removeColumns(SchemaDefinition& schema, const std::string& table, const std::vector<std::string>& columns)
{
    for (auto& e : schema.entities) {
        if (e.name != table)
            continue;
        auto& cols = e.columns;
        cols.erase(std::remove_if(cols.begin(), cols.end(),
                                  [&](const ColumnDef& c) {
                                      return std::find(columns.begin(), columns.end(), c.name) != columns.end();
                                  }),
                   cols.end());
    }
}

// Appends at the end of the column list; an unknown table name changes nothing.
void addColumn(SchemaDefinition& schema, const std::string& table, ColumnDef column)
{
    for (auto& e : schema.entities) {
        if (e.name == table)
            e.columns.push_back(column);
    }
}

namespace {

// Works backwards from version 2, so a later edit to that definition also changes what these
// fixtures contain, unless it is taken away here.
SchemaDefinition version1(bool released)
{
    SchemaDefinition schema = AppSchema::version2();
    schema.version = 1;
    removeColumns(schema, "collection_records",
                  {"reviewed", "run", "conversation", "pending_review", "local_rev", "dirty_fields"});
    removeColumns(schema, "supabase_contacts", {"source", "origin_record"});
    // These go together with the record columns removed above: SQLite refuses an index on a column
    // its table does not have.
    for (const char* index :
         {"idx_records_review", "idx_records_run", "idx_records_conversation", "idx_records_org_pending_review"})
        removeEntity(schema, index);
    // Takes the table's indexes along, which removeEntity would not.
    removeTable(schema, "ai_record_changes");
    std::vector<ColumnDef> drafts = {{"id", "INTEGER", "NULL UNIQUE"},
                                     {"uid", "TEXT", "NOT NULL"},
                                     {"organisation", "TEXT", "NOT NULL"},
                                     {"record", "TEXT", "NOT NULL DEFAULT '{}'"}};
    // The one difference between the two version-1 schemas, and enough to decide between them:
    // with base_values the file is stepped to version 2, without it the file is rebuilt.
    if (released)
        drafts.push_back({"base_values", "TEXT", "NULL"});
    schema.entities.push_back(makeTable("extraction_drafts", "extractionDrafts", drafts, {"PRIMARY KEY(uid)"}));
    return schema;
}

} // namespace

SchemaDefinition releasedV1Schema()
{
    return version1(true);
}

SchemaDefinition preReleaseV1Schema()
{
    return version1(false);
}

// Opens no transaction itself; AppFile::create supplies one around the call.
void createSchema(Session& session, const SchemaDefinition& schema)
{
    schema.create([&session](const std::string& sql) { session.execute(sql); });
}

AppFile::AppFile()
{
    // QTemporaryDir reports a failure through isValid and does not throw, so it is checked here
    // before a path is built from it.
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary directory");
}

// Has to name the same file that AppDatabase::options derives from the directory, or open and the
// plain handles would work on different databases.
std::string AppFile::path() const
{
    return (directory() + QStringLiteral("/app.sqlite")).toStdString();
}

std::unique_ptr<Session> AppFile::raw() const
{
    return Session::open(path());
}

// The stored version is independent of schema.version, so a test can write the version-2 tables
// under 3 or -1. Tables and version number are written in one transaction.
void AppFile::create(const SchemaDefinition& schema, int version)
{
    auto s = raw();
    s->transaction([&](Session& session) {
        createSchema(session, schema);
        session.setUserVersion(version);
    });
}

void AppFile::exec(const std::vector<std::string>& statements) const
{
    auto s = raw();
    for (const auto& sql : statements)
        s->executeScript(sql);
}

int AppFile::userVersion() const
{
    return raw()->userVersion();
}

Rows AppFile::select(const std::string& sql) const
{
    return raw()->select(sql);
}

// A table name cannot be bound as a parameter, so it is put in quotes within the text. The table
// must exist; hasTable answers that question.
int AppFile::count(const std::string& table) const
{
    return static_cast<int>(raw()->selectValue("SELECT count(*) FROM \"" + table + "\"").toInt());
}

bool AppFile::hasTable(const std::string& name) const
{
    return raw()->selectValue("SELECT count(*) FROM sqlite_master WHERE type='table' AND name = ?", {name}).toInt()
        == 1;
}

// Looks at the name alone, so a table, index or trigger of that name counts.
bool AppFile::hasEntity(const std::string& name) const
{
    return raw()->selectValue("SELECT count(*) FROM sqlite_master WHERE name = ?", {name}).toInt() == 1;
}

void AppFile::open(StatementProbe probe) const
{
    ConnectionOptions options = AppDatabase::options(directory());
    options.hooks = std::make_shared<AppDatabaseHooks>(std::move(probe));
    Connection connection(options);
    // The query is there to wait for the open and to rethrow its error. The connection ends with
    // this function, so later plain handles see the finished result.
    test::await(connection.select("SELECT 1"));
}

std::string AppFile::dump() const
{
    auto s = raw();
    std::string out = "version " + std::to_string(s->userVersion()) + "\n";
    const Rows entities = s->select("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
    for (const Row& e : entities) {
        for (const Value& v : e.values())
            out += toDebugString(v) + " | ";
        out += "\n";
        const std::string sql = e.at(3).toText();
        // Indexes and triggers have no rows. A virtual table is skipped too, but the tables SQLite
        // keeps behind a full-text table are ordinary ones, so their rows are still part of the
        // dump.
        if (e.at(0).toText() != "table" || sql.rfind("CREATE VIRTUAL", 0) == 0)
            continue;
        std::vector<std::string> rows;
        for (const Row& row : s->select("SELECT * FROM \"" + e.at(1).toText() + "\"")) {
            std::string line;
            for (const Value& v : row.values())
                line += toDebugString(v) + ",";
            rows.push_back(line);
        }
        // A SELECT without ORDER BY promises no order, so the lines are sorted to keep equal
        // contents equal as text.
        std::sort(rows.begin(), rows.end());
        for (const auto& line : rows)
            out += "  " + line + "\n";
    }
    return out;
}

// Keys carry the type, as in "index idx_records_run" or "table units_table". Indexes and triggers
// are compared by their SQL text. Tables are compared by columns and foreign keys instead, because
// a table altered by a migration can have another CREATE text than a new one with the same
// columns.
std::map<std::string, std::string> AppFile::shape() const
{
    auto s = raw();
    std::map<std::string, std::string> out;
    // Leaves out SQLite's internal entries, such as automatic indexes, which have no SQL text.
    for (const Row& e : s->select("SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'")) {
        const std::string name = e.at(1).toText();
        if (e.at(0).toText() != "table") {
            out[e.at(0).toText() + " " + name] = e.at(2).toText();
            continue;
        }
        std::string columns;
        for (const Row& c : s->select("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_xinfo(?)", {name})) {
            for (const Value& v : c.values())
                columns += toDebugString(v) + " ";
            columns += "; ";
        }
        for (const Row& k : s->select("SELECT \"table\", \"from\", \"to\", on_update, on_delete "
                                      "FROM pragma_foreign_key_list(?)",
                                      {name})) {
            for (const Value& v : k.values())
                columns += toDebugString(v) + " ";
            columns += "; ";
        }
        out["table " + name] = columns;
    }
    return out;
}

std::unique_ptr<AppFile> AppFile::copy() const
{
    // The new AppFile has a directory but no database yet, which matters because QFile::copy
    // refuses to overwrite an existing file.
    auto other = std::make_unique<AppFile>();
    if (!QFile::copy(QString::fromStdString(path()), QString::fromStdString(other->path())))
        throw std::runtime_error("could not copy the fixture");
    return other;
}

} // namespace pellum::test

namespace pellum::test {

// Leaves source and origin_record out of the column list, so the same statement works on version-1
// tables, which lack them. Tests count on 6 contacts and 7 identifiers.
void seedContacts(const AppFile& file)
{
    file.exec({"INSERT INTO supabase_contacts (id, uid, remote_id, org_uid, remote_created_at, remote_updated_at, "
               "needs_sync, deleted_locally, local_updated_at) VALUES "
               "(1, 'marked', 'r1', 'org1', 100, 200, 0, 0, 300), (2, 'pending', 'r2', 'org1', 100, 200, 1, 0, 300), "
               "(3, 'unbacked', '', 'org1', 100, 200, 0, 0, 300), (4, 'unreachable', 'r4', 'org1', 100, 200, 0, 0, "
               "300), (5, 'deleted', 'r5', 'org1', 100, 200, 0, 1, 300), (6, 'whatsapp', 'r6', 'org1', 100, 200, 0, "
               "0, 300)",
               "INSERT INTO supabase_contact_identifiers (id, contact_id, scheme, value) VALUES "
               "(1, 1, 'tel', '+1'), (2, 2, 'tel', '+2'), (3, 3, 'tel', '+3'), (4, 4, 'matrix', '@four:x'), "
               "(0, 4, 'tel', '+4'), (5, 5, 'email', 'five@x'), (6, 6, 'whatsapp', '+6')"});
}

std::map<std::string, ContactState> contactStates(const AppFile& file)
{
    std::map<std::string, ContactState> out;
    for (const auto& row : file.select("SELECT uid, needs_sync, local_updated_at, remote_created_at, "
                                       "remote_updated_at FROM supabase_contacts")) {
        // The values follow the field order of ContactState, which is also the order of the SELECT
        // after uid; change them together.
        out[row.at(0).toText()] =
            ContactState{row.at(1).toInt(), row.at(2).toInt(), row.at(3).toInt(), row.at(4).toInt()};
    }
    return out;
}

// Milliseconds since the epoch, the unit in which the tests compare local_updated_at after a
// resync.
std::int64_t nowMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace pellum::test
