/*
 * Gives the uploader its rows by passing requests on to a table access object, which exists only
 * once the database has been opened. Until then `files` throws StateError, so `initialize` has to
 * be awaited first.
 */
#include "services/files/data/repository/LocalFileRepository.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "services/files/data/tables/UploadQueueDataAccess.h"

namespace pellum::files {

LocalFileRepository::LocalFileRepository(DatabaseSource source) : Wipe("LocalFileRepository"), m_database(std::move(source))
{
    requirePorts("LocalFileRepository", {{"database", bool(m_database)}});
}

LocalFileRepository::~LocalFileRepository() = default;

Future<void> LocalFileRepository::onInitialize()
{
    database::DatabaseService& database = m_database();
    Future<void> opened = database.initialize();
    co_await opened;
    // Needs the open connection, hence after the await; a repeated start keeps the object it has.
    if (!m_files)
        m_files = std::make_unique<UploadQueueDataAccess>(database.appConnection());
}

Future<void> LocalFileRepository::onWipe()
{
    Future<void> emptied = files().recreate();
    co_await emptied;
}

UploadQueueDataAccess& LocalFileRepository::files()
{
    if (!m_files)
        throw StateError("LocalFileRepository: used before its start");
    return *m_files;
}

Future<std::optional<UploadQueue>> LocalFileRepository::getById(QString id)
{
    // Not a coroutine: when used too early, the StateError is thrown at the call itself, not
    // through the future.
    return files().select(id);
}

Future<std::vector<UploadQueue>> LocalFileRepository::createFileRecords(std::vector<UploadQueue> rows)
{
    // An empty list is answered without touching the table.
    if (rows.empty())
        co_return rows;
    Future<void> inserted = files().insertMultiple(rows);
    co_await inserted;
    co_return rows;
}

Future<void> LocalFileRepository::updateFile(UploadQueue row)
{
    // The number of changed rows is dropped, so a count of 0 raises no error here.
    Future<int> changed = files().update(std::move(row));
    co_await changed;
}

Future<void> LocalFileRepository::deleteFile(QString id)
{
    Future<int> deleted = files().deleteByPrimaryKey(id);
    co_await deleted;
}

Future<std::vector<UploadQueue>> LocalFileRepository::getPendingUploads()
{
    return files().getReadyForUpload();
}

Future<std::vector<UploadQueue>> LocalFileRepository::underPrefix(QString prefix)
{
    return files().underPrefix(std::move(prefix));
}

Future<int> LocalFileRepository::resumeInterrupted()
{
    return files().resumeInterrupted();
}

} // namespace pellum::files
