// What one request may carry to the backend stand-in: a body up to the body limit nested
// no deeper than the nesting limit, filters and embeddings nested as little; refusals in
// each area's error shape; and a seeded run of mutated requests it survives.
#include "core/errors/Errors.h"
#include "services/supabase/SupabaseErrors.h"
#include "tests/services/supabase/BackendFixture.h"
#include "tests/support/BadRequests.h"
#include "tests/support/FixedAnswerServer.h"
#include "testing/common/RequestBody.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace pellum::test {
namespace {

using nlohmann::json;
using standin::kRequestBodyLimit;
using standin::kRequestNestingLimit;

struct BackendReply
{
    int status = 0;
    json body;
    //! The error text, under the key of the area's error shape.
    std::string message() const
    {
        for (const char* key : {"message", "msg"})
            if (body.is_object() && body.contains(key) && body[key].is_string())
                return body[key].get<std::string>();
        return {};
    }
};

//! "(((...)))" around \a inner, \a depth levels.
std::string nestedParens(std::size_t depth, const std::string& inner)
{
    return std::string(depth, '(') + inner + std::string(depth, ')');
}

class BackendBoundsTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        client = makeClient();
        const auto session = signIn(*client, "bounds@example.com");
        userId = session.user.id;
        headers = {{"Authorization", "Bearer " + session.accessToken}};
    }

    httplib::Client http() const
    {
        httplib::Client c(m_server->url());
        c.set_read_timeout(10, 0);
        c.set_write_timeout(10, 0);
        return c;
    }

    int status(httplib::Client& c, const BadRequest& r) const
    {
        const char* type = "application/json";
        httplib::Result result = r.method == "GET"     ? c.Get(r.path, headers)
                                 : r.method == "POST"  ? c.Post(r.path, headers, r.body, type)
                                 : r.method == "PATCH" ? c.Patch(r.path, headers, r.body, type)
                                 : r.method == "PUT"   ? c.Put(r.path, headers, r.body, type)
                                                       : c.Delete(r.path, headers, r.body, type);
        m_last = result ? json::parse(result->body, nullptr, false) : json();
        return result ? result->status : 0;
    }

    BackendReply send(const std::string& method, const std::string& path, const std::string& body)
    {
        auto c = http();
        const int s = status(c, {method, path, body});
        return {s, m_last};
    }

    std::shared_ptr<supabase::SupabaseClient> client;
    std::string userId;
    httplib::Headers headers;

private:
    mutable json m_last;
};

TEST_F(BackendBoundsTest, TheRequestLogNamesABinaryBodyByItsSizeAndKeepsTheOthers)
{
    const std::string png("\x89PNG\r\n\x1a\n\xff\xfe", 10);
    send("POST", "/functions/v1/echo", png);
    send("POST", "/functions/v1/echo", R"({"text":"plain"})");
    auto c = http();
    const httplib::Result log = c.Get("/__test/requests?path_prefix=/functions/v1/echo");
    ASSERT_TRUE(log);
    ASSERT_EQ(log->status, 200) << "one binary body must not break the whole log";
    const json entries = json::parse(log->body);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["body"], "<10 bytes, not UTF-8>");
    EXPECT_EQ(entries[1]["body"], R"({"text":"plain"})");
}

TEST_F(BackendBoundsTest, ABodyAtTheLimitIsReadAndOneByteMoreIsTooLarge)
{
    const std::string frame = R"({"chunks":[""]})";
    const auto body = [&](std::size_t size) { return R"({"chunks":[")" + std::string(size - frame.size(), 'p') + "\"]}"; };
    const BackendReply fits = send("POST", "/functions/v1/echo-stream", body(kRequestBodyLimit));
    EXPECT_EQ(fits.status, 200);
    const BackendReply over = send("POST", "/functions/v1/echo-stream", body(kRequestBodyLimit + 1));
    EXPECT_EQ(over.status, 413);
    EXPECT_EQ(over.body.value("code", std::string()), "validation_failed");
    const BackendReply overRpc = send("POST", "/rest/v1/rpc/generate_unique_username",
                                      R"({"p_name":")" + std::string(kRequestBodyLimit, 'p') + "\"}");
    EXPECT_EQ(overRpc.status, 413);
    EXPECT_EQ(overRpc.body.value("code", std::string()), "PGRST102");
}

