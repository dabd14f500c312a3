#include "native/varnel_core/MatrixHttp.h"

#include "core/json/BoundedJson.h"
#include "tests/support/FixedAnswerServer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

//! A homeserver that holds every request until the test ends, as a long poll does.
class HoldingServer
{
public:
    HoldingServer()
    {
        m_server.Get("/_matrix/client/v3/sync", [this](const httplib::Request&, httplib::Response& res) {
            for (int i = 0; i < 1000 && !m_released; ++i)
                std::this_thread::sleep_for(10ms);
            res.set_content("{}", "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        for (int i = 0; i < 2000 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(1ms);
    }
    ~HoldingServer()
    {
        m_released = true;
        m_server.stop();
        m_thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    httplib::Server m_server;
    std::atomic<bool> m_released{false};
    int m_port = 0;
    std::thread m_thread;
};

// A cancel may land at any point of a request: before it reaches its connection, while it
// connects or while it waits for the answer. Each must end the request at once rather than
// after its read timeout.
TEST(MatrixHttpTest, ACancelEndsTheRequestWhereverItIs)
{
    HoldingServer server;
    for (int round = 0; round < 300; ++round) {
        varnel::MatrixHttp http(server.url(), "token");
        auto polling = std::async(std::launch::async, [&] {
            try {
                http.get("/_matrix/client/v3/sync", {{"timeout", "120000"}}, 135s);
                return std::string("answered");
            } catch (const varnel::MatrixError& e) {
                return e.errcode();
            }
        });
        // In steps of 2 µs from at once, so that some cancels meet the request before it has
        // its connection, then well into the wait.
        std::this_thread::sleep_for(std::chrono::microseconds(round < 250 ? round * 2 : (round - 249) * 2000));
        const auto started = std::chrono::steady_clock::now();
        http.cancel();
        ASSERT_EQ(polling.wait_for(5s), std::future_status::ready) << "round " << round;
        EXPECT_EQ(polling.get(), "M_CANCELLED") << "round " << round;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << "round " << round;
    }
}

using pellum::test::FixedAnswerServer;

std::string nestedAnswer(std::size_t depth)
{
    return R"({"next_batch":"s1","deep":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

//! The error code and text of a request to \a server, "answered" when it succeeds.
std::pair<std::string, std::string> outcome(const std::function<nlohmann::json(varnel::MatrixHttp&)>& request,
                                            const std::string& url)
{
    varnel::MatrixHttp http(url, "token");
    try {
        request(http);
        return {"answered", ""};
    } catch (const varnel::MatrixError& e) {
        return {e.errcode(), e.what()};
    }
}

// A sync answer, a media upload's answer or an error's body nested 100,000 deep is an
// error of that answer, not a crash; one at the nesting limit is read.
TEST(MatrixHttpTest, AnAnswerNestedTooDeepIsAnErrorOfThatAnswer)
{
    const std::function<nlohmann::json(varnel::MatrixHttp&)> sync = [](varnel::MatrixHttp& http) {
        return http.get("/_matrix/client/v3/sync", {{"timeout", "0"}}, 10s);
    };
    const std::function<nlohmann::json(varnel::MatrixHttp&)> upload = [](varnel::MatrixHttp& http) {
        return http.post("/_matrix/media/v3/upload", nlohmann::json::object());
    };
    for (const auto& request : {sync, upload}) {
        {
            FixedAnswerServer deep(200, nestedAnswer(100000));
            const auto [code, text] = outcome(request, deep.url());
            EXPECT_EQ(code, "M_NOT_JSON");
            EXPECT_NE(text.find("nested too deep"), std::string::npos) << text;
        }
        {
            FixedAnswerServer deepError(400, R"({"errcode":"M_X","error":)" + nestedAnswer(100000) + "}");
            EXPECT_EQ(outcome(request, deepError.url()).first, "M_UNKNOWN");
        }
        FixedAnswerServer atLimit(200, nestedAnswer(pellum::json::kAnswerNestingLimit));
        EXPECT_EQ(outcome(request, atLimit.url()).first, "answered");
        FixedAnswerServer overLimit(200, nestedAnswer(pellum::json::kAnswerNestingLimit + 1));
        EXPECT_EQ(outcome(request, overLimit.url()).first, "M_NOT_JSON");
    }
}

} // namespace
