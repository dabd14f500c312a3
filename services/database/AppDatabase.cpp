/*
 * Ties the app connection to its schema: the constructor builds the connection from options(), and
 * the schema queries read AppSchema directly without touching the database.
 */
#include "services/database/AppDatabase.h"

#include "services/database/AppDatabaseHooks.h"
#include "services/database/schema/AppSchema.h"

namespace pellum::database {

AppDatabase::AppDatabase(const QString& directory) : m_connection(std::make_unique<Connection>(options(directory))) {}

ConnectionOptions AppDatabase::options(const QString& directory)
{
    ConnectionOptions o;
    o.name = kName;
    o.directory = directory;
    // Each call creates its own hooks object, here without a statement probe.
    o.hooks = std::make_shared<AppDatabaseHooks>();
    return o;
}

int AppDatabase::schemaVersion() const
{
    return AppSchema::kCurrentVersion;
}

const std::vector<SchemaEntity>& AppDatabase::allSchemaEntities() const
{
    return AppSchema::current().entities;
}

std::vector<const SchemaEntity*> AppDatabase::allTables() const
{
    return AppSchema::current().tables();
}

} // namespace pellum::database
