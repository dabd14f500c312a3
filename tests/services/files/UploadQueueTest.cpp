// The persistent upload queue against the backend stand-in's storage: ready rules, the
// thumbnail, the move into the mirror, retries with reasons, cancellation and the drain on
// reconnect.
#include "core/network/FakeConnectivitySource.h"
#include "core/errors/Errors.h"
#include "core/network/NetworkUtils.h"
#include "services/database/service/DatabaseService.h"
#include "services/files/data/repository/FileRepository.h"
#include "services/files/data/repository/LocalFileRepository.h"
#include "services/files/data/repository/RemoteFileRepository.h"
#include "services/files/data/repository/UploadQueueDriver.h"
#include "services/files/models/RemoteFile.h"
#include "services/files/service/FileProcessor.h"
#include "services/files/service/FilePicker.h"
#include "services/files/service/FileService.h"
#include "services/supabase/SupabaseErrors.h"
#include "services/supabase/SupabaseService.h"
#include "tests/services/database/RecordingCore.h"
#include "tests/services/files/FilesFixture.h"
#include "tests/services/files/UploadQueueParts.h"
#include "tests/services/supabase/BackendFixture.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace pellum::test {
namespace {

using files::FileRepository;
using files::LocalFileRepository;
using files::RemoteFile;
using files::UploadQueue;
using files::UploadStatus;

// The object paths and the seeded rows share this id, so the signed-in user is a member of the
// organisation whose folder the uploads go to.
const std::string kOrg = "7d0c2b1e-0000-4000-8000-00000000a001";

class UploadQueueTest : public BackendFixture
{
protected:
    struct SilentCore : supabase::NativeCoreAuthSink
    {
        void initSupabase(const std::string&, const std::string&) override {}
        void refreshSupabaseToken(const std::optional<std::string>&) override {}
    };

    // The steps depend on each other: the seeded rows contain the id that the sign-in answers, and
    // the queue's parts come last. Their two functions look up the service and the database at
    // each use.
    void SetUp() override
    {
        BackendFixture::SetUp();
        m_world = std::make_unique<FilesWorld>();
        m_backend = std::make_unique<supabase::SupabaseService>(supabase::SupabaseService::Dependencies{
            m_server->url(), "", std::make_shared<supabase::InMemorySecretStore>(), std::make_shared<SilentCore>()});
        await(m_backend->initialize());
        const std::string user = signIn(m_backend->client(), "ann@example.com").user.id;
        m_server->seed("INSERT INTO organisations (uid, name, country, superadmin_uid, created_at) VALUES ('" + kOrg
                       + "', 'Acme', 'KE', '" + user + "', '2026-01-01T00:00:00Z')");
        m_server->seed("INSERT INTO user_orgs (id, \"user\", organisation, role, superadmin, created_at) VALUES (1, '"
                       + user + "', '" + kOrg + "', 'member', 0, '2026-01-01T00:00:00Z')");
        const QString folder = m_databaseDir.path();
        m_database = std::make_unique<database::DatabaseService>(
            m_core, [folder] { return Future<QString>::ready(folder); });
        m_uploads = std::make_unique<UploadQueueParts>(
            m_world->paths(), [this]() -> supabase::SupabaseService& { return *m_backend; },
            [this]() -> database::DatabaseService& { return *m_database; }, m_world->m_media.calls());
    }
    // The queue is reset before the database it reads is shut down. Do not call queue() or
    // stored() after the reset, as the next use would build a fresh queue.
    void TearDown() override
    {
        settle();
        queue().reset();
        settle();
        await(m_database->shutdown());
        m_world.reset();
        m_backend.reset();
        BackendFixture::TearDown();
    }

