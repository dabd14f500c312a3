#pragma once

#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/collection/data/repository/RemoteStorage.h"
#include "services/files/paths/FilePaths.h"
#include "tests/services/collection/SyncFixture.h"
#include "tests/services/files/UploadQueueParts.h"
#include "tests/support/RealMediaLibrary.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::test {

//! Storage that records what it was asked: uploads answer at once (or wait while held)
//! unless the file's name is to fail, deletions succeed unless the path is to fail.
class FakeStorage : public collection::RemoteStorage
{
public:
    Future<std::optional<files::RemoteFile>> upload(files::RemoteFile file) override;
    Future<bool> deleteRemote(files::RemoteFile file) override;
    //! Answers the held uploads.
    void release();

    QStringList uploads;
    QStringList deletes;
    QSet<QString> failingUploads;
    QSet<QString> failingDeletes;
    bool holdUploads = false;
    int held() const { return int(m_held.size()); }

private:
    std::vector<std::pair<files::RemoteFile, Completer<std::optional<files::RemoteFile>>>> m_held;
};

//! The answer of \a procedure for \a uid with another outcome (and without its row).
backend::ScriptedAnswer outcomeAnswer(const std::string& procedure, const std::string& uid, const std::string& outcome,
                                     bool withoutRecord = false);
//! A refusal of \a procedure for \a uid.
backend::ScriptedAnswer refusalAnswer(const std::string& procedure, const std::string& uid, int status,
                                     const std::string& code, const std::string& message, const std::string& hint = {});

//! The sync fixture with collection "p1" (text fields "p1-a", "p1-b" and a files field
//! "p1-files") created on the backend and stored here, the file roots in a temporary
//! folder, a fake storage, recorded analytics and reported errors.
class RecordPushTest : public CollectionSyncTest
{
protected:
    using Attempted = collection::CollectionRepository::Attempted;

    void SetUp() override;
    void TearDown() override;
    void adjustCollaborators(collection::CollectionRepository::Collaborators& collaborators) override;

    //! A reviewed record of p1 made on this device with text values (field -> text) and
    //! files (each a RemoteFile of this record's folder, named as given).
    collection::Record newRecord(const QString& uid, const std::map<QString, QString>& texts,
                                 const QStringList& fileNames = {}, bool reviewed = true);
    //! The stored record.
    collection::Record stored(const QString& uid);
    //! \a record with text values (field -> text) in place of its text values.
    collection::Record withTexts(const collection::Record& record, const std::map<QString, QString>& texts);
    //! A file of record \a record named \a name, at <org>/p1/<record>/<name>.
    files::RemoteFile fileOf(const QString& record, const QString& name, bool uploaded = false);
    collection::FieldValuePtr filesValue(const QString& record, std::vector<files::RemoteFile> files,
                                         std::vector<files::RemoteFile> pendingRemoval = {});

    //! Pushes a draft of p1 (unreviewed, of this user, from run \a run) from the other
    //! device, with one text value of "p1-a" when given.
    void draftRemotely(const QString& uid, const std::optional<QString>& text = std::nullopt,
                       const std::optional<QString>& run = std::nullopt);
    //! One push run outside the sync turns.
    bool push();
    //! The p_ parameters of every v1_records_push request so far.
    std::vector<json> pushRequests();
    //! The backend's stored value JSON of a record's field, or none.
    std::optional<json> backendValue(const QString& record, const QString& field);
    std::optional<QString> column(const QString& record, const char* column);

    //! The test's file roots, with the program's kind of upload queue over the test's
    //! backend and database.
    files::FileStorage fileStorage() { return m_uploads.storage(); }

    QTemporaryDir m_roots;
    files::FilePaths m_paths{{[this] { return m_roots.filePath("tmp"); }, [this] { return m_roots.filePath("support"); }}};
    UploadQueueParts m_uploads{m_paths, [this]() -> supabase::SupabaseService& { return *m_backend; },
                               [this]() -> database::DatabaseService& { return *m_database; },
                               realMediaLibrary()};
    std::shared_ptr<FakeStorage> m_storage = std::make_shared<FakeStorage>();
    std::shared_ptr<collection::RecordingCollectionAnalytics> m_analytics =
        std::make_shared<collection::RecordingCollectionAnalytics>();
    QStringList m_reported;
    //! Set by a test that wants the file service's own storage.
    bool m_programStorage = false;
};

} // namespace pellum::test
