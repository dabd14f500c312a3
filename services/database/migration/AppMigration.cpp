/*
 * Brings a database file to a newer schema, either step by step or by dropping and recreating its
 * tables. AppMigration::upgrade chooses the path from the version numbers and from the columns
 * found in the file, because the number alone does not identify a version 1 layout. The rebuild
 * keeps contact tables of a known shape, and both paths finish their contact work with
 * resyncContacts. Restoring missing indexes and triggers is a separate pass that compares the file
 * with the current schema by name.
 */
#include "services/database/migration/AppMigration.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/database/schema/AppSchema.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

namespace pellum::database {

namespace {

const char* kContacts = "supabase_contacts";
const char* kContactIdentifiers = "supabase_contact_identifiers";

// The columns the contact tables had in every released build, apart from the two that
// version 2 added; a table of exactly this shape can be kept through a rebuild.
const std::set<std::string> kKnownContactColumns = {
    "id",          "uid",        "remote_id",         "org_uid",           "name",       "description",
    "created_by",  "remote_created_at", "remote_updated_at", "needs_sync", "deleted_locally", "local_updated_at"};
const std::set<std::string> kKnownIdentifierColumns = {"id", "contact_id", "scheme", "value", "is_primary"};
// Shared by the rebuild and the version 2 step, so both add the same columns.
const char* kContactColumnsAdded[] = {"source", "origin_record"};

// Table and index names cannot be bound as parameters, so they are quoted into the statement. An
// inner quote is doubled: a"b becomes "a""b".
std::string quotedIdentifier(const std::string& name)
{
    std::string out = "\"";
    for (char ch : name) {
        out += ch;
        if (ch == '"')
            out += '"';
    }
    return out + "\"";
}

std::int64_t nowMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void createMissingTables(SchemaMigrator& migrator)
{
    // The step itself only touches the tables that changed at version 2; a file that
    // lost any other table would otherwise stay without it, since the open's restore
    // recreates indexes and triggers only.
    for (const SchemaEntity* table : migrator.schema().tables())
        migrator.create(*table);
}

} // namespace

// A table that does not exist yields an empty set, not an error, and the callers rely on that.
std::set<std::string> AppMigration::columnsOf(const std::string& table)
{
    std::set<std::string> names;
    for (const Row& row : m_db.select("SELECT name FROM pragma_table_info(?)", {table}))
        names.insert(row.at(0).toText());
    return names;
}

// Recognises the layout by one column; without the table the answer is false as well, which sends
// a version 1 file to the rebuild.
bool AppMigration::isReleasedV1()
{
    return columnsOf("extraction_drafts").count("base_values") > 0;
}

void AppMigration::upgrade(SchemaMigrator& current, int from, int to)
{
    // Rebuilds when the file's version is not below the target, or when it claims version 1 or
    // less without the marker column. For 1 -> 2 with the marker, the step runs instead.
    const bool rebuild = from >= to || (from <= 1 && !isReleasedV1());
    const std::string versions = std::to_string(from) + " -> " + std::to_string(to);
    if (rebuild) {
        qCInfo(lcDatabase).noquote() << logging::text(
            "AppDatabase: Schema version (" + versions
            + "). Dropping all tables except contact tables still in a known shape.");
        dropAll(current);
        return;
    }
    qCInfo(lcDatabase).noquote() << logging::text("AppDatabase: Migrating schema version (" + versions + ").");
    UpgradeFunction run = stepByStep([this](SchemaMigrator& m, const SchemaDefinition& s) { from1To2(m, s); });
    run(current, from, to);
}

// Decides what to keep before anything is dropped, since the column sets have to be read from the
// old tables. Identifiers are kept only together with their contacts.
void AppMigration::dropAll(SchemaMigrator& migrator)
{
    std::set<std::string> retained;
    const std::set<std::string> contactColumns = columnsOf(kContacts);
    // The later columns are removed before comparing, so a contact table with none, one or both of
    // them still matches the known shape.
    std::set<std::string> shape = contactColumns;
    for (const char* added : kContactColumnsAdded)
        shape.erase(added);
    if (shape == kKnownContactColumns) {
        retained.insert(kContacts);
        if (columnsOf(kContactIdentifiers) == kKnownIdentifierColumns)
            retained.insert(kContactIdentifiers);
    }

    dropAllTablesExcept(retained);
    // Dropping a table removes its indexes, but those of a retained table survive. They are
    // dropped here so that createAll can define them afresh.
    for (const char* table : {kContacts, kContactIdentifiers}) {
        if (retained.count(table))
            dropIndexesOf(table);
    }
    migrator.createAll();

    if (!retained.count(kContacts))
        return;
    for (const char* added : kContactColumnsAdded) {
        // SQLite rejects adding a column that already exists, hence the check against the columns
        // read before the drop.
        if (!contactColumns.count(added))
            migrator.addColumn(kContacts, added);
    }
    resyncContacts();
}

// Names starting with sqlite_ are left out because SQLite does not allow its own tables to be
// dropped.
void AppMigration::dropAllTablesExcept(const std::set<std::string>& retained)
{
    // Full-text tables go first: dropping one removes its internal tables with it, while
    // dropping an internal table first would leave a full-text table that can no longer
    // be dropped at all.
    const Rows rows = m_db.select("SELECT name, sql LIKE 'CREATE VIRTUAL TABLE%' FROM sqlite_master "
                                  "WHERE type='table' AND name NOT LIKE 'sqlite_%'");
    std::vector<std::string> virtualTables;
    std::vector<std::string> plainTables;
    for (const Row& row : rows) {
        std::string name = row.at(0).toText();
        if (retained.count(name))
            continue;
        (row.at(1).toInt() != 0 ? virtualTables : plainTables).push_back(std::move(name));
    }
    // The plain group can still list internal tables that went away with their full-text table; IF
    // EXISTS lets those drops pass.
    for (const auto* group : {&virtualTables, &plainTables}) {
        for (const auto& name : *group)
            m_db.execute("DROP TABLE IF EXISTS " + quotedIdentifier(name));
    }
}

// Indexes that SQLite makes itself for UNIQUE or PRIMARY KEY have no sql text and cannot be
// dropped, so the query skips them.
void AppMigration::dropIndexesOf(const std::string& table)
{
    const Rows rows =
        m_db.select("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name = ? AND sql IS NOT NULL", {table});
    for (const Row& row : rows)
        m_db.execute("DROP INDEX IF EXISTS " + quotedIdentifier(row.at(0).toText()));
}

// The order of the two updates matters. A synced contact with a phone, mail or whatsapp identifier
// first gets needs_sync = 1 and so keeps its remote times; contacts still at 0 then have theirs
// reset to 0. In reverse order the marked contacts would lose their times too. Rows already
// waiting to sync are touched by neither update.
void AppMigration::resyncContacts()
{
    m_db.execute("UPDATE supabase_contacts SET needs_sync = 1, local_updated_at = ? WHERE deleted_locally = 0 AND "
                 "remote_id <> '' AND needs_sync = 0 AND EXISTS (SELECT 1 FROM supabase_contact_identifiers i WHERE "
                 "i.contact_id = supabase_contacts.id AND i.id > 0 AND i.scheme IN ('tel', 'mailto', 'email', "
                 "'whatsapp'))",
                 {Value(nowMillis())});
    m_db.execute("UPDATE supabase_contacts SET remote_created_at = 0, remote_updated_at = 0 WHERE needs_sync = 0");
}

// Columns are added before the indexes, since an index can only be built over columns that exist.
void AppMigration::from1To2(SchemaMigrator& migrator, const SchemaDefinition& schema2)
{
    (void)schema2; // the migrator is bound to it; every definition below comes from there
    for (const char* column : {"reviewed", "run", "conversation", "pending_review", "local_rev", "dirty_fields"})
        migrator.addColumn("collection_records", column);
    for (const char* index :
         {"idx_records_review", "idx_records_run", "idx_records_conversation", "idx_records_org_pending_review"})
        migrator.create(index);
    for (const char* column : kContactColumnsAdded)
        migrator.addColumn(kContacts, column);
    resyncContacts();
    // This also removes the column isReleasedV1 looks for, so that test has to come before the
    // step.
    migrator.deleteTable("extraction_drafts");
    migrator.create("ai_record_changes");
    for (const char* index : {"idx_ai_record_changes_org_status", "idx_ai_record_changes_conversation",
                              "idx_ai_record_changes_org_pending"})
        migrator.create(index);
}

// Compares names only, so an existing index or trigger is left as it is even if its definition
// differs.
void AppMigration::restoreDroppedIndexes()
{
    std::set<std::string> present;
    for (const Row& row : m_db.select("SELECT name FROM sqlite_master WHERE type IN ('index', 'trigger')"))
        present.insert(row.at(0).toText());
    for (const SchemaEntity& e : AppSchema::current().entities) {
        if (e.isTable() || present.count(e.name))
            continue;
        // Caught per entity, so one that cannot be created is logged and the rest are still tried.
        try {
            m_db.execute(e.createSql());
            qCInfo(lcDatabase).noquote() << logging::text("AppDatabase: Restored missing " + e.name + ".");
        } catch (const std::exception&) {
            qCWarning(lcDatabase).noquote() << logging::text("AppDatabase: Could not restore " + e.name);
        }
    }
}

// Returns a function that performs the step starting at the given version and returns the version
// reached. Only version 1 has a step; any other start throws ArgumentError.
StepFunction migrationSteps(MigrationStep from1To2)
{
    return [from1To2 = std::move(from1To2)](int version, MigrationSession& db) {
        if (version != 1)
            throw ArgumentError("Unknown migration from " + std::to_string(version));
        const SchemaDefinition& schema2 = AppSchema::version2();
        // The step works on the version 2 definitions, not the current ones, so its result does
        // not shift when the current schema changes.
        SchemaMigrator migrator(db, schema2);
        from1To2(migrator, schema2);
        createMissingTables(migrator);
        return 2;
    };
}

// Runs steps until the target is reached. From 1 to 2, the step returns 2, user_version is set to
// 2 and the loop ends; with from equal to to, nothing runs.
UpgradeFunction stepByStep(MigrationStep from1To2)
{
    return [steps = migrationSteps(std::move(from1To2))](SchemaMigrator& migrator, int from, int to) {
        int version = from;
        while (version < to) {
            version = steps(version, migrator.db());
            try {
                migrator.db().execute("pragma user_version = " + std::to_string(version));
            } catch (const std::exception&) {
                // The open stores the final version in any case.
            }
        }
    };
}

} // namespace pellum::database
