// Chat attachments: reading message contents, the cache layout, and downloads from the
// homeserver stand-in (shared, pooled, refused, broken off, encrypted).
#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "services/files/models/AppFile.h"
#include "services/files/models/MatrixFile.h"
#include "services/files/service/ChatMediaDownloads.h"
#include "services/supabase/HttpClient.h"
#include "tests/services/files/FilesFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/testing/homeserver/SignedInHomeserver.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace pellum::test {
namespace {

using files::ChatMediaDownloads;
using files::MatrixFile;
using Json = nlohmann::json;

// Malformed text or a non-object gives an empty object, so a typo in a test's literal shows up as
// missing fields and not as a parse error.
QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// A file that can't be opened reads as empty, just like an empty file, so a comparison proves that
// the file exists only when the expected bytes are not empty.
QByteArray readAll(const QString& path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// `filename` wins over `body` for the name, and the extension is lower-cased. A name that is
// empty, holds a line break or is too long is replaced by the media id plus the extension, as in
// "id3.ogg".
TEST(MatrixFileTest, ContentsGiveNameTypeSizeAndCachePlace)
{
    struct Case
    {
        const char* content;
        const char* mimetype;
        const char* extension;
        const char* attachmentName;
    };
    // 124 letters and the four characters of ".pdf" make 128, the longest name that is kept.
    const QString longName = QString(124, QLatin1Char('n')) + QStringLiteral(".pdf");
    const std::vector<Case> cases = {
        // No MIME type: the kind's fallback, and the extension from the name.
        {R"({"msgtype":"m.file","filename":"Report.PDF","body":"x","url":"mxc://a.org/id1"})", "application/octet-stream",
         ".pdf", "Report.PDF"},
        {R"({"msgtype":"m.image","body":"cat","url":"mxc://a.org/id2","info":{"mimetype":"image/png","size":5}})",
         "image/png", ".png", "cat"},
        {R"({"msgtype":"m.audio","body":"","url":"mxc://a.org/id3"})", "audio/ogg", ".ogg", "id3.ogg"},
        {R"({"msgtype":"m.video","body":"clip","url":"mxc://a.org/id4"})", "video/mp4", ".mp4", "clip"},
        // Nine letters after the dot, or a character outside [a-z0-9]: no extension.
        {R"({"msgtype":"m.file","body":"notes.markdown1","url":"mxc://a.org/id5"})", "application/octet-stream", "",
         "notes.markdown1"},
        {R"({"msgtype":"m.file","body":"notes.t_t","url":"mxc://a.org/id6"})", "application/octet-stream", "",
         "notes.t_t"},
        {R"({"msgtype":"m.file","body":"line\nbreak.txt","url":"mxc://a.org/id7"})", "application/octet-stream",
         ".txt", "id7.txt"},
    };
    for (const auto& c : cases) {
        const MatrixFile file = MatrixFile::fromEvent(object(c.content));
        EXPECT_EQ(file.mimetype(), QString::fromUtf8(c.mimetype)) << c.content;
        EXPECT_EQ(file.extension(), QString::fromUtf8(c.extension)) << c.content;
        EXPECT_EQ(file.attachmentName(), QString::fromUtf8(c.attachmentName)) << c.content;
    }
    QJsonObject named = object(R"({"msgtype":"m.file","url":"mxc://a.org/id8"})");
    // One more letter gives 129, so the name is refused, yet its extension is still used: the
    // result is "id8.pdf".
    named.insert(QStringLiteral("body"), QString(QLatin1Char('n')) + longName);
    EXPECT_EQ(MatrixFile::fromEvent(named).attachmentName(), QStringLiteral("id8.pdf")); // 129 characters
    named.insert(QStringLiteral("body"), longName);
    EXPECT_EQ(MatrixFile::fromEvent(named).attachmentName(), longName); // 128 characters

    const MatrixFile encrypted = MatrixFile::fromEvent(object(
        R"({"msgtype":"m.image","body":"p","url":"mxc://a.org/plain","file":{"url":"mxc://a.org/blob","v":"v2"},
            "info":{"thumbnail_file":{"url":"mxc://a.org/thumb"},"thumbnail_info":{"mimetype":"image/png","size":9}}})"));
    // With both addresses present, the one inside `file` must win, because that is the blob the
    // encryption details belong to.
    EXPECT_EQ(encrypted.url(), QStringLiteral("mxc://a.org/blob"));
    ASSERT_TRUE(encrypted.encryptionInfo());
    ASSERT_TRUE(encrypted.thumbnail());
    EXPECT_EQ(encrypted.thumbnail()->url(), QStringLiteral("mxc://a.org/thumb"));
    EXPECT_EQ(encrypted.thumbnail()->mimetype(), QStringLiteral("image/png"));
    EXPECT_EQ(encrypted.thumbnail()->size(), 9);
    // The thumbnail counts as encrypted because its address came from `thumbnail_file`, even
    // though that object holds nothing but a URL.
    EXPECT_TRUE(encrypted.thumbnail()->encryptionInfo());
}

// A value of the wrong type is reported as FormatError instead of being read as absent. Sizes and
// durations must be whole numbers, so 1.5 and 0.5 are refused as well.
TEST(MatrixFileTest, ValuesOfTheWrongTypeAreTypeErrors)
{
    for (const char* content : {
             R"({"msgtype":"m.file","info":"x"})",
             R"({"msgtype":"m.file","file":[1]})",
             R"({"msgtype":"m.file","url":5})",
             R"({"msgtype":"m.file","filename":true})",
             R"({"msgtype":"m.file","body":{}})",
             R"({"msgtype":"m.file","info":{"mimetype":3}})",
             R"({"msgtype":"m.file","info":{"size":1.5}})",
             R"({"msgtype":"m.file","info":{"w":"10"}})",
             R"({"msgtype":"m.file","info":{"h":"10"}})",
             R"({"msgtype":"m.audio","info":{"duration":"1s"}})",
             R"({"msgtype":"m.audio","org.matrix.msc1767.audio":{"duration":0.5}})",
             R"({"msgtype":"m.audio","org.matrix.msc1767.audio":{"waveform":["a"]}})",
             R"({"msgtype":"m.audio","org.matrix.msc1767.audio":7})",
         })
        EXPECT_THROW(MatrixFile::fromEvent(object(content)), FormatError) << content;
    // Waveform entries may be fractions, unlike durations. This content has neither body nor url,
    // so leaving those out is not an error.
    EXPECT_NO_THROW(MatrixFile::fromEvent(
        object(R"({"msgtype":"m.audio","info":{"duration":1200},"org.matrix.msc1767.audio":{"waveform":[1,2.5]}})")));
}

//! The homeserver stand-in with one signed-in user, the native core for attachment
//! encryption, and the chat media downloads wired to both.
class ChatMediaTest : public FilesTest
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<SignedInHomeserver>(m_dir.filePath(QStringLiteral("homeserver")).toStdString());
        m_login = m_server->token();
        m_token = QString::fromStdString(m_login);
        files::ChatMediaAccess access;
        const QUrl base(QString::fromStdString(m_server->url()));
        access.homeserver = [base] { return base; };
        // Read anew through `this` on each call, so a test can take the token away after SetUp by
        // resetting m_token.
        access.bearerToken = [this] { return m_token; };
        // Capturing the shared pointer keeps the client alive as long as any copy of this access,
        // although callers receive a bare pointer.
        access.http = [http = m_http] { return http.get(); };
        // Goes through core(), so the native core is started by the first encryption or decryption
        // and not by SetUp.
        access.decryptFile = [this](QString encrypted, QString output, QString json) {
            return core().decryptFile(encrypted.toStdString(), output.toStdString(), json.toStdString());
        };
        m_downloads = std::make_unique<ChatMediaDownloads>(access, storage());
    }
    void TearDown() override
    {
        settle();
        // The downloads go before the server they talk to. Their callbacks capture `this`, so they
        // also have to be gone before the fixture's members are.
        m_downloads.reset();
        m_server.reset();
    }

    QString upload(const std::string& bytes, const std::string& type = "application/octet-stream")
    {
        return QString::fromStdString(m_server->upload(bytes, type));
    }
    void script(Json reply) { m_server->script(reply); }
    void clearScripts() { m_server->clearScripts(); }
    // Reading the list does not empty it. Tests compare running totals, so a later count includes
    // the earlier requests.
    std::vector<Json> downloads() { return m_server->downloads(); }
    //! Every file below both roots, as paths relative to the test folder.
    QStringList leftovers() const
    {
        QStringList found;
        for (const QString& root : {m_temporaryRoot, m_permanentRoot}) {
            // Hidden files are listed too, otherwise a partial download under a dot name would go
            // unnoticed.
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                found << QDir(m_dir.path()).relativeFilePath(it.next());
        }
        return found;
    }
    // Built on first use and kept for the rest of the test. init() is awaited before the api is
    // given its two database paths, and those files are created first.
    corelink::NativeCoreApi& core()
    {
        if (!m_core) {
            // The core starts on two files of its own; attachments need no rows.
            for (const char* name : {"app.sqlite", "matrix.sqlite"})
                QFile(m_dir.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
            m_core = std::make_unique<corelink::NativeCore>();
            await(m_core->init());
            m_core->api().init(m_dir.filePath(QStringLiteral("app.sqlite")).toStdString(),
                               m_dir.filePath(QStringLiteral("matrix.sqlite")).toStdString());
        }
        return m_core->api();
    }
    // The content has no MIME type, so the cache file's extension comes from the name: "note.bin"
    // is stored under ".bin".
    MatrixFile attachment(const QString& uri, const char* name = "note.bin")
    {
        return MatrixFile::fromEvent(QJsonObject{{QStringLiteral("msgtype"), QStringLiteral("m.file")},
                                                 {QStringLiteral("body"), QString::fromLatin1(name)},
                                                 {QStringLiteral("url"), uri}});
    }

    std::unique_ptr<SignedInHomeserver> m_server;
    std::shared_ptr<supabase::HttpClient> m_http = std::make_shared<supabase::HttpClient>();
    std::string m_login;
    // What the downloads see as the bearer token; an empty optional stands for having none.
    std::optional<QString> m_token;
    std::unique_ptr<corelink::NativeCore> m_core;
    std::unique_ptr<ChatMediaDownloads> m_downloads;
};

TEST_F(ChatMediaTest, TwoCallersShareOneRequestWithTheBearerToken)
{
    const QString uri = upload("hello attachment");
    const MatrixFile file = attachment(uri);
    std::vector<double> progress;
    auto first = m_downloads->resolve(file, [&progress](double f) { progress.push_back(f); });
    auto second = m_downloads->resolve(file);
    // Both callers asked before anything was awaited, and the count is 1 because it counts
    // transfers, not callers.
    EXPECT_EQ(m_downloads->inFlight(), 1u);
    const auto a = await(first);
    const auto b = await(second);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    // The cache place is made of the permanent root, "chat", the server name, the media id and the
    // extension, so it depends on the address and not on the message.
    EXPECT_EQ(*a, m_permanentRoot + QStringLiteral("/chat/pellum.test/") + uri.section(u'/', -1) + QStringLiteral(".bin"));
    EXPECT_EQ(readAll(*a), QByteArray("hello attachment"));
    ASSERT_FALSE(progress.empty());
    // Progress is a fraction of the whole, so a finished download must end on exactly 1.0.
    EXPECT_EQ(progress.back(), 1.0);
    const auto seen = downloads();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["headers"]["Authorization"], "Bearer " + m_token->toStdString());
    EXPECT_EQ(m_downloads->inFlight(), 0u);
    // Cached now: neither a resolve nor a look-up goes to the network again.
    EXPECT_EQ(await(m_downloads->resolve(file)), a);
    // Uses a newly built MatrixFile, which shows that the copy is found by its address and not
    // through state kept in the first object.
    EXPECT_EQ(await(m_downloads->cached(attachment(uri))), a);
    EXPECT_EQ(downloads().size(), 1u);
    // Exactly the cached file remains, so the transfer left no temporary file behind.
    EXPECT_EQ(leftovers(), QStringList{QDir(m_dir.path()).relativeFilePath(*a)});
}

TEST_F(ChatMediaTest, FiveAttachmentsDownloadThreeAtATime)
{
    std::vector<QString> uris;
    for (int i = 0; i < 5; ++i)
        uris.push_back(upload("file " + std::to_string(i)));
    // The prefix rule matches whatever id follows the path, and the count covers the five
    // requests. The delay keeps transfers open long enough for overlap to be seen.
    script({{"method", "GET"}, {"path", "/_matrix/client/v1/media/download/"}, {"prefix", true}, {"delay_ms", 150},
            {"count", 5}});
    std::vector<Future<std::optional<QString>>> results;
    for (const QString& uri : uris)
        results.push_back(m_downloads->resolve(attachment(uri)));
    // Checked without awaiting anything, so resolve() itself must take a slot or queue the call: 3
    // running and 2 waiting make up the 5.
    EXPECT_EQ(m_downloads->running(), 3u);
    EXPECT_EQ(m_downloads->waiting(), 2u);
    std::size_t mostAtOnce = 0;
    const bool done = spinUntil([&] {
        // Sampled on each turn of the wait, because a fourth transfer could start later, when a
        // waiting one moves up.
        mostAtOnce = std::max(mostAtOnce, m_downloads->running());
        return std::all_of(results.begin(), results.end(), [](const auto& r) { return r.isReady(); });
    });
    ASSERT_TRUE(done);
    EXPECT_EQ(mostAtOnce, 3u);
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto path = results[i].result();
        ASSERT_TRUE(path) << i;
        // Each result is compared with its own upload, so a queued download that received another
        // one's file would fail here.
        EXPECT_EQ(readAll(*path), QByteArray("file ") + QByteArray::number(qulonglong(i)));
    }
    EXPECT_EQ(downloads().size(), 5u);
}

TEST_F(ChatMediaTest, RefusedOrBrokenTransfersLeaveNothingAndTryAgainNextTime)
{
    const QString uri = upload(std::string(20000, 'z'));
    const std::string path = "/_matrix/client/v1/media/download/pellum.test/" + uri.section(u'/', -1).toStdString();
    struct Case
    {
        const char* name;
        Json reply;
    };
    // The last two faults come after the transfer has begun. In the final case 5000 of the 20000
    // bytes are sent, so a partial file may exist and must be removed.
    const std::vector<Case> cases = {
        {"not found", {{"status", 404}, {"body", {{"errcode", "M_NOT_FOUND"}, {"error", "Not found"}}}}},
        {"server error", {{"status", 502}, {"body", "bad gateway"}}},
        {"dropped after the head", {{"drop", true}}},
        {"cut off mid-body", {{"cut_after", 5000}}},
    };
    for (const auto& c : cases) {
        Json reply = c.reply;
        reply["method"] = "GET";
        reply["path"] = path;
        // The network stack may resend a GET once itself when the connection closes under
        // it; the resend meets the same fault.
        reply["count"] = 2;
        script(reply);
        // A failed transfer ends in an empty result and not in an exception.
        EXPECT_EQ(await(m_downloads->resolve(attachment(uri))), std::nullopt) << c.name;
        EXPECT_TRUE(leftovers().isEmpty()) << c.name << ": " << leftovers().join(u' ').toStdString();
        // A refusal such as the 404 may use up one of its two replies; without clearing, the spare
        // would answer the next case.
        clearScripts();
    }
    // Each failure is one attempt, or two with the network stack's own resend.
    const std::size_t attempts = downloads().size();
    EXPECT_GE(attempts, cases.size());
    // Without a script the same attachment now comes, also in chunks without a length.
    script({{"method", "GET"}, {"path", path}, {"chunked", true}});
    // The earlier failures must not be remembered against this address: the same call now goes out
    // again and succeeds.
    const auto fetched = await(m_downloads->resolve(attachment(uri)));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(readAll(*fetched), QByteArray(20000, 'z'));
    EXPECT_EQ(downloads().size(), attempts + 1);
}

// Calls download() on the file directly, since that is where the size limit is passed.
// refusedSize() tells a refusal for size apart from other failures.
TEST_F(ChatMediaTest, ADownloadWithALimitStopsPastItAndKeepsNothing)
{
    const QString uri = upload(std::string(200000, 'q'));
    const std::string path = "/_matrix/client/v1/media/download/pellum.test/" + uri.section(u'/', -1).toStdString();
    files::ChatMediaAccess access = m_downloads->access();
    struct Case
    {
        const char* what;
        bool chunked;
    };
    for (const Case& c : {Case{"with a stated length", false}, Case{"in chunks without one", true}}) {
        if (c.chunked)
            script({{"method", "GET"}, {"path", path}, {"chunked", true}});
        // A new object for each case, because the refused size is kept in the object.
        MatrixFile file = attachment(uri);
        EXPECT_FALSE(await(file.download(storage(), access, {}, 100000))) << c.what;
        ASSERT_TRUE(file.refusedSize()) << c.what;
        if (c.chunked) {
            // Without a stated length the excess is noticed only while bytes arrive. The figure
            // depends on how they are split, so it is checked as a range above the limit and up to
            // the full size.
            EXPECT_GT(*file.refusedSize(), 100000) << c.what;
            EXPECT_LE(*file.refusedSize(), 200000) << c.what;
        } else {
            // Here the server states the length, so the refused size is the full 200000.
            EXPECT_EQ(*file.refusedSize(), 200000) << c.what;
        }
        EXPECT_FALSE(file.localFile()) << c.what;
        EXPECT_TRUE(leftovers().isEmpty()) << c.what << ": " << leftovers().join(u' ').toStdString();
        clearScripts();
    }
    // At the limit the file comes; a copy cached before that is over a lower limit is
    // refused and stays the chat's.
    MatrixFile file = attachment(uri);
    // The limit is inclusive: 200000 bytes pass a limit of 200000.
    EXPECT_TRUE(await(file.download(storage(), access, {}, 200000)));
    EXPECT_FALSE(file.refusedSize());
    MatrixFile again = attachment(uri);
    EXPECT_FALSE(await(again.download(storage(), access, {}, 1000)));
    // The size comes from the copy on disk. No request is made for it, which is why the total
    // below is 3: two refused transfers and one completed.
    EXPECT_EQ(again.refusedSize(), 200000);
    EXPECT_EQ(leftovers().size(), 1);
    EXPECT_EQ(downloads().size(), 3u);
}

TEST_F(ChatMediaTest, WithoutATokenNothingIsRequested)
{
    const QString uri = upload("secret");
    // Reset after the upload, so the media does exist and the missing token is the reason for the
    // empty result.
    m_token.reset();
    EXPECT_EQ(await(m_downloads->resolve(attachment(uri))), std::nullopt);
    EXPECT_TRUE(downloads().empty());
}

TEST_F(ChatMediaTest, ALookUpNeverDownloadsAndAnEmptyCacheFileIsNotACopy)
{
    const QString uri = upload("abc");
    const MatrixFile file = attachment(uri);
    EXPECT_EQ(await(m_downloads->cached(file)), std::nullopt);
    EXPECT_TRUE(downloads().empty());
    ASSERT_TRUE(file.localPath(storage()));
    // Nothing has been downloaded yet, so the folder has to be made before a zero-byte file can be
    // placed at the cache path.
    QDir().mkpath(QFileInfo(*file.localPath(storage())).absolutePath());
    QFile(*file.localPath(storage())).open(QIODevice::WriteOnly);
    EXPECT_FALSE(file.isLocallyCached(storage()));
    EXPECT_EQ(await(m_downloads->cached(file)), std::nullopt);
    // The empty file must neither count as the result nor block the download, which ends at the
    // same path.
    EXPECT_EQ(await(m_downloads->resolve(file)), file.localPath(storage()));
    EXPECT_EQ(readAll(*file.localPath(storage())), QByteArray("abc"));
    EXPECT_EQ(downloads().size(), 1u);
}

TEST_F(ChatMediaTest, EncryptedAttachmentsAreDecryptedAndTamperedOnesRefused)
{
    std::vector<uint8_t> plain(70000);
    // The i / 97 term keeps the bytes from repeating every 256, so lost or swapped blocks change
    // the content. For i = 200 the sum is 2600 + 2 = 2602, stored as 42.
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i * 13 + i / 97);
    const auto sealed = await(core().encryptAttachmentBytes(plain));
    // The encryption step can't know the address, which exists only after the upload, so it is
    // added to the file description here.
    const auto eventFor = [&sealed](const QString& uri) {
        QJsonObject file = QJsonDocument::fromJson(QByteArray::fromStdString(sealed.fileJson)).object();
        file.insert(QStringLiteral("url"), uri);
        return MatrixFile::fromEvent(QJsonObject{{QStringLiteral("msgtype"), QStringLiteral("m.file")},
                                                 {QStringLiteral("body"), QStringLiteral("plan.pdf")},
                                                 {QStringLiteral("file"), file}});
    };
    const std::string ciphertext(sealed.bytes.begin(), sealed.bytes.end());
    const auto path = await(m_downloads->resolve(eventFor(upload(ciphertext))));
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->endsWith(QStringLiteral(".pdf")));
    const QByteArray got = readAll(*path);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), plain);
    EXPECT_EQ(leftovers().size(), 1) << leftovers().join(u' ').toStdString();

    std::string tampered = ciphertext;
    // Flips one bit and leaves the length alone, so the change can be noticed only by checking the
    // content.
    tampered[100] ^= 0x01;
    const MatrixFile bad = eventFor(upload(tampered));
    EXPECT_EQ(await(m_downloads->resolve(bad)), std::nullopt);
    // The transfer itself succeeds here, so this shows that the refused content is not left at the
    // place where later look-ups would find it.
    EXPECT_FALSE(QFile::exists(*bad.localPath(storage())));
    // The one file is the copy from the first, untouched attachment.
    EXPECT_EQ(leftovers().size(), 1) << leftovers().join(u' ').toStdString();
}

