#include "services/files/data/repository/LocalFileRepository.h"

#include "core/errors/Errors.h"
#include "core/lifecycle/RetiringSingleton.h"
#include "services/files/data/tables/UploadQueueDataAccess.h"

namespace pellum::files {

namespace {

using Holder = lifecycle::RetiringSingleton<LocalFileRepository>;

LocalFileRepository::DatabaseSource& databaseSource()
{
    static LocalFileRepository::DatabaseSource s_source;
    return s_source;
}

} // namespace

LocalFileRepository::LocalFileRepository() : Wipe("LocalFileRepository") {}

LocalFileRepository::~LocalFileRepository() = default;

LocalFileRepository& LocalFileRepository::instance()
{
    return Holder::get([] { return new LocalFileRepository(); });
}

void LocalFileRepository::setDatabase(DatabaseSource source)
{
    databaseSource() = std::move(source);
}

void LocalFileRepository::reset()
{
    Holder::retire(this);
}

Future<void> LocalFileRepository::onInitialize()
{
    if (!databaseSource())
        throw StateError("LocalFileRepository: no database was given");
    database::DatabaseService& database = databaseSource()();
    Future<void> opened = database.initialize();
    co_await opened;
    if (!m_files)
        m_files = std::make_unique<UploadQueueDataAccess>(database.appConnection());
}

Future<void> LocalFileRepository::onWipe()
{
    Future<void> emptied = files().recreate();
    co_await emptied;
    reset();
}

UploadQueueDataAccess& LocalFileRepository::files()
{
    if (!m_files)
        throw StateError("LocalFileRepository: used before its start");
    return *m_files;
}

Future<std::optional<UploadQueue>> LocalFileRepository::getById(QString id)
{
    return files().select(id);
}

Future<std::vector<UploadQueue>> LocalFileRepository::createFileRecords(std::vector<UploadQueue> rows)
{
    if (rows.empty())
        co_return rows;
    Future<void> inserted = files().insertMultiple(rows);
    co_await inserted;
    co_return rows;
}

Future<void> LocalFileRepository::updateFile(UploadQueue row)
{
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
