#pragma once

#include "core/async/Future.h"
#include "services/database/Connection.h"
#include "services/database/schema/SchemaDefinition.h"

#include <QtCore/QString>

#include <memory>
#include <vector>

namespace pellum::database {

//! \brief app.sqlite: the "app" connection with the application schema's hooks.
//!
//! Owns its connection. The file opens on the first statement; `close` closes it in
//! place and the next statement opens it again.
class AppDatabase
{
public:
    static constexpr const char* kName = "app";

    //! A database over `<directory>/app.sqlite`; nothing is opened yet.
    explicit AppDatabase(const QString& directory);

    //! The connection options of app.sqlite in \a directory: name "app", the shared-file
    //! pragmas and AppDatabaseHooks.
    static ConnectionOptions options(const QString& directory);

    Connection& connection() { return *m_connection; }
    int schemaVersion() const;
    const std::vector<SchemaEntity>& allSchemaEntities() const;
    std::vector<const SchemaEntity*> allTables() const;

    Future<void> close() { return m_connection->close(); }

private:
    std::unique_ptr<Connection> m_connection;
};

} // namespace pellum::database