// The addresses cover dot-dot as server or id, extra and percent-encoded slashes, an empty id, NUL
// characters, a backslash and a scheme other than mxc.
TEST_F(ChatMediaTest, HostileContentAddressesNeverNameAPathOrARequest)
{
    const QString chat = m_permanentRoot + QStringLiteral("/chat/");
    for (const QString& uri : {QStringLiteral("mxc://../app"), QStringLiteral("mxc://pellum.test/.."),
                               QStringLiteral("mxc://pellum.test/a/b"), QStringLiteral("mxc://a/b/extra"),
                               QStringLiteral("mxc://pellum.test/a%2Fb"), QStringLiteral("mxc://pellum.test/"),
                               QStringLiteral("mxc://pel") + QChar(0) + QStringLiteral("lum/abc"),
                               QStringLiteral("mxc://pellum.test/ab") + QChar(0) + QStringLiteral("c"),
                               QStringLiteral("mxc://pellum.test\\x/abc"), QStringLiteral("https://pellum.test/abc")}) {
        const MatrixFile file = attachment(uri, "x.bin");
        EXPECT_FALSE(file.mxcParts()) << uri.toStdString();
        ASSERT_TRUE(file.localPath(storage())) << uri.toStdString();
        // A file without valid parts still gets a path, but under the temporary root. The added
        // slash keeps a sibling folder whose name merely begins like the root from matching.
        EXPECT_TRUE(file.localPath(storage())->startsWith(m_temporaryRoot + QLatin1Char('/'))) << uri.toStdString();
        EXPECT_FALSE(await(m_downloads->resolve(file))) << uri.toStdString();
    }
    // Checked after the loop, so it covers the whole list of addresses.
    EXPECT_TRUE(downloads().empty());
    // A server name with a port stays one folder, and the request names it encoded.
    const MatrixFile ported = attachment(QStringLiteral("mxc://localhost:8448/abc_DEF-1"), "x.bin");
    ASSERT_TRUE(ported.mxcParts());
    EXPECT_EQ(*ported.localPath(storage()), chat + QStringLiteral("localhost:8448/abc_DEF-1.bin"));
    EXPECT_FALSE(await(m_downloads->resolve(ported)));
    const auto seen = downloads();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["target"], "/_matrix/client/v1/media/download/localhost:8448/abc_DEF-1");
}

} // namespace
} // namespace pellum::test