    //! A file staged in the temporary root for the object <org>/<record folder>/<name>.
    RemoteFile staged(const QString& name, const QByteArray& bytes, const QString& mime = QStringLiteral("application/pdf"),
                      const QString& folder = QStringLiteral("coll/rec"))
    {
        RemoteFile f;
        f.name = name;
        f.path = QString::fromStdString(kOrg) + QLatin1Char('/') + folder + QLatin1Char('/') + name;
        f.mimeType = mime;
        f.size = bytes.size();
        // The local name leaves out the record folder, so two staged files with the same name in
        // different folders would overwrite each other on disk. Give each file in a test its own
        // name.
        const QString local = m_world->m_temporaryRoot + QLatin1Char('/') + name;
        QFile out(local);
        // EXPECT and not ASSERT, which works only in functions returning void. The content is
        // flushed when out is destroyed on return, so the caller finds the whole file.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        f.localFile = local;
        return f;
    }
    UploadQueue rowOf(const RemoteFile& f) const
    {
        UploadQueue row;
        // Id and path are the same text, so stored(f.path) finds the row. The file must have a
        // localFile, which is dereferenced below.
        row.id = row.path = f.path;
        row.fileName = f.name;
        row.localPath = *f.localFile;
        row.bucket = f.bucket;
        row.mimeType = f.mimeType.value_or(QString());
        row.createdAt = QDateTime::currentDateTime();
        return row;
    }
    std::optional<UploadQueue> stored(const QString& id)
    {
        return await(queue().local().getById(id));
    }
    // Counts each request under the bucket's prefix, thumbnails and other methods included, so
    // compare it before and after a step and do not read it as a number of files.
    std::size_t uploadsSeen() { return m_server->requests("/storage/v1/object/organisations").size(); }
    QString mirrored(const RemoteFile& f) const
    {
        return m_world->m_permanentRoot + QStringLiteral("/storage/organisations/") + f.path;
    }

    //! The current upload queue, over the world's roots, the stand-in backend and the test's database.
    FileRepository& queue() { return m_uploads->queue(); }
    files::FileStorage storage() { return m_uploads->storage(); }

    std::unique_ptr<FilesWorld> m_world;
    std::unique_ptr<supabase::SupabaseService> m_backend;
    // Declared before the database, so the folder is removed after the database object is gone:
    // members are destroyed in reverse order.
    QTemporaryDir m_databaseDir;
    RecordingCore m_core;
    std::unique_ptr<database::DatabaseService> m_database;
    std::unique_ptr<UploadQueueParts> m_uploads;
};

TEST_F(UploadQueueTest, AnUploadStoresTheObjectAndMovesTheFileIntoTheMirror)
{
    RemoteFile file = staged(QStringLiteral("a1.pdf"), "%PDF-1.7 one");
    const QString stagedPath = *file.localFile;
    // A compression leftover beside the staged file goes with it.
    QFile(m_world->m_temporaryRoot + QStringLiteral("/a1.tmp.jpg")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(await(file.upload(storage()))) << file.uploadFailure.value_or(QString()).toStdString();
    EXPECT_TRUE(file.uploaded);
    EXPECT_FALSE(file.isUploading);
    EXPECT_EQ(m_server->object("organisations", file.path.toStdString()), "%PDF-1.7 one");
    EXPECT_EQ(file.localFile, mirrored(file));
    EXPECT_TRUE(QFileInfo(mirrored(file)).isFile());
    EXPECT_FALSE(QFileInfo::exists(stagedPath));
    EXPECT_FALSE(QFileInfo::exists(m_world->m_temporaryRoot + QStringLiteral("/a1.tmp.jpg")));
    const auto row = stored(file.path);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status, UploadStatus::synced);
    EXPECT_EQ(row->remoteUrl, file.storedUrl);
    EXPECT_TRUE(row->updatedAt);

    // Uploaded: answered at once. A new handle on the synced object: answered from the row.
    const std::size_t sent = uploadsSeen();
    EXPECT_TRUE(await(file.upload(storage())));
    RemoteFile again = file;
    // With the flag off the handle has no shortcut of its own, so the synced row under the same
    // path must answer. The unchanged request count proves that nothing was sent.
    again.uploaded = false;
    EXPECT_TRUE(await(again.upload(storage())));
    EXPECT_EQ(uploadsSeen(), sent);
}

TEST_F(UploadQueueTest, UploadRefusalsNameTheirReason)
{
    RemoteFile missing;
    missing.name = QStringLiteral("gone.pdf");
    missing.path = QString::fromStdString(kOrg) + QStringLiteral("/coll/rec/gone.pdf");
    EXPECT_FALSE(await(missing.upload(storage())));
    EXPECT_EQ(missing.uploadFailure, QStringLiteral("the file was not on this device"));

    RemoteFile busy = staged(QStringLiteral("b1.pdf"), "%PDF busy");
    // The flag is set by hand to look like a running upload, and it alone turns this attempt away.
    busy.isUploading = true;
    EXPECT_FALSE(await(busy.upload(storage())));
    EXPECT_EQ(busy.uploadFailure, QStringLiteral("another upload of this file was still running"));

    // The staged file vanishes between the enqueue and the transfer.
    RemoteFile vanished = staged(QStringLiteral("c1.pdf"), "%PDF c");
    UploadQueue row = rowOf(vanished);
    row.localPath = m_world->m_temporaryRoot + QStringLiteral("/nowhere.pdf");
    // The queue answers an empty result and does not throw; the reason is kept under the row's id
    // and the row stays stored as failed. The staged c1.pdf still exists, but the row's localPath
    // is what counts.
    EXPECT_EQ(await(queue().enqueueAndUpload(row)), std::nullopt);
    EXPECT_EQ(queue().failureOf(row.id), QStringLiteral("Upload file not found: ") + row.localPath);
    EXPECT_EQ(stored(row.id)->status, UploadStatus::failed);
}

TEST_F(UploadQueueTest, AVideoSendsItsThumbnailFirstAndKeepsIt)
{
    RemoteFile clip = staged(QStringLiteral("v1.mp4"), QByteArray(4000, 'v'), QStringLiteral("video/mp4"));
    ASSERT_TRUE(await(clip.upload(storage()))) << clip.uploadFailure.value_or(QString()).toStdString();
    const std::string thumbObject = kOrg + "/coll/rec/v1_thumb.jpg";
    // The fake library's thumbnail is a copy of the video.
    EXPECT_EQ(m_server->object("organisations", thumbObject), std::string(4000, 'v'));
    const auto sent = m_server->requests("/storage/v1/object/organisations");
    ASSERT_GE(sent.size(), 2u);
    // The first recorded request is the thumbnail's, so it reached the server before the video.
    EXPECT_NE(sent.front().path.find("v1_thumb.jpg"), std::string::npos);
    EXPECT_TRUE(clip.hasThumbnail);
    EXPECT_TRUE(QFileInfo(mirrored(clip).replace(QStringLiteral("v1.mp4"), QStringLiteral("v1_thumb.jpg"))).isFile());
    EXPECT_FALSE(QFileInfo::exists(m_world->m_temporaryRoot + QStringLiteral("/thumb_v1.jpg")));
    // The compressed copy was no smaller, so the original went up and no ".tmp" stays.
    EXPECT_TRUE(QDir(m_world->m_temporaryRoot).entryList(QDir::Files).isEmpty());
    // rowOf() does not set hasThumbnail, so the true value here comes from what the queue already
    // stored for this id.
    const auto again = await(queue().enqueueAndUpload(rowOf(clip)));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->hasThumbnail);
}

