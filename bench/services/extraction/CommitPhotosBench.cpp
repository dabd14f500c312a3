// A chunk commit with 50 new photos (10 records of 5) against the backend stand-in in this
// process: every photo staged and uploaded through the program's upload queue one at a
// time, then the payload sent through the chunk procedure and its result mirrored, as the
// extraction service commits. Its baseline uploads the same 50 files through the upload
// queue directly, all enqueued at once so the queue runs three at a time. Both runs use
// fresh paths; the ratio is printed at the end.
#include "bench/services/extraction/BenchBackend.h"
#include "bench/support/BenchSupport.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "services/extraction/service/ExtractionCommitFiles.h"
#include "services/extraction/service/ExtractionCommitter.h"
#include "services/files/data/repository/FileRepository.h"
#include "services/files/data/repository/RemoteFileRepository.h"
#include "services/files/models/RemoteFile.h"
#include "services/files/paths/FilePaths.h"
#include "tests/services/extraction/CommitTestSupport.h"
#include "tests/services/files/UploadQueueParts.h"
#include "tests/support/RealMediaLibrary.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QUuid>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace pellum::bench {
namespace commit_photos_bench {

using namespace extraction;

// 10 records of 5 give the 50 photos named in both benchmarks and in the ratio label. Both
// benchmarks take their files from drafts(), so they always move the same number.
constexpr int kRecords = 10;
constexpr int kPhotosEach = 5;

// Reports no contacts for any record, so the payload carries only records and their files.
struct NoContacts final : ContactStaging
{
    std::vector<AiCommitContact> referencedBy(const std::vector<collection::Record>&) const override { return {}; }
};

//! The stand-in, a store with the repository, the storage mirror and the upload queue.
struct World
{
    // Declared first and so destroyed last, because the store and the upload callbacks refer to
    // it.
    BenchBackend backend;
    std::unique_ptr<BenchExtractionStore> store;
    QTemporaryDir roots;
    files::FilePaths paths{{[this] { return roots.filePath(QStringLiteral("tmp")); },
                            [this] { return roots.filePath(QStringLiteral("support")); }}};
    // The callbacks only capture this and look up the store when called. They are created while
    // store is still null; the constructor body fills it before any upload starts.
    test::UploadQueueParts uploads{paths, [this]() -> supabase::SupabaseService& { return *backend.client; },
                                   [this]() -> database::DatabaseService& { return *store->service; },
                                   test::realMediaLibrary()};
    std::unique_ptr<test::CommitCollection> leads;
    QString run;
    int batch = 0;

    World()
    {
        store = std::make_unique<BenchExtractionStore>(backend);
        // The store's constructor adds "c1" only to the local database. The backend needs its own
        // row under the same uid and organisation, because the committed records belong to that
        // collection.
        backend.server->seed("INSERT INTO collections (uid, organisation, prefix, name, description, created_at) "
                             "VALUES ('c1', '" + backend.organisation.toStdString()
                             + "', 'LD', 'Leads', '', '2024-05-01T10:00:00.000000+00:00')");
        waitOnLoop(paths.initialize());
        // QFile does not create missing directories, so the folder that photo() writes into has to
        // exist before the first draft.
        QDir().mkpath(roots.filePath(QStringLiteral("scratch")));
        leads = std::make_unique<test::CommitCollection>(QStringLiteral("c1"), backend.organisation);

        ExtractionRunMake make;
        make.organisation = backend.organisation;
        make.triggerSource = ExtractionTrigger::scheduled;
        make.scope = Json{{"kind", "background"}};
        auto started = std::make_shared<ExtractionRun>(std::move(make), [] { return utils::nowInstant(); });
        // The uid is kept because every commit names the run it belongs to.
        run = started->uid();
        // Waited for, so the run is started before the first commit refers to it.
        waitOnLoop(store->repository().startRun(started));
    }

    //! A photo of \a bytes staged on this device for record \a record, under a new name.
    files::RemoteFile photo(const QString& record, int n, const QByteArray& bytes)
    {
        // Names repeat from record to record, photo-0.jpg to photo-4.jpg. The record's uid keeps
        // them apart, as a prefix of the local file and as a folder in the remote path.
        const QString name = QStringLiteral("photo-%1.jpg").arg(n);
        const QString local = roots.filePath(QStringLiteral("scratch/%1-%2").arg(record, name));
        QFile out(local);
        // A short write counts as a failure too, so the declared size always matches the file. The
        // file is closed when the function returns, before anyone uploads it.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            throw std::runtime_error("cannot stage a photo");
        files::RemoteFile file;
        file.name = name;
        file.path = backend.organisation + QStringLiteral("/c1/") + record + QLatin1Char('/') + name;
        file.mimeType = QStringLiteral("application/octet-stream");
        file.size = bytes.size();
        file.localFile = local;
        return file;
    }

