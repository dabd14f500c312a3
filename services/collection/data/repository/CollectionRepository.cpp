/*
 * Sets up the repository with its defaults, runs its start and wipe, and keeps the cursors that
 * pulls resume from. The constructor fills each unset collaborator, some from others filled before
 * them, so its order matters. Cursors are kept in the local part's key-value store under one key
 * per workspace and stream. A wipe empties the local part first and then retires this instance
 * through its holder.
 */
#include "services/collection/data/repository/CollectionRepository.h"

#include "core/async/Async.h"
#include "core/errors/ErrorReporting.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/CollectionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/repository/RecordResolver.h"
#include "services/collection/data/repository/RemoteCollectionRepository.h"
#include "services/collection/data/repository/RemoteStorage.h"
#include "services/files/data/repository/FileRepository.h"
#include "services/files/paths/FilePaths.h"
#include "services/files/service/FileService.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <nlohmann/json.hpp>

namespace pellum::collection {

namespace collection_repository {

//! The upload queue and storage folders of the files area's objects.
class ProgramRecordFiles final : public RecordFileStore
{
public:
    explicit ProgramRecordFiles(files::FileStorage files) : m_files(std::move(files)) {}

    QString bucketFolder() const override { return storageFolder(QStringLiteral("organisations")); }
    // Paths and uploads are asked for on each call and not at construction, so this object can be
    // built before they are available.
    QString storageFolder(const QString& bucket) const override
    {
        return m_files.requirePaths().storage().bucket(bucket).directory();
    }
    Future<void> cancelUploadsUnder(QString prefix, QSet<QString> keep) override
    {
        return m_files.requireUploads().cancelUploadsUnder(std::move(prefix), std::move(keep));
    }

private:
    files::FileStorage m_files;
};

// The uid is dropped here; the log line written by skippedByPull is what names the record.
void reportToTracking(const QString&, std::exception_ptr error)
{
    ErrorReporting::captureException(error);
}

} // namespace collection_repository

CollectionRepository::CollectionRepository(Dependencies dependencies)
    : Wipe("CollectionRepository"),
      m_onChanged(std::move(dependencies.onChanged)),
      m_findField(std::move(dependencies.findField)),
      m_local(std::move(dependencies.local)),
      m_retire(std::move(dependencies.retire)),
      m_collaborators(std::move(dependencies.collaborators))
{
    // Must come first: the remote part takes its backend, and the workspace default its function,
    // from the completed accounts.
    m_collaborators.accounts = user::AccountsEnvironment::completed(std::move(m_collaborators.accounts));
    m_remote = std::make_unique<RemoteCollectionRepository>(m_collaborators.accounts.backend);
    // The two parts without a default are checked before any default is filled in.
    requirePorts("CollectionRepository", {{"local", bool(m_local)}, {"retire", bool(m_retire)}});
    if (!m_onChanged)
        m_onChanged = [] { return Future<void>::ready(); };
    // The fallback throws when it is called, so callers of findField() can call it without testing
    // whether it is set.
    if (!m_findField)
        m_findField = [](const QString& uid) -> SchemaFieldPtr {
            throw StateError("Field not found: " + uid.toStdString());
        };
    // Filled before the resolver, whose default looks collections up in this environment.
    if (!m_collaborators.environment)
        m_collaborators.environment = std::make_shared<const CollectionEnvironment>();
    if (!m_collaborators.resolver) {
        ServiceRecordResolver::Services services;
        // The lambda holds its own shared pointer, so the environment lives as long as the
        // resolver does.
        services.hasCollection = [environment = m_collaborators.environment](const QString& uid) {
            return cachedCollection(*environment, uid);
        };
        // The units directory is handed on only to the default resolver; a resolver passed in gets
        // nothing from it here.
        services.units = m_collaborators.units;
        m_collaborators.resolver = std::make_shared<ServiceRecordResolver>(std::move(services));
    }
    if (!m_collaborators.files)
        m_collaborators.files = std::make_shared<collection_repository::ProgramRecordFiles>(m_collaborators.fileStorage);
    if (!m_collaborators.currentOrganisation)
        m_collaborators.currentOrganisation = m_collaborators.accounts.currentOrganisation;
    if (!m_collaborators.reportSkipped)
        m_collaborators.reportSkipped = collection_repository::reportToTracking;
    if (!m_collaborators.storage)
        m_collaborators.storage = std::make_shared<FileRemoteStorage>(m_collaborators.fileStorage);
    if (!m_collaborators.reportError)
        m_collaborators.reportError = [](std::exception_ptr error) { ErrorReporting::captureException(error); };
    if (!m_collaborators.analytics)
        m_collaborators.analytics = std::make_shared<RecordingCollectionAnalytics>();
}

// Defined here because the header only forward-declares RemoteCollectionRepository, and destroying
// the unique_ptr needs the complete type.
CollectionRepository::~CollectionRepository() = default;

LocalCollectionRepository& CollectionRepository::local() const
{
    // The holder is asked on every call, so the repository keeps no reference of its own to a
    // local part that may be replaced.
    return m_local();
}

RemoteCollectionRepository& CollectionRepository::remote() const
{
    return *m_remote;
}

std::optional<QString> CollectionRepository::actor() const
{
    return m_collaborators.accounts.signedInUserId();
}

QString CollectionRepository::currentOrganisation() const
{
    const std::optional<QString> organisation = m_collaborators.currentOrganisation();
    // An empty uid counts as no workspace; otherwise it would end up in cursor keys such as
    // "records_cursor:".
    if (!organisation || organisation->isEmpty())
        throw StateError("No organisation is currently selected");
    return *organisation;
}

Future<void> CollectionRepository::onInitialize()
{
    // The remote start is not awaited: initialisation is complete once the local part is ready.
    async::detach(remote().initialize(), "RemoteCollectionRepository start");
    Future<void> localStart = local().initialize();
    co_await localStart;
}

Future<void> CollectionRepository::onWipe()
{
    LocalCollectionRepository& store = local();
    // The local part is started before it is wiped, so a wipe also works on a repository that was
    // not used yet.
    Future<void> started = store.initialize();
    co_await started;
    Future<bool> wiped = store.wipe();
    co_await wiped;
    // Must stay last: the holder lets this instance and its local part go here, so nothing after
    // it may touch a member.
    reset();
}

void CollectionRepository::reset()
{
    m_retire(this);
}

std::string CollectionRepository::recordsCursorKey(const QString& organisation)
{
    // Workspace "org1" gives "records_cursor:org1". Records, collections and their deletions each
    // have their own prefix, so one stream can advance without moving the others. Changing a
    // prefix leaves the stored cursors unread.
    return "records_cursor:" + organisation.toStdString();
}

std::string CollectionRepository::recordDeletionsCursorKey(const QString& organisation)
{
    return "record_deletions_cursor:" + organisation.toStdString();
}

std::string CollectionRepository::collectionsCursorKey(const QString& organisation)
{
    return "collections_cursor:" + organisation.toStdString();
}

std::string CollectionRepository::collectionDeletionsCursorKey(const QString& organisation)
{
    return "collection_deletions_cursor:" + organisation.toStdString();
}

Future<std::optional<SyncCursor>> CollectionRepository::readCursor(std::string key)
{
    Future<std::optional<QJsonObject>> read = local().readKv<QJsonObject>(key);
    const std::optional<QJsonObject> stored = co_await read;
    if (!stored)
        co_return std::nullopt;
    // The store holds Qt JSON while SyncCursor reads the other JSON type, so the object passes
    // through compact text.
    const QByteArray text = QJsonDocument(*stored).toJson(QJsonDocument::Compact);
    // With exceptions turned off, text that does not parse gives a discarded value, which
    // SyncCursor::fromJson then receives.
    co_return SyncCursor::fromJson(Json::parse(text.toStdString(), nullptr, false));
}

Future<void> CollectionRepository::advanceCursor(std::string key, SyncCursor cursor)
{
    Future<std::optional<SyncCursor>> read = readCursor(key);
    const std::optional<SyncCursor> stored = co_await read;
    // A cursor only moves forward: with 10:05 stored, 10:03 or 10:05 again writes nothing, while
    // 10:06 replaces it. With nothing stored, any cursor is written.
    if (stored && !cursor.isAfter(*stored))
        co_return;
    const QJsonObject object =
        QJsonDocument::fromJson(QByteArray::fromStdString(cursor.toJson().dump())).object();
    Future<void> written = local().writeKv(key, database::KvValue(object));
    co_await written;
}

void CollectionRepository::skippedByPull(const QString& uid, std::exception_ptr error)
{
    // Logged before it is reported, so the record and the reason are in the log whatever the
    // reporter does with them.
    qCWarning(lcCollection).noquote() << logging::text("Skipped record " + uid.toStdString() + " of the pull: "
                                                       + errorText(error));
    m_collaborators.reportSkipped(uid, error);
}

} // namespace pellum::collection