TEST_F(UploadQueueTest, ThreeFailuresEndTheRetriesUntilAnExplicitEnqueue)
{
    RemoteFile file = staged(QStringLiteral("f1.pdf"), "%PDF fail");
    backend::Fault refuse;
    refuse.pathPrefix = "/storage/v1/object/organisations";
    refuse.method = "POST";
    refuse.status = 507;
    refuse.message = "The bucket   is\nfull";
    m_server->addFault(refuse);
    EXPECT_FALSE(await(file.upload(storage())));
    ASSERT_TRUE(file.uploadFailure);
    // These 31 characters are the fixed part with the status. The server's text follows, and its
    // line break must not get through.
    EXPECT_EQ(file.uploadFailure->left(31), QStringLiteral("storage refused the file (507):"));
    EXPECT_FALSE(file.uploadFailure->contains(u'\n'));
    EXPECT_EQ(stored(file.path)->retryCount, 1);
    // sync() answers whether there was a row to work on, not whether it went up: these two runs
    // fail again and take the count from 1 to 3. The next run skips the row and answers false.
    EXPECT_TRUE(await(queue().sync()));
    EXPECT_TRUE(await(queue().sync()));
    EXPECT_EQ(stored(file.path)->retryCount, 3);
    EXPECT_FALSE(await(queue().sync()));
    m_server->clearFaults();
    // Even with the server working again the row stays out of sync() runs; the explicit enqueue is
    // what lets it be tried anew.
    EXPECT_FALSE(await(queue().sync()));
    const auto uploaded = await(queue().enqueueAndUpload(rowOf(file)));
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->status, UploadStatus::synced);
    EXPECT_EQ(queue().failureOf(file.path), std::nullopt);
}

