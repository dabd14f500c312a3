/*
 * Runs the schema steps of app.sqlite by wrapping the session in a MigrationSession, which carries
 * the probe, and passing that to SchemaMigrator or AppMigration.
 */
#include "services/database/AppDatabaseHooks.h"

#include "services/database/Session.h"
#include "services/database/migration/AppMigration.h"
#include "services/database/schema/AppSchema.h"

namespace pellum::database {

int AppDatabaseHooks::schemaVersion() const
{
    return AppSchema::kCurrentVersion;
}

void AppDatabaseHooks::onCreate(Session& session)
{
    MigrationSession db(session, m_probe);
    SchemaMigrator(db, AppSchema::current()).createAll();
}

void AppDatabaseHooks::onUpgrade(Session& session, int from, int to)
{
    MigrationSession db(session, m_probe);
    // The migrator describes the current schema, whichever version the file is upgraded from.
    SchemaMigrator current(db, AppSchema::current());
    AppMigration(db).upgrade(current, from, to);
}

void AppDatabaseHooks::beforeSchemaStep(Session& session, const OpenDetails& details)
{
    // A pragma that changes foreign-key enforcement does nothing inside a transaction,
    // so it is issued before the step's transaction begins and after it ends.
    if (!details.wasCreated())
        session.executeScript("PRAGMA foreign_keys = OFF");
}

void AppDatabaseHooks::afterSchemaStep(Session& session, const OpenDetails& details)
{
    // Mirrors the condition in beforeSchemaStep, so off and on stay paired; a newly created file
    // gets enforcement from beforeOpen.
    if (!details.wasCreated())
        session.executeScript("PRAGMA foreign_keys = ON");
}

void AppDatabaseHooks::beforeOpen(Session& session, const OpenDetails& details)
{
    (void)details;
    // SQLite keeps this setting per connection, not in the file, so it has to be issued again on
    // each open.
    session.executeScript("PRAGMA foreign_keys = ON");
    MigrationSession db(session, m_probe);
    AppMigration(db).restoreDroppedIndexes();
}

} // namespace pellum::database
