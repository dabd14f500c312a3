// Uploads to and downloads from the homeserver stand-in's media repository.
#include "services/chat/api/MatrixApi.h"
#include "services/chat/api/MatrixException.h"
#include "services/chat/models/MxcUri.h"
#include "tests/services/chat/ChatServiceFixture.h"

#include <httplib.h>

#include <thread>

namespace pellum::test {
namespace {

using namespace chat;

const char* const kUpload = "/_matrix/media/v3/upload";

class MatrixMediaTest : public ChatServiceTest
{
protected:
    void SetUp() override
    {
        ChatServiceTest::SetUp();
        // Initialization must finish before a test body runs, since the tests dereference
        // accessToken() without checking it.
        await(repository->initialize(), std::chrono::seconds(20));
    }

    MatrixApi& api() { return repository->api(); }

    //! The error of \a future, which must fail with a MatrixException.
    template<typename T>
    std::optional<MatrixException> failure(const Future<T>& future)
    {
        // Waits for readiness instead of calling await, so that the error stays in the future and
        // can be examined below.
        spinUntil([&] { return future.isReady(); }, std::chrono::seconds(20));
        EXPECT_TRUE(future.hasError());
        // The expectation above does not stop the function, so a future that succeeded has to
        // leave here before its error is read. Callers get nullopt both for a success and for a
        // foreign exception, and so check has_value() before they dereference.
        if (!future.hasError())
            return std::nullopt;
        // The future holds its error as an exception_ptr; rethrowing it is the way to get the
        // typed exception back.
        try {
            std::rethrow_exception(future.error());
        } catch (const MatrixException& e) {
            return e;
        } catch (...) {
            ADD_FAILURE() << "not a MatrixException";
        }
        return std::nullopt;
    }
};

TEST_F(MatrixMediaTest, AnUploadGoesInChunksWithProgressAndComesBackByItsUri)
{
    // 70000 bytes make two full chunks of 32768 and a last one of 4464, so progress is reported at
    // 0, 32768, 65536 and 70000 bytes.
    QByteArray bytes(70000, '\0');
    // The pattern repeats every 251 bytes, which does not divide the chunk size. Swapped or
    // repeated chunks would therefore change the content, not just pass as equal.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 251);
    std::vector<double> progress;
    const auto uri = await(api().uploadMedia(bytes, QStringLiteral("application/octet-stream"),
                                             [&](double f) { progress.push_back(f); }),
                           std::chrono::seconds(20));
    ASSERT_TRUE(uri.has_value());
    EXPECT_TRUE(MxcUri::parse(*uri).has_value()) << uri->toStdString();
    // Four reports for three chunks: one at zero before any chunk counts as sent, then one after
    // each.
    ASSERT_EQ(progress.size(), 4u);
    EXPECT_EQ(progress[0], 0.0);
    EXPECT_NEAR(progress[1], 32768.0 / 70000.0, 1e-9);
    EXPECT_NEAR(progress[2], 65536.0 / 70000.0, 1e-9);
    EXPECT_EQ(progress[3], 1.0);
    const auto logged = requestsTo(kUpload);
    // The chunks are pieces of a single request body, so the server logs one upload with the full
    // length.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["body_size"], 70000);
    EXPECT_EQ(logged[0]["headers"]["Content-Length"], "70000");
    EXPECT_EQ(logged[0]["headers"]["Content-Type"], "application/octet-stream");
    EXPECT_EQ(logged[0]["headers"]["Authorization"], "Bearer " + repository->accessToken()->toStdString());

    // Reads the file back through the returned URI, which shows that the stored bytes match and
    // not only their number.
    const auto back = await(api().fetchDownload(api().downloadMedia(*uri)), std::chrono::seconds(20));
    EXPECT_EQ(back, bytes);
}

TEST_F(MatrixMediaTest, AnEmptyBufferReportsZeroOnceAndSendsNoBody)
{
    std::vector<double> progress;
    const auto uri = await(api().uploadMedia(QByteArray(), QStringLiteral("text/plain"),
                                             [&](double f) { progress.push_back(f); }),
                           std::chrono::seconds(20));
    EXPECT_TRUE(uri.has_value());
    // With a total of zero there is no fraction to compute, so the one report is 0.0 and no
    // closing 1.0 follows.
    EXPECT_EQ(progress, std::vector<double>{0.0});
    const auto logged = requestsTo(kUpload);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["body_size"], 0);
    EXPECT_EQ(logged[0]["headers"]["Content-Length"], "0");
}

TEST_F(MatrixMediaTest, UploadFailuresKeepTheServersCodeOrBecomeUploadFailed)
{
    struct Case
    {
        const char* what;
        nlohmann::json script;
        QString errcode;
        int status;
    };
    // The first case carries a Matrix error, whose code and status are passed on. The other two
    // are answered with status 200 but yield no usable reply, and both turn into M_UPLOAD_FAILED
    // with 500.
    const std::vector<Case> cases = {
        {"too large", {{"status", 413}, {"body", {{"errcode", "M_TOO_LARGE"}, {"error", "big"}}}},
         QStringLiteral("M_TOO_LARGE"), 413},
        {"not JSON", {{"status", 200}, {"body", "<html>ok</html>"}, {"content_type", "text/html"}},
         QStringLiteral("M_UPLOAD_FAILED"), 500},
        {"cut mid-body", {{"status", 200}, {"drop", true}}, QStringLiteral("M_UPLOAD_FAILED"), 500},
    };
    for (const auto& c : cases) {
        // The table holds just the reply; method and path are added to a copy because the cases
        // are const.
        auto s = c.script;
        s["method"] = "POST";
        s["path"] = kUpload;
        script(s);
        const auto error = failure(api().uploadMedia(QByteArray(1000, 'x'), QStringLiteral("image/png")));
        ASSERT_TRUE(error.has_value()) << c.what;
        EXPECT_EQ(error->errcode(), c.errcode) << c.what;
        EXPECT_EQ(error->statusCode(), c.status) << c.what;
        // None of the scripted replies has status 500, so here it marks an error made on the
        // client, which also carries the message prefix.
        if (c.status == 500) {
            EXPECT_TRUE(error->error().startsWith(QStringLiteral("Failed to upload media: "))) << c.what;
        }
    }
    // Well-formed JSON without a content URI is not treated as a failure: the future succeeds with
    // an empty optional.
    script({{"method", "POST"}, {"path", kUpload}, {"status", 200}, {"body", {{"other", 1}}}});
    EXPECT_FALSE(await(api().uploadMedia(QByteArray(10, 'x'), QStringLiteral("image/png"))).has_value());
}

TEST_F(MatrixMediaTest, HostileContentUrisNeverBecomeRequests)
{
    struct Case
    {
        QString uri;
        const char* message;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("mxc://a.org/b/c"), "Invalid MXC URL format: "},
        {QStringLiteral("mxc://a.org"), "Invalid MXC URL format: "},
        {QStringLiteral("mxc://a.org/.."), "Invalid MXC URL format: "},
        {QStringLiteral("mxc://evil.org/x?access_token=1"), "Invalid MXC URL format: "},
        {QStringLiteral("mxc://a.org/%2F..%2Fadmin"), "Invalid MXC URL format: "},
        {QStringLiteral("https://a.org/b"), "Invalid MXC URL: "},
    };
    for (const auto& c : cases) {
        // A bad URI makes downloadMedia throw at once, before there is a future, so failure()
        // cannot be used here.
        try {
            (void)api().downloadMedia(c.uri);
            ADD_FAILURE() << c.uri.toStdString();
        } catch (const MatrixException& e) {
            EXPECT_EQ(e.errcode(), QStringLiteral("M_DOWNLOAD_FAILED"));
            EXPECT_EQ(e.statusCode(), 500);
            // The full text is prefix, reason and the URI as given. The https case has a reason of
            // its own, as its scheme is wrong rather than its format.
            EXPECT_EQ(e.error(), QStringLiteral("Failed to download media: ") + QLatin1String(c.message) + c.uri);
        }
    }
}

