#include "services/files/data/repository/RemoteFileRepository.h"
#include "services/files/models/AppFile.h"
#include "services/files/models/RemoteFile.h"
#include "services/files/paths/FilePaths.h"
#include "services/supabase/SecretStore.h"
#include "services/supabase/SupabaseService.h"
#include "tests/services/files/FilesFixture.h"
#include "tests/services/supabase/BackendFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>

namespace pellum::test {
namespace {

using files::FileType;
using files::RemoteFile;

// Malformed text does not fail here: Qt answers a null document, whose object is empty. A typo in
// a literal therefore shows up as missing keys in the test using it.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

TEST(RemoteFileJsonTest, StoredFormHasOnlyTheKeysThatAreSet)
{
    RemoteFile f;
    f.name = QStringLiteral("a.pdf");
    f.path = QStringLiteral("o/c/r/u.pdf");
    f.fileType = FileType::document;
    // QJsonObject lists its keys sorted, so the expected list is alphabetical. The bucket appears
    // although it was not set here, because the model starts with a default one; unset members
    // leave no key.
    EXPECT_EQ(f.toJson().keys(), (QStringList{"bucket", "fileType", "name", "path"}));
    EXPECT_EQ(f.toJson().value(QStringLiteral("fileType")).toString(), QStringLiteral("document"));
    f.duration = 1'500'999 / 1000; // microseconds in, whole milliseconds stored
    f.hasThumbnail = true;
    f.downloaded = true;
    EXPECT_EQ(f.toJson().value(QStringLiteral("duration")).toInteger(), 1500);
    EXPECT_TRUE(f.toJson().value(QStringLiteral("hasThumbnail")).toBool());
    EXPECT_FALSE(f.toJson().contains(QStringLiteral("downloaded")));
    // The downloaded flag appears in the local form alone. A false uploaded is left out even
    // there, so a missing key has to be read as false.
    EXPECT_TRUE(f.toLocalJson().value(QStringLiteral("downloaded")).toBool());
    EXPECT_FALSE(f.toLocalJson().contains(QStringLiteral("uploaded")));
}

TEST(RemoteFileJsonTest, ReadingDefaultsAndRefusals)
{
    const RemoteFile bare = RemoteFile::fromJson(json(R"({"name":"n","path":"p/q"})"));
    EXPECT_EQ(bare.bucket, QStringLiteral("organisations"));
    EXPECT_EQ(bare.fileType, FileType::other);
    EXPECT_FALSE(bare.uploaded);
    // Type names are matched with their case, so Image is not image. An unknown name falls back to
    // other instead of throwing.
    EXPECT_EQ(RemoteFile::fromJson(json(R"({"name":"n","path":"p","fileType":"Image"})")).fileType, FileType::other);
    EXPECT_EQ(RemoteFile::fromJson(json(R"({"name":"n","path":"p","fileType":"video","duration":20})")).duration, 20);
    // An entry read from the remote form counts as uploaded whatever its own key says: false in
    // the text becomes true.
    EXPECT_TRUE(RemoteFile::fromRemoteJson(json(R"({"name":"n","path":"p","uploaded":false})")).uploaded);
    // Each text breaks one thing, a missing name or a value of the wrong JSON type. Values are not
    // converted, so even "9" is refused as a size.
    for (const char* bad : {R"({"path":"p"})", R"({"name":1,"path":"p"})", R"({"name":"n","path":"p","size":"9"})",
                            R"({"name":"n","path":"p","bucket":3})", R"({"name":"n","path":"p","hasThumbnail":"yes"})"})
        EXPECT_THROW(RemoteFile::fromJson(json(bad)), FormatError) << bad;
}

TEST(RemoteFileJsonTest, EqualityIgnoresTheLocalState)
{
    RemoteFile a = RemoteFile::fromJson(json(R"({"name":"n","path":"p/q.png","fileType":"image","size":4})"));
    RemoteFile b = a;
    // These four describe the state on this device and not the stored object, so changing them
    // must leave equality and hash as they were.
    b.downloaded = true;
    b.uploaded = true;
    b.hasThumbnail = true;
    b.localFile = QStringLiteral("/x");
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.size = 5;
    EXPECT_NE(a, b);
    b = a;
    b.storedUrl = QStringLiteral("https://elsewhere/p/q.png");
    EXPECT_NE(a, b);
    // What an upload records is the object's own public address: the same file as one read
    // back without it.
    b.storedUrl = QStringLiteral("http://backend/storage/v1/object/public/organisations/p/q.png");
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // The address names users while the file's bucket is still organisations, so it is not the
    // object's own address and counts as a difference.
    b.storedUrl = QStringLiteral("http://backend/storage/v1/object/public/users/p/q.png");
    EXPECT_NE(a, b);
}

TEST(RemoteFileJsonTest, SafeExtension)
{
    // The text after the last dot is kept, in lower case, if it is one to eight plain letters or
    // digits: archive.tar.gz gives .gz, eight letters pass and nine do not. A name that merely
    // starts or ends with a dot, or has a hyphen, slash or non-ASCII letter after it, gives an
    // empty extension.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"Report.PDF", ".pdf"},   {"archive.tar.gz", ".gz"}, {".bashrc", ""},     {"notes.", ""},
        {"noext", ""},            {"a.abcdefgh", ".abcdefgh"}, {"a.abcdefghi", ""}, {"a.p-f", ""},
        {"a.pdf/../x", ""},       {"a.é", ""},               {"x.Mp4", ".mp4"},  {"", ""}};
    for (const auto& [name, ext] : cases)
        EXPECT_EQ(RemoteFile::safeExtension(QString::fromUtf8(name)), QString::fromLatin1(ext)) << name;
}

TEST(RemoteFileJsonTest, UrlEncodesEachSegmentAndRefusesUnsafeLocations)
{
    const QString endpoint = QStringLiteral("http://backend/storage/v1");
    RemoteFile f;
    EXPECT_EQ(f.url(endpoint), QString());
    f.path = QStringLiteral("org/a b/ü?.png");
    // Each segment is encoded by itself, so the slashes between them survive. The blank becomes
    // %20, ü its two UTF-8 bytes %C3%BC, and the question mark, which would otherwise start a
    // query, %3F.
    EXPECT_EQ(f.url(endpoint), QStringLiteral("http://backend/storage/v1/object/public/organisations/org/a%20b/%C3%BC%3F.png"));
    f.storedUrl = QStringLiteral("http://stored");
    EXPECT_EQ(f.url(endpoint), QStringLiteral("http://stored"));
    f.storedUrl.clear();
    // Both methods refuse the same paths: dot segments, backslashes, a leading slash and an empty
    // segment. url() answers an empty string, while checkLocation() throws.
    for (const char* bad : {"../x", "a/./b", "a\\b", "/etc/passwd", "a//b", "a/..", "."}) {
        f.path = QString::fromLatin1(bad);
        EXPECT_EQ(f.url(endpoint), QString()) << bad;
        EXPECT_THROW(RemoteFile::checkLocation(f.bucket, f.path), ArgumentError) << bad;
    }
    EXPECT_THROW(RemoteFile::checkLocation(QStringLiteral("../organisations"), QStringLiteral("a/b")), ArgumentError);
    EXPECT_THROW(RemoteFile::checkLocation(QStringLiteral("secrets"), QStringLiteral("a/b")), ArgumentError);
}

class RemoteFileLocalTest : public FilesTest
{
};

TEST_F(RemoteFileLocalTest, LocalPathStaysInsideItsBucketFolder)
{
    RemoteFile f;
    f.bucket = QStringLiteral("users");
    f.path = QStringLiteral("u/p.png");
    EXPECT_EQ(f.localPath(storage()), m_permanentRoot + QStringLiteral("/storage/users/u/p.png"));
    // A link planted inside the mirror must not lead out of it.
    QDir().mkpath(m_permanentRoot + QStringLiteral("/storage/users"));
    // QFile::link takes the target first, so users/evil leads to the scratch folder. It does not
    // create parent folders, hence the mkpath before it.
    ASSERT_TRUE(QFile::link(m_scratch, m_permanentRoot + QStringLiteral("/storage/users/evil")));
    f.path = QStringLiteral("evil/p.png");
    // The text evil/p.png has no dot segment and would pass a check of the words alone; refusing
    // it depends on resolving the link on disk.
    EXPECT_THROW(f.localPath(storage()), ArgumentError);
    for (const char* bad : {"../x", "a/./b", "a\\b", "/abs/olute"}) {
        f.path = QString::fromLatin1(bad);
        EXPECT_THROW(f.localPath(storage()), ArgumentError) << bad;
    }
}

TEST_F(RemoteFileLocalTest, Construction)
{
    auto image = std::dynamic_pointer_cast<files::ImageFile>(
        await(files::AppFile::fromFile(m_media.calls(), writeScratch(QStringLiteral("Photo.PNG"), png(12, 9)))));
    const RemoteFile r = RemoteFile::fromAppFile(*image, {QStringLiteral("org"), QStringLiteral("col"), QStringLiteral("rec")});
    EXPECT_TRUE(r.path.startsWith(QStringLiteral("org/col/rec/")));
    EXPECT_TRUE(r.path.endsWith(QStringLiteral(".png")));
    // The source's name Photo is not used: between the 12 characters of the folders and the 4 of
    // .png stand 36 others, 52 in all.
    EXPECT_EQ(r.path.size(), QStringLiteral("org/col/rec/").size() + 36 + 4);
    EXPECT_EQ(r.fileType, FileType::image);
    EXPECT_EQ(r.mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(r.width, 12);
    EXPECT_EQ(r.localFile, image->path());

    const QString csvPath = writeScratch(QStringLiteral("Orders_20250101_101010.csv"), "\xEF\xBB\xBFId\r\n1\r\n");
    auto csv = await(files::AppFile::fromFile(m_media.calls(), csvPath));
    EXPECT_EQ(csv->mimeType(), QStringLiteral("application/octet-stream")); // detection knows no CSV
    const RemoteFile exported = RemoteFile::collectionExport(*csv, files::SheetFormat::csv, QStringLiteral("col"), QStringLiteral("org"));
    EXPECT_EQ(exported.mimeType, QStringLiteral("text/csv"));
    EXPECT_TRUE(exported.path.startsWith(QStringLiteral("org/col/exports/")));
    EXPECT_TRUE(exported.path.endsWith(QStringLiteral(".csv")));
    EXPECT_EQ(exported.fileType, FileType::document);
    // The same CSV file passed as xlsx gets the spreadsheet type, so the format argument decides
    // and not the content.
    EXPECT_EQ(RemoteFile::collectionExport(*csv, files::SheetFormat::xlsx, QStringLiteral("c"), QStringLiteral("o")).mimeType,
              QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));

    const RemoteFile pic = RemoteFile::userProfilePic(*image, QStringLiteral("user-1"));
    EXPECT_EQ(pic.bucket, QStringLiteral("users"));
    EXPECT_EQ(pic.path, QStringLiteral("user-1/") + pic.name);
    EXPECT_TRUE(pic.name.endsWith(QStringLiteral(".png")));
    EXPECT_EQ(RemoteFile::organisationLogo(*image, QStringLiteral("org")).bucket, QStringLiteral("organisations"));
}

TEST_F(RemoteFileLocalTest, Thumbnails)
{
    RemoteFile f;
    f.path = QStringLiteral("o/c/r/clip.mp4");
    EXPECT_EQ(f.thumbnail(storage()), std::nullopt);
    f.hasThumbnail = true;
    // The flag alone is enough, with nothing on disk. The name is derived from the object's,
    // clip.mp4 giving clip_thumb.jpg, and downloaded stays false.
    auto flagged = f.thumbnail(storage());
    ASSERT_TRUE(flagged);
    EXPECT_EQ(flagged->path, QStringLiteral("o/c/r/clip_thumb.jpg"));
    EXPECT_EQ(flagged->name, QStringLiteral("clip_thumb.jpg"));
    EXPECT_EQ(flagged->mimeType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(flagged->fileType, FileType::image);
    EXPECT_FALSE(flagged->downloaded);

    f.hasThumbnail = false;
    const QString legacy = m_permanentRoot + QStringLiteral("/storage/organisations/o/c/r/thumb_clip.jpg");
    QDir().mkpath(QFileInfo(legacy).absolutePath());
    // Opening for writing creates an empty file, which the temporary QFile closes at the end of
    // the statement. Its existence is enough: with the flag off, the thumbnail is found on disk
    // under this second name form.
    QFile(legacy).open(QIODevice::WriteOnly);
    auto found = f.thumbnail(storage());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, QStringLiteral("o/c/r/thumb_clip.jpg"));
    EXPECT_TRUE(found->downloaded);
}

TEST_F(RemoteFileLocalTest, StagingMovesTemporaryCopiesAndCopiesTheUsersFiles)
{
    const QString own = writeScratch(QStringLiteral("mine.txt"), "mine");
    RemoteFile f;
    f.path = QStringLiteral("o/c/r/a.txt");
    f.localFile = own;
    // The scratch file lies outside the temporary root, so it counts as the user's own: staging
    // copies it, points localFile at the copy and leaves the source in place.
    await(f.stageLocal(storage(), f.localPath(storage())));
    EXPECT_EQ(f.localFile, f.localPath(storage()));
    EXPECT_TRUE(QFileInfo::exists(own));
    EXPECT_TRUE(QFileInfo::exists(f.localPath(storage())));

    const QString temporary = paths().temp().file(QStringLiteral("uuid-pick.txt"));
    QFile t(temporary);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.close();
    RemoteFile g;
    g.path = QStringLiteral("o/c/r/b.txt");
    g.localFile = temporary;
    await(g.stageLocal(storage(), g.localPath(storage())));
    // A file under the temporary root is a throwaway copy and is moved, so the source is gone
    // afterwards.
    EXPECT_FALSE(QFileInfo::exists(temporary));
    EXPECT_TRUE(QFileInfo::exists(g.localPath(storage())));

    // Without a localFile there is nothing to stage: the call ends without an error and creates
    // nothing at the target.
    RemoteFile none;
    none.path = QStringLiteral("o/x");
    EXPECT_NO_THROW(await(none.stageLocal(storage(), none.localPath(storage()))));
    EXPECT_FALSE(QFileInfo::exists(none.localPath(storage())));
}

//! The stand-in backend with one signed-in user and the repository pointed at it.
class RemoteFileBackendTest : public BackendFixture
{
protected:
    struct SilentCore : supabase::NativeCoreAuthSink
    {
        void initSupabase(const std::string&, const std::string&) override {}
        void refreshSupabaseToken(const std::optional<std::string>&) override {}
    };

