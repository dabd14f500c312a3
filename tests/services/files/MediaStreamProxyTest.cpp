// The loopback stream between authenticated media and a local player: the player gets the
// bytes and their ranges, never the credentials, and a redirect to another origin loses
// the "Authorization" header.
#include "services/files/media/MediaStreamProxy.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <httplib.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace pellum;
using namespace pellum::test;

namespace {

//! A media server on a loopback port of its own that records the headers it was sent.
class MediaServer
{
public:
    // Binding comes before the thread starts, so the port is known as soon as the constructor
    // returns. The wait is needed for teardown too: stop() has no effect on a server that is not
    // yet running, and join() would then wait for a loop that never ends.
    MediaServer()
    {
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~MediaServer()
    {
        // Makes listen_after_bind() return, which lets the thread finish so that it can be joined.
        m_server.stop();
        m_thread.join();
    }
    httplib::Server& server() { return m_server; }
    int port() const { return m_port; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // Runs on the server's worker threads while the test thread reads through seen(), hence the
    // lock on both sides.
    void record(const httplib::Request& r)
    {
        std::lock_guard lock(m_mutex);
        m_seen.push_back(r.headers);
    }
    std::vector<httplib::Headers> seen()
    {
        std::lock_guard lock(m_mutex);
        // Returns a copy, so the caller can go through it without the lock while further requests
        // arrive.
        return m_seen;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<httplib::Headers> m_seen;
};

struct Fetched
{
    int status = 0;
    QByteArray body;
    QByteArray contentRange;
};

// Performs one GET and waits for its end. The wait keeps the event loop turning, without which the
// reply would never finish. An empty range sends no Range header, and a status of 0 means that no
// HTTP answer came.
Fetched fetch(QNetworkAccessManager& client, const QUrl& url, const QByteArray& range = {})
{
    QNetworkRequest request(url);
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    QNetworkReply* reply = client.get(request);
    spinUntil([&] { return reply->isFinished(); });
    Fetched out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), reply->rawHeader("Content-Range")};
    // Deletion is left to the event loop, as Qt advises for network replies.
    reply->deleteLater();
    return out;
}

// Repeats the alphabet, so a slice taken from the wrong offset usually shows: position 10 is "k"
// and position 26 is "a" again.
std::string bytes(int n)
{
    std::string out(std::size_t(n), '\0');
    for (int i = 0; i < n; ++i)
        out[std::size_t(i)] = char('a' + i % 26);
    return out;
}

TEST(MediaStreamProxyTest, ThePlayerGetsTheBytesAndRangesButNeverTheToken)
{
    MediaServer origin;
    const std::string video = bytes(300000);
    origin.server().Get("/media/v", [&](const httplib::Request& r, httplib::Response& res) {
        origin.record(r);
        // The origin refuses requests without the token. The player sends none, so its 200 below
        // proves that the proxy added the header.
        if (r.get_header_value("Authorization") != "Bearer secret") {
            res.status = 401;
            return;
        }
        // The server answers ranges itself.
        res.set_content(video, "video/mp4");
    });
    files::MediaStreamProxy proxy;
    const QUrl address = proxy.publish(QUrl(QString::fromStdString(origin.base() + "/media/v")), {{"Authorization", "Bearer secret"}});
    ASSERT_TRUE(address.isValid());
    EXPECT_EQ(address.host(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(address.toString().contains(QStringLiteral("secret")));
    // "/media/" is 7 characters, followed by at least 64 that identify the published address.
    EXPECT_GE(address.path().size(), 7 + 64) << "an unguessable path";

    QNetworkAccessManager player;
    const Fetched whole = fetch(player, address);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body.toStdString(), video);
    const Fetched part = fetch(player, address, "bytes=10-19");
    EXPECT_EQ(part.status, 206);
    // Both ends of a range are included, so 10-19 is ten bytes, "klmnopqrst".
    EXPECT_EQ(part.body.toStdString(), video.substr(10, 10));
    EXPECT_EQ(part.contentRange, QByteArray("bytes 10-19/300000"));
    const auto seen = origin.seen();
    ASSERT_EQ(seen.size(), 2u);
    // The player's range is passed on to the origin unchanged.
    EXPECT_EQ(seen[1].find("Range")->second, "bytes=10-19");

    // Another path, or the same one after clearing, is not found.
    QUrl guessed = address;
    // This path has the shape and length of a published one but was never handed out, so the form
    // alone must not be enough.
    guessed.setPath(QStringLiteral("/media/") + QString(64, QLatin1Char('0')));
    EXPECT_EQ(fetch(player, guessed).status, 404);
    proxy.clear();
    EXPECT_EQ(fetch(player, address).status, 404);
    // Still the two requests from before: both 404 answers came from the proxy without asking the
    // origin.
    EXPECT_EQ(origin.seen().size(), 2u);
}

TEST(MediaStreamProxyTest, ARedirectToAnotherOriginDropsTheAuthorization)
{
    MediaServer origin;
    MediaServer elsewhere;
    origin.server().Get("/media/v", [&](const httplib::Request& r, httplib::Response& res) {
        origin.record(r);
        res.set_redirect(elsewhere.base() + "/cdn/v");
    });
    origin.server().Get("/media/same", [&](const httplib::Request& r, httplib::Response& res) {
        origin.record(r);
        // A relative target, which the proxy has to resolve against the address it just requested.
        res.set_redirect("/media/same-target");
    });
    origin.server().Get("/media/same-target", [&](const httplib::Request& r, httplib::Response& res) {
        origin.record(r);
        // The body reports whether the header survived the redirect, so the test can read the
        // result from the player's side.
        res.set_content(r.get_header_value("Authorization") == "Bearer secret" ? "kept" : "lost", "text/plain");
    });
    elsewhere.server().Get("/cdn/v", [&](const httplib::Request& r, httplib::Response& res) {
        elsewhere.record(r);
        res.set_content("from the cdn", "video/mp4");
    });
    origin.server().Get("/media/loop", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect("/media/loop"); });

    files::MediaStreamProxy proxy;
    const files::MediaStreamProxy::Headers auth{{"Authorization", "Bearer secret"}};
    QNetworkAccessManager player;
    // The player sees a plain 200 with the final body: the proxy follows the redirect itself and
    // does not pass it on.
    const Fetched moved = fetch(player, proxy.publish(QUrl(QString::fromStdString(origin.base() + "/media/v")), auth));
    EXPECT_EQ(moved.status, 200);
    EXPECT_EQ(moved.body, QByteArray("from the cdn"));
    const auto cdn = elsewhere.seen();
    ASSERT_EQ(cdn.size(), 1u);
    EXPECT_EQ(cdn[0].count("Authorization"), 0u);
    // The first hop did carry the token, so its absence at the second server comes from the
    // redirect and not from a header that was never sent.
    EXPECT_EQ(origin.seen()[0].find("Authorization")->second, "Bearer secret");

    // On the same origin the header stays.
    EXPECT_EQ(fetch(player, proxy.publish(QUrl(QString::fromStdString(origin.base() + "/media/same")), auth)).body, QByteArray("kept"));
    // Endless redirects end as a refusal.
    EXPECT_EQ(fetch(player, proxy.publish(QUrl(QString::fromStdString(origin.base() + "/media/loop")), auth)).status, 502);
}

TEST(MediaStreamProxyTest, OnlyWebAddressesArePublishedAndOnlyGetAndHeadAnswered)
{
    // The proxy goes first, with its connections to the media server.
    MediaServer origin;
    files::MediaStreamProxy proxy;
    // An unsupported scheme is answered with an empty URL, not with an exception, so callers have
    // to check the result.
    EXPECT_TRUE(proxy.publish(QUrl(QStringLiteral("file:///etc/passwd")), {}).isEmpty());
    EXPECT_TRUE(proxy.publish(QUrl(QStringLiteral("ftp://example.org/v")), {}).isEmpty());
    // One registration serves both methods, as httplib also routes HEAD requests to its GET
    // handlers.
    origin.server().Get("/v", [](const httplib::Request&, httplib::Response& res) { res.set_content("v", "video/mp4"); });
    const QUrl address = proxy.publish(QUrl(QString::fromStdString(origin.base() + "/v")), {});
    QNetworkAccessManager player;
    QNetworkReply* posted = player.sendCustomRequest(QNetworkRequest(address), "POST", QByteArray("x"));
    // An assertion, so that the status is not read from a reply that never finished.
    ASSERT_TRUE(spinUntil([&] { return posted->isFinished(); }));
    EXPECT_EQ(posted->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 405);
    posted->deleteLater();
    QNetworkReply* head = player.head(QNetworkRequest(address));
    ASSERT_TRUE(spinUntil([&] { return head->isFinished(); }));
    EXPECT_EQ(head->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    head->deleteLater();
}

} // namespace