TEST_F(BackendBoundsTest, NestingAtTheLimitIsReadAndOneLevelMoreIsRefusedInTheAreasShape)
{
    struct Case
    {
        const char* name;
        std::string method;
        std::string path;
        //! The body or the query text with "@@" where the nesting goes, and how deep "@@" sits.
        std::string pattern;
        std::size_t outer;
        //! The refusal's status key and code, in the area's error shape.
        const char* codeKey;
        json code;
    };
    const std::vector<Case> cases = {
        {"function body", "POST", "/functions/v1/echo-stream", R"({"chunks":[],"deep":@@})", 1, "code", "validation_failed"},
        {"procedure arguments", "POST", "/rest/v1/rpc/generate_unique_username", R"({"p_deep":@@})", 1, "code", "PGRST102"},
        {"rows", "POST", "/rest/v1/organisations", R"({"name":"n","country":"DE","addresses":@@})", 1, "code", "PGRST102"},
        {"storage metadata", "POST", "/storage/v1/object/move",
         R"({"bucketId":"users","sourceKey":"a","destinationKey":"b","deep":@@})", 1, "error", "validation_failed"},
        {"sign-in", "POST", "/auth/v1/otp", R"({"email":"deep@example.com","deep":@@})", 1, "error_code", "validation_failed"},
        {"logic tree", "GET", "/rest/v1/organisations?or=", "@@", 0, "code", "PGRST100"},
        {"embedding", "GET", "/rest/v1/organisations?select=", "@@", 0, "code", "PGRST100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::size_t depth : {kRequestNestingLimit, kRequestNestingLimit + 1}) {
            std::string text = c.pattern;
            const bool query = c.method == "GET";
            const std::string nest = query ? nestedParens(depth, "name.eq.a") : deepArray(depth - c.outer);
            text.replace(text.find("@@"), 2, nest);
            const BackendReply r = query ? send("GET", c.path + httplib::detail::encode_query_param(text), {})
                                         : send(c.method, c.path, text);
            const bool refusedForDepth = r.message().find("deeper than") != std::string::npos;
            if (depth == kRequestNestingLimit) {
                EXPECT_FALSE(refusedForDepth) << r.body.dump();
                EXPECT_LT(r.status, 500);
            } else {
                EXPECT_EQ(r.status, 400);
                EXPECT_TRUE(refusedForDepth) << r.body.dump();
                EXPECT_EQ(r.body.value(c.codeKey, json()), c.code);
            }
        }
    }
}

TEST_F(BackendBoundsTest, BodiesNested50000DeepAreRefusedAndTheBackendGoesOn)
{
    for (const char* path : {"/rest/v1/rpc/generate_unique_username", "/rest/v1/organisations", "/functions/v1/echo-stream",
                             "/storage/v1/object/move", "/auth/v1/otp"}) {
        SCOPED_TRACE(path);
        const BackendReply r = send("POST", path, deepArray(50000));
        EXPECT_EQ(r.status, 400);
    }
    EXPECT_EQ(send("GET", "/rest/v1/organisations?or=" + nestedParens(3000, "name.eq.a"), {}).status / 100, 4);
    const BackendReply after = send("GET", "/rest/v1/organisations?select=name", {});
    EXPECT_EQ(after.status, 200);
    EXPECT_TRUE(after.body.is_array());
}

TEST_F(BackendBoundsTest, AnObjectKeyThatIsNoUtf8IsRefusedAndNoFileIsMade)
{
    const BackendReply r = send("POST", "/storage/v1/object/users/" + userId + "/%ff%fe", "bytes");
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body.value("error", std::string()), "InvalidKey");
    EXPECT_EQ(send("GET", "/storage/v1/object/users/" + userId + "/%ff%fe", {}).status, 400);
}