    // The base set-up comes first because m_server is used right after it, and the sign-in follows
    // initialize(). The repository gets a function and not a reference, so it looks up m_backend
    // at each use.
    void SetUp() override
    {
        BackendFixture::SetUp();
        m_world = std::make_unique<FilesWorld>();
        m_backend = std::make_unique<supabase::SupabaseService>(supabase::SupabaseService::Dependencies{
            m_server->url(), "", std::make_shared<supabase::InMemorySecretStore>(), std::make_shared<SilentCore>()});
        await(m_backend->initialize());
        m_userId = QString::fromStdString(signIn(m_backend->client(), "ann@example.com").user.id);
        m_remote = std::make_unique<files::RemoteFileRepository>(
            [this]() -> supabase::SupabaseService& { return *m_backend; });
    }
    // What uses something goes before the thing used: the repository's function dereferences
    // m_backend, so m_remote is dropped while the service still exists. The base fixture goes
    // last.
    void TearDown() override
    {
        settle();
        m_remote.reset();
        m_world.reset();
        m_backend.reset();
        BackendFixture::TearDown();
    }

    // localFile and downloaded stay unset, so each call gives a fresh handle on the user's object,
    // with no memory of an earlier download.
    RemoteFile userFile(const QString& name)
    {
        RemoteFile f;
        f.bucket = QStringLiteral("users");
        f.name = name;
        f.path = m_userId + QLatin1Char('/') + name;
        return f;
    }

