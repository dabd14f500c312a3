#pragma once

#include "core/async/Future.h"
#include "services/database/Connection.h"
#include "services/database/schema/SchemaDefinition.h"

#include <QtCore/QString>

#include <memory>
#include <vector>

namespace pellum::database {

//! \brief matrix.sqlite: the "matrix" connection with the crypto store's hooks.
class MatrixDatabase
{
public:
    static constexpr const char* kName = "matrix";

    explicit MatrixDatabase(const QString& directory);
    static ConnectionOptions options(const QString& directory);

    Connection& connection() { return *m_connection; }
    int schemaVersion() const;
    const std::vector<SchemaEntity>& allSchemaEntities() const;
    std::vector<const SchemaEntity*> allTables() const;

    //! Writes the crypto store's version row ("version" = the one byte 15). Runs on
    //! the connection as an ordinary write: callers outside the open take a write turn.
    Future<void> seedCryptoStoreVersion();

    Future<void> close() { return m_connection->close(); }

private:
    std::unique_ptr<Connection> m_connection;
};

} // namespace pellum::database
