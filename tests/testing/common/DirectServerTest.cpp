// The stand-ins' HTTP server, seen from a raw socket: an answer with a length arrives whole,
// with or without a body, a stream's head before its first chunk, and requests that come
// in pieces, together or after a pause are each answered on the one connection.
#include "testing/common/DirectServer.h"
#include "testing/common/HttpHost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace pellum::test {
namespace {

using namespace std::chrono_literals;

//! A client connection that writes and reads bytes as the test says.
class RawClient
{
public:
    explicit RawClient(int port)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(m_socket); }

    bool connected() const { return m_connected; }
    void send(const std::string& text) { ASSERT_EQ(::send(m_socket, text.data(), text.size(), 0), ssize_t(text.size())); }

    //! What one read takes once something has arrived, waiting up to two seconds for it.
    std::string readOnce()
    {
        pollfd entry{m_socket, POLLIN, 0};
        if (::poll(&entry, 1, 2000) <= 0)
            return {};
        char buffer[64 * 1024];
        const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }

    //! What arrives until \a needle has come \a count times, or two seconds passed.
    std::string readUntil(const std::string& needle, int count)
    {
        std::string all;
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        auto found = [&] {
            int seen = 0;
            for (auto at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1))
                ++seen;
            return seen >= count;
        };
        while (!found() && std::chrono::steady_clock::now() < deadline) {
            const std::string piece = readOnce();
            if (piece.empty())
                break;
            all += piece;
        }
        return all;
    }

private:
    int m_socket = -1;
    bool m_connected = false;
};

std::string get(const std::string& path)
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

class DirectServerTest : public ::testing::Test
{
protected:
    void TearDown() override { host.stop(); }

    standin::HttpHost host{"test host"};
};

TEST_F(DirectServerTest, AnAnswerWithALengthArrivesWholeWhetherOrNotABodyFollowsItsHead)
{
    const std::string body(20000, 'b');
    const int port = host.start("127.0.0.1", 0, [&](httplib::Server& server) {
        server.Get("/page", [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "text/plain"); });
        server.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    });
    RawClient client(port);
    ASSERT_TRUE(client.connected());
    // The head of each is held for the body that follows it: when none follows (an empty
    // body, a HEAD request) it still goes out once the request is answered.
    const struct
    {
        std::string request;
        std::string length;
        std::string body;
    } cases[] = {
        {get("/page"), "20000", body},
        {"HEAD /page HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "20000", ""},
        {get("/empty"), "0", ""},
        {get("/page"), "20000", body},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        client.send(c.request);
        std::string answer = client.readUntil("\r\n\r\n", 1);
        const auto bodyAt = answer.find("\r\n\r\n");
        ASSERT_NE(bodyAt, std::string::npos) << answer;
        while (answer.size() < bodyAt + 4 + c.body.size()) {
            const std::string more = client.readOnce();
            ASSERT_FALSE(more.empty());
            answer += more;
        }
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer.substr(0, 80);
        EXPECT_NE(answer.find("Content-Length: " + c.length + "\r\n"), std::string::npos);
        EXPECT_EQ(answer.substr(bodyAt + 4), c.body);
    }
}

TEST_F(DirectServerTest, AStreamsHeadArrivesBeforeItsFirstChunk)
{
    std::promise<void> headSeen;
    auto headSeenFuture = headSeen.get_future().share();
    const int port = host.start("127.0.0.1", 0, [&](httplib::Server& server) {
        server.Get("/stream", [&](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/event-stream", [headSeenFuture](size_t, httplib::DataSink& sink) {
                // The first chunk waits for the client to have read the head.
                if (headSeenFuture.wait_for(3s) != std::future_status::ready)
                    return false;
                sink.write("data: one\n\n", 11);
                sink.done();
                return true;
            });
        });
    });
    RawClient client(port);
    ASSERT_TRUE(client.connected());
    client.send(get("/stream"));
    const std::string head = client.readUntil("\r\n\r\n", 1);
    ASSERT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << head;
    EXPECT_NE(head.find("Transfer-Encoding: chunked"), std::string::npos);
    EXPECT_EQ(head.find("data: one"), std::string::npos);
    headSeen.set_value();
    EXPECT_NE(client.readUntil("data: one", 1).find("data: one"), std::string::npos);
}

TEST_F(DirectServerTest, RequestsInPiecesTogetherOrAfterAPauseAreEachAnsweredOnOneConnection)
{
    std::atomic<int> served{0};
    std::atomic<int> lastPort{0};
    const int port = host.start("127.0.0.1", 0, [&](httplib::Server& server) {
        server.Get(R"(/n/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
            ++served;
            lastPort = req.remote_port;
            res.set_content("ok-" + std::string(req.matches[1]), "text/plain");
        });
        server.Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
            ++served;
            res.set_content("ok-" + req.body, "text/plain");
        });
    });
    RawClient client(port);
    ASSERT_TRUE(client.connected());

    // Two requests in one write: the second waits in what was read with the first.
    client.send(get("/n/1") + get("/n/2"));
    std::string answers = client.readUntil("ok-", 2);
    EXPECT_NE(answers.find("ok-1"), std::string::npos) << answers;
    EXPECT_NE(answers.find("ok-2"), std::string::npos) << answers;

    // A head, then its body a while later.
    client.send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\n");
    std::this_thread::sleep_for(100ms);
    client.send("later");
    EXPECT_NE(client.readUntil("ok-later", 1).find("ok-later"), std::string::npos);

    // A request written a byte at a time.
    for (const char c : get("/n/3")) {
        client.send(std::string(1, c));
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_NE(client.readUntil("ok-3", 1).find("ok-3"), std::string::npos);
    EXPECT_EQ(served.load(), 4);
    EXPECT_GT(lastPort.load(), 0);
}

TEST_F(DirectServerTest, AHandlerSeesTheSocketOfItsConnection)
{
    std::promise<int> seen;
    const int port = host.start("127.0.0.1", 0, [&](httplib::Server& server) {
        server.Get("/socket", [&](const httplib::Request& req, httplib::Response& res) {
            const int socket = standin::DirectServer::servingSocket();
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            // The socket answers to the request's own client port.
            const bool same = ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0
                && ntohs(peer.sin_port) == req.remote_port;
            seen.set_value(same ? socket : -1);
            res.set_content("ok", "text/plain");
        });
    });
    RawClient client(port);
    ASSERT_TRUE(client.connected());
    client.send(get("/socket"));
    EXPECT_NE(client.readUntil("ok", 1).find("ok"), std::string::npos);
    EXPECT_GE(seen.get_future().get(), 0);
    // Off a server thread, no connection is being served.
    EXPECT_EQ(standin::DirectServer::servingSocket(), -1);
}

} // namespace
} // namespace pellum::test
