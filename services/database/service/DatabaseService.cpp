/*
 * Opens, closes and reopens the two database files and orders the native core's start and stop
 * around them. Each open puts new database objects into the members, and the providers read those
 * members on every call, so they follow a reopen without being rebuilt. The accessors throw
 * StateError until an open has set their member; closing leaves the members set.
 */
#include "services/database/service/DatabaseService.h"

#include "core/errors/Errors.h"

namespace pellum::database {

ConnectionProvider::ConnectionProvider(Lookup lookup, const WriteQueue& writes)
    : m_lookup(std::move(lookup)), m_writes(&writes)
{
}

std::shared_ptr<Connection> ConnectionProvider::operator()() const
{
    if (!m_lookup)
        throw StateError("ConnectionProvider: no database was given to look the connection up in");
    return m_lookup();
}

const WriteQueue& ConnectionProvider::writeQueue() const
{
    // Null only in a default-built provider, since the other constructor takes the queue by
    // reference.
    if (!m_writes)
        throw StateError("ConnectionProvider: no write queue was given for this database");
    return *m_writes;
}

DatabaseService::DatabaseService(NativeCoreLink& core, DirectoryLookup directory)
    : Wipe("DatabaseService"), m_core(core), m_writeQueue(core), m_directory(std::move(directory))
{
}

AppDatabase& DatabaseService::database() const
{
    if (!m_database)
        throw StateError("DatabaseService: the application database is read before it was opened");
    return *m_database;
}

MatrixDatabase& DatabaseService::matrixDatabase() const
{
    if (!m_matrixDatabase)
        throw StateError("DatabaseService: the crypto-store database is read before it was opened");
    return *m_matrixDatabase;
}

ConnectionProvider DatabaseService::appConnection()
{
    return {[this]() {
                database(); // fails before the first open
                std::shared_ptr<AppDatabase> current = m_database;
                // The aliasing pointer refers to the connection but shares ownership of the
                // database object, so an operation begun before a reopen keeps its old database
                // alive until it drops the pointer.
                return std::shared_ptr<Connection>(current, &current->connection());
            },
            m_writeQueue};
}

ConnectionProvider DatabaseService::matrixConnection()
{
    return {[this]() {
                matrixDatabase();
                std::shared_ptr<MatrixDatabase> current = m_matrixDatabase;
                return std::shared_ptr<Connection>(current, &current->connection());
            },
            m_writeQueue};
}

Future<void> DatabaseService::onInitialize()
{
    return open();
}

Future<void> DatabaseService::onWipe()
{
    Future<void> stopped = shutdown();
    // A failed shutdown is rethrown here, so the wipe ends without replacing the database objects.
    co_await stopped;
    Future<void> opened = open();
    co_await opened;
}

Future<void> DatabaseService::open()
{
    Future<QString> lookup = m_directory();
    const QString directory = co_await lookup;

    // The probes open the files: they create or upgrade the schemas and run the
    // before-open steps, all before the core is given the paths.
    m_database = std::make_shared<AppDatabase>(directory);
    Future<Rows> appProbe = m_database->connection().select("SELECT 1");
    co_await appProbe;

    m_matrixDatabase = std::make_shared<MatrixDatabase>(directory);
    Future<Rows> matrixProbe = m_matrixDatabase->connection().select("SELECT 1");
    co_await matrixProbe;

    const std::string appPath = m_database->connection().filePath().toStdString();
    const std::string matrixPath = m_matrixDatabase->connection().filePath().toStdString();
    // Reached only after both probes succeeded; a failure in either leaves the core unstarted.
    m_core.init(appPath, matrixPath);
}

Future<void> DatabaseService::shutdown()
{
    Future<void> coreStopped = m_core.shutdown();
    co_await coreStopped;
    Future<void> closed = close();
    co_await closed;
}

Future<void> DatabaseService::close()
{
    // A member still null was never opened and is skipped, so closing also works after an open
    // that failed between the two files.
    if (m_database) {
        // The local copy keeps the object alive across the suspension even if the member is
        // replaced meanwhile.
        std::shared_ptr<AppDatabase> app = m_database;
        Future<void> appClosed = app->close();
        co_await appClosed;
    }
    if (m_matrixDatabase) {
        std::shared_ptr<MatrixDatabase> matrix = m_matrixDatabase;
        Future<void> matrixClosed = matrix->close();
        co_await matrixClosed;
    }
}

} // namespace pellum::database