TEST_F(UploadQueueTest, ReasonsAreShortSingleLines)
{
    struct Case
    {
        std::exception_ptr error;
        QString reason;
    };
    // Folded into one line this has 100 + 1 + 40 = 141 characters, over the limit of 120. What is
    // left is 100 letters a, a blank, 18 letters b and the ellipsis, which counts too: 100 + 1 +
    // 18 + 1 = 120.
    const QString longText = QString(100, u'a') + QStringLiteral("\n\n  ") + QString(40, u'b');
    const std::vector<Case> cases = {
        {std::make_exception_ptr(supabase::BackendNetworkError("refused")), QStringLiteral("the server could not be reached")},
        {std::make_exception_ptr(TimeoutError("slow")), QStringLiteral("the server could not be reached")},
        {std::make_exception_ptr(supabase::StorageException("Payload too large", 413)),
         QStringLiteral("storage refused the file (413): Payload too large")},
        {std::make_exception_ptr(RecoverableError(longText.toStdString())),
         QString(100, u'a') + QLatin1Char(' ') + QString(18, u'b') + QChar(0x2026)},
    };
    for (const auto& c : cases) {
        const QString reason = FileRepository::describeUploadFailure(c.error);
        EXPECT_EQ(reason, c.reason);
        EXPECT_LE(reason.size(), 120);
    }
    // Exactly 120 characters still fit, so nothing is cut and no ellipsis is added.
    EXPECT_EQ(FileRepository::shortened(QString(120, u'x')), QString(120, u'x'));
}

TEST_F(UploadQueueTest, CancelBeforeAndDuringTheTransfer)
{
    FileRepository& uploads = queue();
    await(uploads.initialize());
    // Before: the row and its staged file go, and the upload finds nothing to send.
    RemoteFile early = staged(QStringLiteral("e1.pdf"), "%PDF early");
    // Written straight to the store, the row waits without a transfer being started, so it can be
    // cancelled before one.
    await(queue().local().createFileRecords({rowOf(early)}));
    EXPECT_TRUE(await(uploads.dequeue(early.path)));
    EXPECT_FALSE(QFileInfo::exists(*early.localFile));
    EXPECT_EQ(await(uploads.uploadSingleFile(rowOf(early))), std::nullopt);
    EXPECT_EQ(uploads.failureOf(early.path), QStringLiteral("its upload was cancelled"));
    EXPECT_FALSE(await(uploads.dequeue(early.path)));

    // During: what was sent is removed again and no reason is left.
    RemoteFile late = staged(QStringLiteral("l1.pdf"), "%PDF late");
    backend::Fault slow;
    slow.pathPrefix = "/storage/v1/object/organisations";
    slow.method = "POST";
    // The delay of 300 ms leaves time to cancel while the request is still open.
    slow.delayMs = 300;
    slow.remaining = 1;
    m_server->addFault(slow);
    // Not awaited here, so the test can go on while the transfer runs; its result is collected
    // after the cancel.
    auto running = uploads.enqueueAndUpload(rowOf(late));
    // Cancelled once the stand-in holds the request, so the transfer is under way.
    const auto sent = [&] {
        for (const auto& request : m_server->requests(slow.pathPrefix))
            if (request.method == "POST")
                return true;
        return false;
    };
    // Both sides are checked, a POST at the server and the row marked uploading. The row is tested
    // for presence before its status is read, as it may not be written yet.
    ASSERT_TRUE(spinUntil([&] { return sent() && stored(late.path) && stored(late.path)->status == UploadStatus::uploading; }));
    await(uploads.dequeue(late.path));
    EXPECT_EQ(await(running), std::nullopt);
    EXPECT_EQ(m_server->object("organisations", late.path.toStdString()), std::nullopt);
    EXPECT_EQ(uploads.failureOf(late.path), std::nullopt);
    EXPECT_FALSE(stored(late.path));
}

TEST_F(UploadQueueTest, CancellingUnderAPrefixDeletesOnlyInsideTheAllowedFolders)
{
    FileRepository& uploads = queue();
    await(uploads.initialize());
    // The closing slash limits the prefix to the folder recA; without it the text would also fit a
    // folder such as recAB.
    const QString prefix = QString::fromStdString(kOrg) + QStringLiteral("/coll/recA/");
    RemoteFile drop = staged(QStringLiteral("d1.pdf"), "1", QStringLiteral("application/pdf"), QStringLiteral("coll/recA"));
    RemoteFile keep = staged(QStringLiteral("k1.pdf"), "2", QStringLiteral("application/pdf"), QStringLiteral("coll/recA"));
    RemoteFile other = staged(QStringLiteral("o1.pdf"), "3", QStringLiteral("application/pdf"), QStringLiteral("coll/recB"));
    // A row whose file is the user's own, outside both allowed folders.
    RemoteFile own = staged(QStringLiteral("u1.pdf"), "4", QStringLiteral("application/pdf"), QStringLiteral("coll/recA"));
    const QString outside = m_world->writeScratch(QStringLiteral("u1.pdf"), "mine");
    UploadQueue ownRow = rowOf(own);
    ownRow.localPath = outside;
    await(queue().local().createFileRecords({rowOf(drop), rowOf(keep), rowOf(other), ownRow}));
    // The first file is cancelled with its row, the second is spared by name and the third lies
    // under recB. The fourth row goes too, but its file stays because it is outside the allowed
    // folders.
    await(uploads.cancelUploadsUnder(prefix, {keep.path}));
    EXPECT_FALSE(stored(drop.path));
    EXPECT_FALSE(QFileInfo::exists(*drop.localFile));
    EXPECT_TRUE(stored(keep.path));
    EXPECT_TRUE(stored(other.path));
    EXPECT_FALSE(stored(own.path));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(*other.localFile));
}