    //! The world's roots and the repository over the stand-in backend.
    files::FileStorage storage() { return {&m_world->paths(), m_remote.get(), {}, m_world->m_media.calls()}; }

    std::unique_ptr<FilesWorld> m_world;
    std::unique_ptr<supabase::SupabaseService> m_backend;
    std::unique_ptr<files::RemoteFileRepository> m_remote;
    QString m_userId;
};

TEST_F(RemoteFileBackendTest, DownloadStreamsTheObjectToItsLocalPath)
{
    // Large enough to arrive in many pieces: 200,000 bytes at 16,384 each make 12 full pieces and
    // a last one of 3,392, which must be joined in order.
    const std::string content(200'000, 'q');
    RemoteFile f = userFile(QStringLiteral("big.bin"));
    m_server->putObject("users", f.path.toStdString(), content);
    backend::Fault slow;
    slow.pathPrefix = "/storage/v1/object/users/";
    slow.pieceBytes = 16'384;
    slow.pieceDelayMs = 1;
    slow.remaining = 1;
    m_server->addFault(slow);

    EXPECT_TRUE(await(f.download(storage()), std::chrono::seconds(20)));
    EXPECT_TRUE(f.downloaded);
    EXPECT_EQ(f.localFile, f.localPath(storage()));
    QFile local(f.localPath(storage()));
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_EQ(local.readAll().toStdString(), content);
    EXPECT_FALSE(QFileInfo::exists(f.localPath(storage()) + QStringLiteral(".part")));

    const auto requests = m_server->requests("/storage/v1/object/users/");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + m_backend->session()->accessToken);

    // Found on disk: no second request.
    RemoteFile again = userFile(QStringLiteral("big.bin"));
    EXPECT_TRUE(await(again.download(storage())));
    EXPECT_TRUE(again.downloaded);
    EXPECT_EQ(m_server->requests("/storage/v1/object/users/").size(), 1u);
}

TEST_F(RemoteFileBackendTest, ADownloadCutMidBodyLeavesNothingAtTheLocalPath)
{
    RemoteFile f = userFile(QStringLiteral("cut.bin"));
    m_server->putObject("users", f.path.toStdString(), std::string(100'000, 'c'));
    backend::Fault cut;
    cut.pathPrefix = "/storage/v1/object/users/";
    // The transfer breaks after three of the ten 10,000-byte pieces, so part of the body has
    // already been sent when it fails.
    cut.cutAfterBytes = 30'000;
    cut.pieceBytes = 10'000;
    cut.remaining = 1;
    m_server->addFault(cut);

    // The failure comes back as false and not as an exception, and the handle gets no localFile,
    // so the same one can be used for the next try.
    EXPECT_FALSE(await(f.download(storage()), std::chrono::seconds(20)));
    EXPECT_FALSE(f.downloaded);
    EXPECT_EQ(f.localFile, std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(f.localPath(storage())));
    EXPECT_FALSE(QFileInfo::exists(f.localPath(storage()) + QStringLiteral(".part")));

    // The next try, whole, succeeds.
    EXPECT_TRUE(await(f.download(storage()), std::chrono::seconds(20)));
    EXPECT_EQ(QFileInfo(f.localPath(storage())).size(), 100'000);
}

TEST_F(RemoteFileBackendTest, RefusedDownloadsNameTheStatusAndWriteNothing)
{
    RemoteFile missing = userFile(QStringLiteral("missing.bin"));
    try {
        // Called on the repository itself, because RemoteFile::download() turns a failure into
        // false and its text would be lost. No object was stored, hence the 404.
        await(m_remote->downloadFile(missing.bucket, missing.localPath(storage()), missing.path));
        ADD_FAILURE() << "no failure";
    } catch (const BackendError& e) {
        EXPECT_STREQ(e.what(), "Failed to download file: status 404");
    }
    EXPECT_FALSE(QFileInfo::exists(missing.localPath(storage())));
    EXPECT_FALSE(QFileInfo::exists(missing.localPath(storage()) + QStringLiteral(".part")));

    RemoteFile f = userFile(QStringLiteral("busy.bin"));
    // The object exists this time, so the refusal comes from the 503 and not from a missing file.
    m_server->putObject("users", f.path.toStdString(), "x");
    backend::Fault unavailable;
    unavailable.pathPrefix = "/storage/v1/object/users/";
    unavailable.status = 503;
    unavailable.message = "Try later";
    unavailable.remaining = 1;
    m_server->addFault(unavailable);
    EXPECT_FALSE(await(f.download(storage())));
    EXPECT_FALSE(QFileInfo::exists(f.localPath(storage())));
}

TEST_F(RemoteFileBackendTest, HostileLocationsNeverReachTheBackend)
{
    for (const char* bad : {"../x", "a/./b", "a\\b", "/abs/olute"}) {
        RemoteFile f;
        f.bucket = QStringLiteral("users");
        f.name = QStringLiteral("n");
        f.path = QString::fromLatin1(bad);
        EXPECT_FALSE(await(f.download(storage()))) << bad;
        EXPECT_FALSE(await(f.deleteRemote(storage()))) << bad;
    }
    RemoteFile otherBucket = userFile(QStringLiteral("x.png"));
    otherBucket.bucket = QStringLiteral("private");
    EXPECT_FALSE(await(otherBucket.download(storage())));
    // The prefix takes in every bucket and both kinds of call, so an empty list proves that
    // nothing was sent to storage.
    EXPECT_TRUE(m_server->requests("/storage/").empty());
    EXPECT_FALSE(QFileInfo::exists(m_world->m_permanentRoot + QStringLiteral("/x")));
}

TEST_F(RemoteFileBackendTest, DeleteRemoteRemovesTheObjectAndItsThumbnail)
{
    RemoteFile f = userFile(QStringLiteral("clip.mp4"));
    f.hasThumbnail = true;
    m_server->putObject("users", f.path.toStdString(), "video");
    m_server->putObject("users", (m_userId + QStringLiteral("/clip_thumb.jpg")).toStdString(), "thumb");
    QDir().mkpath(QFileInfo(f.localPath(storage())).absolutePath());
    QFile(f.localPath(storage())).open(QIODevice::WriteOnly);

    EXPECT_TRUE(await(f.deleteRemote(storage())));
    EXPECT_EQ(m_server->object("users", f.path.toStdString()), std::nullopt);
    EXPECT_EQ(m_server->object("users", (m_userId + QStringLiteral("/clip_thumb.jpg")).toStdString()), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(f.localPath(storage())));
    // One request removes both objects. The prefix has no closing slash, so a call addressed to
    // the bucket itself is counted too.
    EXPECT_EQ(m_server->requests("/storage/v1/object/users").size(), 1u);
}

TEST_F(RemoteFileBackendTest, UploadStoresTheObjectAndAnswersItsPublicAddress)
{
    const QString local = m_world->writeScratch(QStringLiteral("p.png"), FilesWorld::png(4, 4));
    const QString objectPath = m_userId + QStringLiteral("/p.png");
    std::vector<std::pair<qint64, qint64>> progress;
    const QString url = await(m_remote->uploadFile(
        QStringLiteral("users"), local, objectPath, std::nullopt, [&](qint64 a, qint64 b) { progress.emplace_back(a, b); }));
    EXPECT_EQ(url, QString::fromStdString(m_server->url()) + QStringLiteral("/storage/v1/object/public/users/") + objectPath);
    const qint64 size = QFileInfo(local).size();
    // Progress is reported just twice for this small file, at zero and at the full size.
    EXPECT_EQ(progress, (std::vector<std::pair<qint64, qint64>>{{0, size}, {size, size}}));
    const auto upload = m_server->requests("/storage/v1/object/users/");
    ASSERT_EQ(upload.size(), 1u);
    EXPECT_EQ(upload[0].header("Content-Type"), "image/png");
    // With x-upsert the storage replaces an object already at this path, so sending the file again
    // is not refused as a duplicate.
    EXPECT_EQ(upload[0].header("x-upsert"), "true");
    EXPECT_EQ(upload[0].header("cache-control"), "max-age=3600");
    ASSERT_TRUE(m_server->object("users", objectPath.toStdString()));
}

} // namespace
} // namespace pellum::test
