#pragma once

#include "services/database/migration/SchemaMigrator.h"

#include <functional>
#include <set>
#include <string>

namespace pellum::database {

//! \brief The schema steps of app.sqlite: version checks, the 1 -> 2 step, the
//! drop-and-recreate path, the contact resync and the restore of missing indexes.
//!
//! Works synchronously on the session of the opening statement (the connection's worker
//! thread); the caller provides the transaction.
class AppMigration
{
public:
    explicit AppMigration(MigrationSession& db) : m_db(db) {}

    //! The column names of \a table; empty for an absent table.
    std::set<std::string> columnsOf(const std::string& table);
    //! True when `extraction_drafts` has `base_values`, the mark of a released version 1.
    bool isReleasedV1();
    //! Drops every table but the backend contact tables still in their known shape, then
    //! creates every entity of \a migrator's schema.
    void dropAll(SchemaMigrator& migrator);
    //! Marks backed, unchanged contacts with a reachable identifier for sync and zeroes
    //! the remote timestamps of the others without a pending change.
    void resyncContacts();
    //! Version 1 to version 2, every definition taken from \a schema2.
    void from1To2(SchemaMigrator& migrator, const SchemaDefinition& schema2);
    //! Creates every index and trigger of the current schema missing by name; logs each.
    void restoreDroppedIndexes();

    //! The upgrade hook's body without the foreign-key pragmas.
    void upgrade(SchemaMigrator& current, int from, int to);

private:
    void dropAllTablesExcept(const std::set<std::string>& retained);
    void dropIndexesOf(const std::string& table);

    MigrationSession& m_db;
};

using MigrationStep = std::function<void(SchemaMigrator& migrator, const SchemaDefinition& schema2)>;
using StepFunction = std::function<int(int version, MigrationSession& db)>;
using UpgradeFunction = std::function<void(SchemaMigrator& migrator, int from, int to)>;

//! The step function: version 1 runs \a from1To2 over the version-2 snapshot and returns
//! 2; any other version fails with ArgumentError "Unknown migration from <version>".
StepFunction migrationSteps(MigrationStep from1To2);
//! Runs the step function from \a from up to \a to, storing each version reached.
UpgradeFunction stepByStep(MigrationStep from1To2);

} // namespace pellum::database