    //! 10 new records of 5 photos each, every photo 64 KB of its own bytes.
    std::vector<ExtractionDraftedRecord> drafts()
    {
        std::vector<ExtractionDraftedRecord> out;
        for (int r = 0; r < kRecords; ++r) {
            // New uids on each call give every iteration its own remote paths, so no upload meets
            // a file left by an earlier iteration or by the other benchmark.
            const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            std::vector<files::RemoteFile> photos;
            // Each photo is 65,536 bytes of one letter. The counter is raised before use and
            // carries on across calls: the very first record gets b, c, d, e and f. The five
            // photos of a record therefore always differ in content.
            for (int p = 0; p < kPhotosEach; ++p)
                photos.push_back(photo(uid, p, QByteArray(64 * 1024, char('a' + (++batch % 26)))));
            // The file value carries the record's uid as its entity and the collection's "f-files"
            // field, which tie the photos to this record.
            collection::FieldValue::Common common;
            common.entity = uid;
            common.field = leads->field("f-files");
            common.createdAt = utils::nowInstant();
            const collection::Record record = leads->record(
                uid, {leads->text(uid, "Cake order"), std::make_shared<collection::FileValue>(common, std::move(photos))},
                {}, false, std::nullopt);
            out.push_back({record, leads->collection(), DraftedRecordKind::create, std::nullopt});
        }
        return out;
    }
};

//! Made on first use; gone before the application object, whose loop its shutdown needs.
std::unique_ptr<World>& held()
{
    static std::unique_ptr<World> made;
    return made;
}

// Makes the world when none is held. After main has reset it, another call would build a new one,
// so nothing may call this once teardown has begun.
World& world()
{
    if (!held())
        held() = std::make_unique<World>();
    return *held();
}

void BM_CommitChunkWith50Photos(benchmark::State& state)
{
    World& w = world();
    // The commit's file steps use the storage of the same upload parts whose queue the baseline
    // drives, so both benchmarks send their bytes through one implementation.
    const auto files = std::make_shared<const ExtractionCommitFiles>(
        ExtractionCommitFiles::standardSteps(ExtractionCommitFiles::programStorage(w.uploads.storage())));
    // The callbacks send the payload to the repository under the started run and then apply the
    // result locally. The third answers with an empty set at once, so it adds no work to the time.
    const ExtractionCommitter committer(
        [&w](AiCommitPayload payload) {
            return w.store->repository().commitChunkV2({}, std::move(payload), {}, w.run);
        },
        [&w](AiCommitResult result) { return w.store->repository().applyCommitResult(std::move(result)); },
        [](QSet<QString>) { return Future<QSet<QString>>::ready({}); }, files);
    const ExtractionUpdateFilter filter(std::make_shared<const collection::CollectionEnvironment>());
    const NoContacts contacts;
    for (auto _ : state) {
        // Drafting writes 50 files to disk, which is preparation and not part of a commit, so the
        // timer stops around it. Building the payload below is timed.
        state.PauseTiming();
        const std::vector<ExtractionDraftedRecord> drafts = w.drafts();
        state.ResumeTiming();
        const AiCommitPayload payload = AiCommitPayload::build(drafts, contacts, filter);
        const ExtractionCommitOutcome outcome = waitOnLoop(committer.commit(payload));
        // Ten records alone would not prove the photos arrived; filesLeftOff has to be empty as
        // well. Otherwise a commit that dropped photos would show up as a faster one.
        if (outcome.records.size() != std::size_t(kRecords) || !outcome.filesLeftOff.isEmpty())
            state.SkipWithError("the commit did not store every record with its photos");
    }
    state.counters["photos"] = kRecords * kPhotosEach;
}
// Three fixed iterations bound the number of files written and uploaded. The count becomes part of
// the reported name as "/iterations:3", which the ratio in main has to repeat.
BENCHMARK(BM_CommitChunkWith50Photos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_UploadQueue50Photos(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<files::UploadQueue> rows;
        // The rows are prepared from the same kind of drafts while the timer is paused, so only
        // enqueueing and uploading are measured.
        for (const ExtractionDraftedRecord& draft : w.drafts()) {
            for (const files::RemoteFile& file : ExtractionCommitFiles::filesOf(draft.record)) {
                files::UploadQueue row;
                // The remote path doubles as the row's id. It contains the record's new uid, so
                // ids do not collide between iterations.
                row.id = row.path = file.path;
                row.fileName = file.name;
                // Dereferenced without a check because photo() sets localFile on every file it
                // returns.
                row.localPath = *file.localFile;
                row.bucket = file.bucket;
                row.mimeType = file.mimeType.value_or(QString());
                row.createdAt = QDateTime::currentDateTime();
                rows.push_back(std::move(row));
            }
        }
        state.ResumeTiming();
        std::vector<Future<std::optional<files::UploadQueue>>> uploads;
        // All 50 are enqueued before the first wait, which is what lets the uploads overlap.
        // Waiting inside this loop would send them one after another. The rows are moved from here
        // and rebuilt in the next iteration.
        for (files::UploadQueue& row : rows)
            uploads.push_back(w.uploads.queue().enqueueAndUpload(std::move(row)));
        for (const auto& upload : uploads)
            if (!waitOnLoop(upload))
                state.SkipWithError("an upload failed");
    }
    state.counters["photos"] = kRecords * kPhotosEach;
}
BENCHMARK(BM_UploadQueue50Photos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace commit_photos_bench
} // namespace pellum::bench

// Written out by hand because the world has to be created after the application object and
// released before it. It is built before any benchmark runs, so a failing setup shows up at once.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    pellum::bench::commit_photos_bench::world();
    pellum::bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both names have to match the reported ones exactly, including the iteration count and the
    // real time suffix set at registration.
    reporter.printRatio("BM_CommitChunkWith50Photos/iterations:3/real_time",
                        "BM_UploadQueue50Photos/iterations:3/real_time",
                        "chunk commit with 50 photos / upload queue three at a time");
    // Released while the application object still exists; left to static destruction, it would
    // outlive it.
    pellum::bench::commit_photos_bench::held().reset();
    benchmark::Shutdown();
    return 0;
}
