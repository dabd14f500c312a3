#pragma once

#include "core/lifecycle/RetiringSlot.h"
#include "services/files/paths/FilePaths.h"
#include "services/collection/data/repository/RemoteCollectionRepository.h"
#include "services/collection/models/Record.h"
#include "services/extraction/models/ExtractionCommitOutcome.h"
#include "services/extraction/models/ExtractionDraftedRecord.h"
#include "services/extraction/models/ExtractionRun.h"
#include "services/extraction/service/ExtractionCommitFiles.h"
#include "services/extraction/service/ExtractionService.h"
#include "tests/services/extraction/CommitTestSupport.h"
#include "tests/services/extraction/LeaseCallsFixture.h"
#include "tests/services/files/UploadQueueParts.h"
#include "tests/support/RealMediaLibrary.h"

#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellum::test {

//! The extraction service over the repository and the backend stand-in, as the program
//! wires it, with this device's records kept by the test: written as the collection
//! service writes them and pushed by the program's record push when it is told. Files go
//! through the program's upload queue to the stand-in's storage. The workspace's
//! collection "c1" (CommitCollection's fields) is on both sides.
class ExtractionServiceStandInTest : public LeaseCallsTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    const CommitCollection& leads() const { return *m_leads; }
    //! A reviewed record named \a text, pushed to the backend and kept as this device's copy.
    collection::Record reviewedRecord(const QString& text);
    //! The draft of \a record with its name changed to \a text.
    extraction::ExtractionDraftedRecord renamed(const collection::Record& record, const QString& text) const;
    //! A new record named \a text carrying one photo per entry of \a photos (name, bytes),
    //! each staged on this device as a chat's download is.
    extraction::ExtractionDraftedRecord withPhotos(const QString& text,
                                                   const std::vector<std::pair<QString, QByteArray>>& photos) const;
    //! A scheduled run of this member, started through the service; its scope accepts c1's changes.
    extraction::ExtractionRunPtr startedRun();

    extraction::ExtractionService::Ports ports();
    //! The current service, built with `ports` and initialised on first use.
    extraction::ExtractionService& service();
    //! Commits \a drafts as a chunk of \a run through the service.
    Future<extraction::ExtractionCommitOutcome> commit(const extraction::ExtractionRunPtr& run,
                                                       std::vector<extraction::ExtractionDraftedRecord> drafts);
    std::optional<collection::Record> heldRecord(const QString& uid) const;

    std::string backendText(const std::string& sql);
    std::string changeStatus(const QString& uid);
    //! The storage path of a photo \a name of record \a record.
    QString photoPath(const QString& record, const QString& name) const;

    //! The storage mirror and the upload queue of this device, against the stand-in's storage.
    files::FileStorage fileStorage() { return m_uploads.storage(); }

    std::optional<CommitCollection> m_leads;
    QString m_scratch;
    files::FilePaths m_paths{{[this] { return m_dir.filePath(QStringLiteral("tmp-root")); },
                              [this] { return m_dir.filePath(QStringLiteral("support-root")); }}};
    UploadQueueParts m_uploads{m_paths, [this]() -> supabase::SupabaseService& { return *m_backend; },
                               [this]() -> database::DatabaseService& { return *m_database; },
                               realMediaLibrary()};
    //! The service's file steps; the standard ones with short waits unless a test sets others first.
    std::shared_ptr<const extraction::ExtractionCommitFiles> m_commitFiles;
    std::map<QString, collection::Record> m_records;
    QStringList m_written;
    int m_told = 0;
    //! What the update filter and the record push are given; the records hold texts only.
    std::shared_ptr<const collection::CollectionEnvironment> m_environment =
        std::make_shared<const collection::CollectionEnvironment>();
    //! The backend side of the records, as the program's record push and reads use it.
    std::shared_ptr<collection::RemoteCollectionRepository> m_remote
        = std::make_shared<collection::RemoteCollectionRepository>(
            [this]() -> supabase::SupabaseService& { return *m_backend; });

    //! The service, as the program holds it.
    lifecycle::RetiringSlot<extraction::ExtractionService> m_services{[this] {
        extraction::ExtractionService::Ports made = ports();
        made.retire = m_services.retirement();
        return std::make_unique<extraction::ExtractionService>(std::move(made));
    }};

private:
    Future<void> pushWritten();
    //! \a port, counted in m_portCalls from its call until its future completes.
    template<typename T, typename... A>
    std::function<Future<T>(A...)> counted(std::function<Future<T>(A...)> port) const
    {
        return [calls = m_portCalls, port = std::move(port)](A... args) {
            Future<T> pending = port(std::forward<A>(args)...);
            ++*calls;
            pending.onComplete([calls] { --*calls; });
            return pending;
        };
    }

    //! The calls of the service's ports still on their way.
    std::shared_ptr<int> m_portCalls = std::make_shared<int>(0);
};

} // namespace pellum::test