TEST_F(UploadQueueTest, RowsLeftMidUploadArePendingAgainAtStart)
{
    RemoteFile file = staged(QStringLiteral("i1.pdf"), "%PDF interrupted");
    await(queue().local().initialize());
    UploadQueue row = rowOf(file);
    // No transfer is running; the row is written as if the program had ended in the middle of one.
    // The sync must pick it up although it is not marked pending.
    row.status = UploadStatus::uploading;
    await(queue().local().createFileRecords({row}));
    LogCapture log;
    EXPECT_TRUE(await(queue().sync()));
    EXPECT_EQ(stored(file.path)->status, UploadStatus::synced);
    EXPECT_FALSE(await(queue().sync()));
    // Two syncs ran, yet the line appears once, so the second one had no row to process.
    EXPECT_EQ(log.countIn(QStringLiteral("services.files"), QStringLiteral("Processing 1 uploads")), 1);
}

TEST_F(UploadQueueTest, AReconnectDrainsTheQueue)
{
    // The test keeps a share of the source, so that it can announce a change to network later.
    auto source = std::make_shared<network::FakeConnectivitySource>();
    network::NetworkUtils network(source);
    await(network.initialize());
    files::FilePicker picker(m_world->m_dialogs, m_world->paths(), m_world->m_media.calls());
    files::FileService service({FileRepository::driver(m_uploads->access()), &network, {}, &picker, {}, {}});
    await(service.initialize());

    RemoteFile file = staged(QStringLiteral("r1.pdf"), "%PDF reconnect");
    m_server->setOffline(true);
    EXPECT_FALSE(await(file.upload(storage())));
    EXPECT_EQ(file.uploadFailure, QStringLiteral("the server could not be reached"));
    m_server->setOffline(false);
    // The test does not call sync() itself: the change to wifi goes from the source through
    // network to the service, which holds the queue's driver. That drain hands no future to the
    // test, so the row is polled until it is synced.
    source->emitChange({network::ConnectionKind::wifi});
    ASSERT_TRUE(spinUntil([&] { return stored(file.path)->status == UploadStatus::synced; }));
    EXPECT_EQ(m_server->object("organisations", file.path.toStdString()), "%PDF reconnect");
    service.reset();
}

TEST(UploadQueueWiringTest, AQueueOrAStoreWithoutARequiredPortIsNotBuilt)
{
    files::FilePaths roots;
    files::FileProcessor processor(roots, {});
    // This source and the one for the database throw when called, so the last check also shows
    // that building a queue touches neither.
    files::RemoteFileRepository remote([]() -> supabase::SupabaseService& { throw StateError("not reached"); });
    const LocalFileRepository::DatabaseSource rows = []() -> database::DatabaseService& {
        throw StateError("not reached");
    };
    const std::function<void(const FileRepository*)> retire = [](const FileRepository*) {};
    // Each message names all the unset ports at once, in a fixed order: a null processor and an
    // empty retire give "processor, retire".
    const std::vector<RefusedBuild> cases = {
        {"FileRepository: required ports unset: paths, remote, processor, database, retire",
         [] { FileRepository queue(FileRepository::Dependencies{}); }},
        {"FileRepository: required ports unset: processor, retire",
         [&] { FileRepository queue({&roots, &remote, nullptr, rows, {}}); }},
        {"FileRepository: required ports unset: database", [&] { FileRepository queue({&roots, &remote, &processor, {}, retire}); }},
        {"LocalFileRepository: required ports unset: database",
         [] { LocalFileRepository store(LocalFileRepository::DatabaseSource{}); }},
        {"RemoteFileRepository: required ports unset: backend",
         [] { files::RemoteFileRepository storage(files::RemoteFileRepository::Backend{}); }},
    };
    expectRefused(cases);
    EXPECT_NO_THROW(FileRepository queue({&roots, &remote, &processor, rows, retire}));
}

} // namespace
} // namespace pellum::test