TEST_F(BackendBoundsTest, AnEmptyPieceOfAStreamedAnswerDoesNotEndItEarly)
{
    auto c = http();
    const auto r = c.Post("/functions/v1/echo-stream", headers, R"({"chunks":["a","","b"]})", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "ab");
}

TEST_F(BackendBoundsTest, ASeededRunOfMutatedRequestsGetsNoServerErrorAndTheBackendGoesOn)
{
    const std::vector<BadRequest> goods = {
        {"GET", "/rest/v1/organisations?select=name,uid&name=eq.x&order=name.asc&limit=5", ""},
        {"GET", "/rest/v1/organisations?or=(name.eq.a,uid.eq.b)&select=*", ""},
        {"POST", "/rest/v1/organisations", R"({"name":"n","country":"DE","addresses":[{"line":"1"}]})"},
        {"PATCH", "/rest/v1/organisations?uid=eq.none", R"({"name":"m"})"},
        {"DELETE", "/rest/v1/organisations?uid=eq.none", ""},
        {"POST", "/rest/v1/rpc/generate_unique_username", R"({"p_full_name":"Ada Lovelace"})"},
        {"POST", "/rest/v1/rpc/users_get_current_user", "{}"},
        {"POST", "/storage/v1/object/users/" + userId + "/note.txt", "bytes"},
        {"POST", "/storage/v1/object/move",
         R"({"bucketId":"users","sourceKey":")" + userId + R"(/note.txt","destinationKey":")" + userId + R"(/moved.txt"})"},
        {"DELETE", "/storage/v1/object/users", R"({"prefixes":[")" + userId + R"(/moved.txt"]})"},
        {"POST", "/functions/v1/echo-stream", R"({"chunks":["a","b"]})"},
        {"GET", "/auth/v1/user", ""},
        {"POST", "/auth/v1/token?grant_type=refresh_token", R"({"refresh_token":"none"})"},
    };
    auto c = http();
    const BadRunResult run = runBadRequests(goods, 3000, 63, [&](const BadRequest& bad) { return status(c, bad); });
    EXPECT_EQ(run.sent, 3000u);
    EXPECT_TRUE(run.failures.empty()) << run.failures.front();
    const BackendReply after = send("GET", "/rest/v1/organisations?select=name", {});
    EXPECT_EQ(after.status, 200);
    EXPECT_EQ(send("GET", "/auth/v1/user", {}).status, 200);
}

} // namespace
} // namespace pellum::test

namespace pellum::test {
namespace {

// An answer nested 100,000 deep is a clear error of that request, read or refused; the
// client does not crash on it.
TEST(BackendClientBoundsTest, AnAnswerNestedTooDeepIsAFormatError)
{
    const std::string deep = "[" + deepArray(99999) + "]";
    {
        FixedAnswerServer backend(200, deep);
        auto client = await(supabase::SupabaseClient::create(
            {backend.url(), "", std::make_shared<supabase::InMemorySecretStore>(), "supabase.session"}));
        try {
            await(client->schema("public").from("organisations").select("name").execute());
            ADD_FAILURE() << "a deep answer was read";
        } catch (const FormatError& e) {
            EXPECT_NE(std::string(e.what()).find("nested too deep"), std::string::npos) << e.what();
        }
    }
    FixedAnswerServer failing(400, R"({"code":"X","message":)" + deep + "}");
    auto client = await(supabase::SupabaseClient::create(
        {failing.url(), "", std::make_shared<supabase::InMemorySecretStore>(), "supabase.session"}));
    try {
        await(client->schema("public").from("organisations").select("name").execute());
        ADD_FAILURE() << "a failed answer was read";
    } catch (const supabase::PostgrestException& e) {
        EXPECT_EQ(e.status(), 400);
    }
}

} // namespace
} // namespace pellum::test
