/*
 * Binds a Connection to the matrix file by giving it a name, a directory and hooks. Schema
 * questions are answered from MatrixSchema without touching the file, while seeding goes through
 * the connection's queue.
 */
#include "services/database/MatrixDatabase.h"

#include "services/database/MatrixDatabaseHooks.h"
#include "services/database/schema/MatrixSchema.h"

namespace pellum::database {

MatrixDatabase::MatrixDatabase(const QString& directory)
    : m_connection(std::make_unique<Connection>(options(directory)))
{
}

ConnectionOptions MatrixDatabase::options(const QString& directory)
{
    ConnectionOptions o;
    o.name = kName;
    o.directory = directory;
    o.hooks = std::make_shared<MatrixDatabaseHooks>();
    return o;
}

int MatrixDatabase::schemaVersion() const
{
    return MatrixSchema::kCurrentVersion;
}

const std::vector<SchemaEntity>& MatrixDatabase::allSchemaEntities() const
{
    return MatrixSchema::current().entities;
}

std::vector<const SchemaEntity*> MatrixDatabase::allTables() const
{
    return MatrixSchema::current().tables();
}

Future<void> MatrixDatabase::seedCryptoStoreVersion()
{
    // Captures nothing, so the worker never reaches into this object. If the handle is closed, run
    // opens it first.
    return m_connection->run([](Session& s) { MatrixDatabaseHooks::seedCryptoStoreVersion(s); });
}

} // namespace pellum::database
