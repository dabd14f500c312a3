#include "native/varnel_core/MatrixHttp.h"

#include "core/json/BoundedJson.h"
#include "native/varnel_core/JsonSpans.h"
#include "tests/support/FixedAnswerServer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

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

TEST(MatrixHttpTest, ASyncAnswerIsCheckedAsTheJsonParserWouldReadIt)
{
    // The sync answer stays text and is checked in one pass of its own: it must take and
    // refuse exactly what the parser does, here cases at every edge of the grammar, then
    // every cut and many changed bytes of one answer with all of them in it.
    const std::vector<std::string> cases = {
        "{}", "[]", "0", "-0", "1.5e-3", "1E+2", "\"\"", "true", "false", "null", " \t\r\n{ } ", "\xEF\xBB\xBF{}",
        "", " ", "{", "}", "[1,]", "{\"a\":1,}", "{\"a\"}", "{\"a\" 1}", "{1:2}", "[1 2]", "01", "-", "1.", ".5",
        "1e", "1e+", "+1", "0x10", "1e400", "-1e400", "1e-400", "123456789012345678901234567890", "NaN", "tru",
        "truex", "nul", "[true false]", "{} {}", "\"\\u0000\"", "\"\\uD83D\\uDE00\"", "\"\\uD83D\"", "\"\\uDE00\"",
        "\"\\uD83Dx\"", "\"\\u12G4\"", "\"\\x\"", "\"\\/\\b\\f\\n\\r\\t\\\"\\\\\"", "\"a\x01\"", "\"a\x7F\"",
        "\"\xC3\xA9\"", "\"\xC0\xAF\"", "\"\xE0\x80\x80\"", "\"\xED\xA0\x80\"", "\"\xF0\x9F\x98\x80\"",
        "\"\xF4\x90\x80\x80\"", "\"\xF5\x80\x80\x80\"", "\"\x80\"", "\"\xC3\"", "{\"\xFF\":1}", "[[[[]]]]", "[[[]]",
        "{\"a\":{\"b\":[1,{\"c\":null}]}}", std::string("[\0]", 3), "\"abc", "[1]x",
    };
    for (const auto& text : cases)
        EXPECT_EQ(varnel::isJson(text), nlohmann::json::accept(text)) << text;

    const std::string answer = R"({"next_batch":"s1","rooms":{"join":{"!a:hs":{"timeline":{"events":[)"
                               R"({"type":"m.room.message","origin_server_ts":1700000000000,"content":)"
                               R"({"body":"caf\u00e9 \ud83d\ude00 \"x\" é😀","n":-12.5e+3,"ok":true,"no":null}},)"
                               R"([],{},0,false]}}}},"account_data":{"events":[]}})";
    ASSERT_TRUE(nlohmann::json::accept(answer));
    for (std::size_t cut = 0; cut <= answer.size(); ++cut)
        EXPECT_EQ(varnel::isJson(answer.substr(0, cut)), nlohmann::json::accept(answer.substr(0, cut))) << cut;
    const char replacements[] = {'"', '\\', '{', '}', '[', ']', ',', ':', '0', 'e', '-', '.', ' ', 'u', 'x',
                                 '\x01', '\x80', '\xC3', '\xED', '\xFF'};
    for (std::size_t at = 0; at < answer.size(); ++at) {
        for (const char c : replacements) {
            std::string changed = answer;
            changed[at] = c;
            EXPECT_EQ(varnel::isJson(changed), nlohmann::json::accept(changed)) << at << " " << int(c);
        }
    }
}

} // namespace