TEST_F(MatrixMediaTest, AnErrorReplyIsNeverTakenForTheFile)
{
    // This URI is well formed, so the request does go out and the 404 is the server's answer.
    const auto unknown = failure(api().fetchDownload(api().downloadMedia(QStringLiteral("mxc://test.local/nothere"))));
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->statusCode(), 404);

    const auto uri = await(api().uploadMedia(QByteArray("payload"), QStringLiteral("text/plain")));
    ASSERT_TRUE(uri.has_value());
    // The path comes from the download itself, so the script below catches exactly the request
    // that will be made.
    const auto path = api().downloadMedia(*uri).url.path().toStdString();
    script({{"method", "GET"}, {"path", path}, {"status", 500}, {"body", {{"errcode", "M_UNKNOWN"}, {"error", "db"}}}});
    // The file was uploaded and exists, so the error can only stem from the scripted reply. Its
    // body must surface as an exception, not as file content.
    const auto broken = failure(api().fetchDownload(api().downloadMedia(*uri)));
    ASSERT_TRUE(broken.has_value());
    EXPECT_EQ(broken->statusCode(), 500);
    EXPECT_EQ(broken->error(), QStringLiteral("db"));
}

TEST_F(MatrixMediaTest, TheTokenGoesOnlyToTheHomeserver)
{
    // This only builds the request; nothing is sent until fetchDownload.
    auto download = api().downloadMedia(QStringLiteral("mxc://test.local/abc"));
    EXPECT_EQ(download.header("Authorization"), "Bearer " + repository->accessToken()->toUtf8());
    // The same download pointed at another origin (a listener of the test's own).
    httplib::Server other;
    // The start value tells a handler that never ran from a request without the header, which
    // would leave an empty string.
    std::string seenAuthorization = "unset";
    other.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        seenAuthorization = req.get_header_value("Authorization");
        res.set_content("elsewhere", "text/plain");
    });
    // Binding before the thread starts makes the port known here, in time for the URL below.
    const int port = other.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { other.listen_after_bind(); });
    QUrl elsewhere = download.url;
    // Changing the port alone is enough to make it another origin; the Authorization header is
    // still in the download when it is handed over, so fetchDownload has to leave it out.
    elsewhere.setPort(port);
    download.url = elsewhere;
    const auto body = await(api().fetchDownload(download), std::chrono::seconds(20));
    // Stopping ends listen_after_bind and lets the join return. The thread must be joined before
    // it is destroyed, and after the join seenAuthorization can be read without a race.
    other.stop();
    serving.join();
    EXPECT_EQ(body, QByteArray("elsewhere"));
    EXPECT_EQ(seenAuthorization, "");
}

} // namespace
} // namespace pellum::test
