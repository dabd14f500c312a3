// The stand-ins' listening host: a stop does not wait on a client that keeps its
// connection open, and does not cut off a response that is being written.
#include "testing/common/HttpHost.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace pellum::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The host keeps an idle connection for a second; a stop that waited for it would take
// that long.
constexpr auto kWellBelowKeepAlive = 500ms;

TEST(HttpHostTest, AStopDoesNotWaitForAnIdleKeptAliveClient)
{
    standin::HttpHost host("test host");
    const int port = host.start("127.0.0.1", 0, [](httplib::Server& server) {
        server.Get("/ping", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("pong", "text/plain");
        });
    });
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    const auto first = client.Get("/ping");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->body, "pong");

    const auto started = Clock::now();
    host.stop();
    EXPECT_LT(Clock::now() - started, kWellBelowKeepAlive);
    EXPECT_FALSE(host.running());
}

TEST(HttpHostTest, AResponseBeingWrittenWhenTheHostStopsArrivesWhole)
{
    std::promise<void> entered;
    std::atomic<bool> release{false};
    const std::string body(256 * 1024, 'x');
    standin::HttpHost host("test host");
    const int port = host.start("127.0.0.1", 0, [&](httplib::Server& server) {
        server.Get("/slow", [&](const httplib::Request&, httplib::Response& response) {
            entered.set_value();
            while (!release)
                std::this_thread::sleep_for(1ms);
            response.set_content(body, "text/plain");
        });
    });
    auto answer = std::async(std::launch::async, [port] {
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        return client.Get("/slow");
    });
    entered.get_future().wait();
    std::thread stopping([&] { host.stop(); });
    // The stop has begun on the connection while its handler still runs.
    std::this_thread::sleep_for(50ms);
    release = true;
    stopping.join();
    const auto result = answer.get();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body.size(), body.size());
}

} // namespace
} // namespace pellum::test
