// What one request may carry to the backend stand-in: a body up to the body limit nested
// no deeper than the nesting limit, filters and embeddings nested as little; refusals in
// each area's error shape; and a seeded run of mutated requests it survives.
#include "core/errors/Errors.h"
#include "services/supabase/SupabaseErrors.h"
#include "tests/services/supabase/BackendFixture.h"
#include "tests/support/BadRequests.h"
#include "tests/support/FixedAnswerServer.h"
#include "testing/backend/RestEngine.h"
#include "testing/common/RequestBody.h"
#include "testing/common/TokenSigner.h"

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
        // The object check comes first because the body may also be an array, null or a discarded
        // parse result; those give an empty text, as does an object without either key.
        for (const char* key : {"message", "msg"})
            if (body.is_object() && body.contains(key) && body[key].is_string())
                return body[key].get<std::string>();
        return {};
    }
};

//! "(((...)))" around \a inner, \a depth levels.
std::string nestedParens(std::size_t depth, const std::string& inner)
{
    // A depth of 2 around "x" gives "((x))", and 0 gives "x" alone.
    return std::string(depth, '(') + inner + std::string(depth, ')');
}

class BackendBoundsTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the client and the sign-in need its running
        // server.
        BackendFixture::SetUp();
        client = makeClient();
        const auto session = signIn(*client, "bounds@example.com");
        userId = session.user.id;
        headers = {{"Authorization", "Bearer " + session.accessToken}};
    }

    // Each call opens a client of its own. The ten-second timeouts turn a backend that hangs into
    // a failed request instead of a stalled test.
    httplib::Client http() const
    {
        httplib::Client c(m_server->url());
        c.set_read_timeout(10, 0);
        c.set_write_timeout(10, 0);
        return c;
    }

    // Returns 0 when no answer came, which no expected status matches. Any method other than the
    // four named is sent as DELETE. The answer is parsed without exceptions, so a body that is no
    // JSON becomes a discarded value in m_last, and a missing answer becomes null.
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
        // The request must run before m_last is read, because it is this call that fills it.
        const int s = status(c, {method, path, body});
        return {s, m_last};
    }

    //! \a method on \a path with \a extra headers and, unless \a signedIn is false, the
    //! user's token.
    BackendReply sendWith(const std::string& method, const std::string& path, const std::string& body,
                          const httplib::Headers& extra, bool signedIn = true)
    {
        // The headers are a multimap, so insert() adds a second Authorization entry beside the
        // first and does not replace it. A test that brings its own token therefore passes
        // signedIn as false, which empties the set first; the user's headers are put back
        // afterwards for the next request.
        const httplib::Headers kept = headers;
        if (!signedIn)
            headers.clear();
        headers.insert(extra.begin(), extra.end());
        BackendReply reply = send(method, path, body);
        headers = kept;
        return reply;
    }

    std::shared_ptr<supabase::SupabaseClient> client;
    // Also the first folder of the storage keys the tests write to.
    std::string userId;
    httplib::Headers headers;

private:
    // Mutable because status() is const yet has to hand over the answer's body as well as its
    // status.
    mutable json m_last;
};

TEST_F(BackendBoundsTest, TheRequestLogNamesABinaryBodyByItsSizeAndKeepsTheOthers)
{
    // The length is given explicitly, so the string holds exactly the 10 bytes the log entry is
    // expected to name. The last two, 0xff and 0xfe, cannot occur in UTF-8, so the body cannot
    // stand in a JSON log as it is.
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

TEST_F(BackendBoundsTest, AClientKeepsItsConnectionForRequestAfterRequest)
{
    // One client is shared by all twelve requests; send() would open a new connection each time
    // and prove nothing about reuse.
    auto c = http();
    c.set_keep_alive(true);
    for (int i = 0; i < 12; ++i) {
        const httplib::Result r = c.Post("/functions/v1/echo", headers, R"({"n":1})", "application/json");
        ASSERT_TRUE(r) << "request " << i;
        EXPECT_EQ(r->status, 200);
        // A "close" here would mean the backend ends the connection after the answer, even though
        // the request itself succeeded.
        EXPECT_NE(r->get_header_value("Connection"), "close") << "request " << i << " ended its connection";
    }
}

TEST_F(BackendBoundsTest, ABodyAtTheLimitIsReadAndOneByteMoreIsTooLarge)
{
    const std::string frame = R"({"chunks":[""]})";
    // The frame is 15 bytes long, so a padding of size - 15 makes the whole body exactly size
    // bytes.
    const auto body = [&](std::size_t size) { return R"({"chunks":[")" + std::string(size - frame.size(), 'p') + "\"]}"; };
    const BackendReply fits = send("POST", "/functions/v1/echo-stream", body(kRequestBodyLimit));
    EXPECT_EQ(fits.status, 200);
    const BackendReply over = send("POST", "/functions/v1/echo-stream", body(kRequestBodyLimit + 1));
    EXPECT_EQ(over.status, 413);
    EXPECT_EQ(over.body.value("code", std::string()), "validation_failed");
    // The padding alone fills the limit, so the JSON around it takes the body over. The status is
    // the same 413, but the code is the one of the REST area.
    const BackendReply overRpc = send("POST", "/rest/v1/rpc/generate_unique_username",
                                      R"({"p_name":")" + std::string(kRequestBodyLimit, 'p') + "\"}");
    EXPECT_EQ(overRpc.status, 413);
    EXPECT_EQ(overRpc.body.value("code", std::string()), "PGRST102");
}

TEST_F(BackendBoundsTest, NestingAtTheLimitIsReadAndOneLevelMoreIsRefusedInTheAreasShape)
{
    // One place that reads nested input. The areas differ in the key that holds the code ("code",
    // "error" or "error_code"), so each case carries its own.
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::size_t depth : {kRequestNestingLimit, kRequestNestingLimit + 1}) {
            std::string text = c.pattern;
            const bool query = c.method == "GET";
            // The object around "@@" already counts as one level, so the array is made one
            // shallower: with a limit of N, N - 1 arrays inside the braces make N. The logic tree
            // has nothing around it and takes the full depth in parentheses.
            const std::string nest = query ? nestedParens(depth, "name.eq.a") : deepArray(depth - c.outer);
            text.replace(text.find("@@"), 2, nest);
            // Only the query text is percent-encoded; a body goes out as it is.
            const BackendReply r = query ? send("GET", c.path + httplib::detail::encode_query_param(text), {})
                                         : send(c.method, c.path, text);
            const bool refusedForDepth = r.message().find("deeper than") != std::string::npos;
            if (depth == kRequestNestingLimit) {
                // At the limit the request may still be refused for another reason, such as a
                // field the endpoint does not take. So the test asks only that depth is not the
                // complaint and that no server error comes back.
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

//! One cut-down hostile request and the refusal it gets, in its area's error shape.
struct HostileCase
{
    // Shown as the trace of a failing case, so it should tell the cases apart.
    std::string name;
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers extra;
    //! Sent with the user's token; false for the anon key alone (or a forged token in extra).
    bool signedIn;
    int status;
    const char* codeKey;
    json code;
};

TEST_F(BackendBoundsTest, CutDownHostileRequestsGetTheirRefusalInTheAreasShapeAndTheBackendGoesOn)
{
    // A file, and a folder with a file in it, for the keys that clash with them.
    ASSERT_EQ(send("POST", "/storage/v1/object/users/" + userId + "/f.txt", "x").status, 200);
    ASSERT_EQ(send("POST", "/storage/v1/object/users/" + userId + "/d/g.txt", "x").status, 200);
    std::string embed = "*";
    // Built from the inside out: level 13 is the innermost embedding and level 0 the outermost.
    // The two tables alternate because each can embed the other, which gives 14 levels from only
    // two relations.
    for (int level = 13; level >= 0; --level)
        embed = std::string("*,") + (level % 2 == 0 ? "collection_record_field_values(" : "collection_records(") + embed + ")";
    std::string longKey = userId;
    // Grows by whole segments until the key has at least 1100 bytes, past the 1024 that the key
    // length test finds to be the most accepted.
    while (longKey.size() < 1100)
        longKey += "/" + std::string(200, 's');
    const std::string mine = "/storage/v1/object/users/" + userId;
    std::vector<HostileCase> cases = {
        {"nested embeds", "GET", "/rest/v1/collection_records?select=" + embed, "", {}, true, 400, "code", "PGRST100"},
        {"non-UTF-8 filter value", "GET", "/rest/v1/organisations?created_at=eq.%ff", "", {}, false, 400, "code", "22007"},
        {"non-UTF-8 column", "GET", "/rest/v1/organisations?%ff=eq.1", "", {}, false, 400, "code", "42703"},
        {"non-UTF-8 order", "GET", "/rest/v1/organisations?order=%ff", "", {}, false, 400, "code", "42703"},
        {"non-UTF-8 select", "GET", "/rest/v1/organisations?select=%ff", "", {}, false, 400, "code", "42703"},
        {"non-UTF-8 update filter", "PATCH", "/rest/v1/organisations?created_at=eq.%ff", R"({"name":"n"})", {}, true, 400, "code", "22007"},
        {"non-UTF-8 delete filter", "DELETE", "/rest/v1/organisations?created_at=eq.%ff", "", {}, true, 400, "code", "22007"},
        {"non-UTF-8 schema", "POST", "/rest/v1/rpc/generate_unique_username", R"({"p_full_name":"A"})",
         {{"Content-Profile", "\xff"}}, false, 406, "code", "PGRST106"},
        {"unknown schema", "POST", "/rest/v1/rpc/generate_unique_username", R"({"p_full_name":"A"})",
         {{"Content-Profile", "%ff"}}, false, 406, "code", "PGRST106"},
        {"verification type of another type", "POST", "/auth/v1/verify", R"({"email":"a@example.com","token":"1","type":5})", {},
         false, 400, "error_code", "validation_failed"},
        {"file under a file", "POST", mine + "/f.txt/g.txt", "x", {}, true, 409, "error", "InvalidKey"},
        {"file onto a folder", "POST", mine + "/d", "x", {{"x-upsert", "true"}}, true, 409, "error", "InvalidKey"},
        {"move under a file", "POST", "/storage/v1/object/move",
         json{{"bucketId", "users"}, {"sourceKey", userId + "/d/g.txt"}, {"destinationKey", userId + "/f.txt/h.txt"}}.dump(), {},
         true, 409, "error", "InvalidKey"},
        {"key past the length limit", "GET", "/storage/v1/object/public/users/" + longKey, "", {}, false, 400, "error", "InvalidKey"},
    };
    // Correctly signed tokens whose caller claims are of the wrong type.
    const standin::TokenSigner signer(backend::kDevelopmentJwtSecret);
    // Two claims, four wrong values and four endpoints add 32 cases to the list.
    for (const char* claim : {"sub", "session_id"})
        for (const json& wrong : {json(nullptr), json(5), json::array({1}), json{{"a", 1}}}) {
            // The expiry lies far in the future and the other claims are well formed, so the one
            // replaced below is the only reason left for a refusal.
            json claims = {{"sub", userId}, {"session_id", "s"}, {"role", "authenticated"}, {"exp", 4102444800}};
            claims[claim] = wrong;
            const httplib::Headers forged = {{"Authorization", "Bearer " + signer.sign(claims)}};
            const std::string what = std::string(claim) + " " + wrong.dump() + " at ";
            cases.push_back({what + "the user", "GET", "/auth/v1/user", "", forged, false, 401, "error_code", "bad_jwt"});
            cases.push_back({what + "a table", "GET", "/rest/v1/organisations", "", forged, false, 401, "code", "bad_jwt"});
            cases.push_back({what + "storage", "POST", mine + "/t.txt", "x", forged, false, 401, "error", "bad_jwt"});
            // The model proxy reports the same bad token with its own code, "unauthorized", not
            // "bad_jwt".
            cases.push_back({what + "the model proxy", "POST", "/functions/v1/chat/completions", "{}", forged, false, 401, "code",
                             "unauthorized"});
        }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BackendReply r = sendWith(c.method, c.path, c.body, c.extra, c.signedIn);
        EXPECT_EQ(r.status, c.status) << r.body.dump();
        EXPECT_EQ(r.body.value(c.codeKey, json()), c.code) << r.body.dump();
        // A refusal must also carry a text, under whichever of the two keys message() looks for.
        EXPECT_FALSE(r.message().empty()) << r.body.dump();
    }
    // The user's own token still works after the whole list, for the account and for a table read.
    EXPECT_EQ(send("GET", "/auth/v1/user", {}).status, 200);
    EXPECT_EQ(send("GET", "/rest/v1/organisations?select=name", {}).status, 200);
}

TEST_F(BackendBoundsTest, ATokenAcceptedBeforeIsStillRefusedOnceExpiredChangedOrSignedOut)
{
    ASSERT_EQ(send("GET", "/auth/v1/user", {}).status, 200);
    // Past its hour, then back: expiry is read on every request.
    m_server->setClockOffset(std::chrono::hours(2));
    const BackendReply late = send("GET", "/rest/v1/organisations?select=name", {});
    EXPECT_EQ(late.status, 401) << late.body.dump();
    EXPECT_EQ(late.body.value("code", json()), "bad_jwt");
    m_server->setClockOffset(std::chrono::seconds(0));
    EXPECT_EQ(send("GET", "/rest/v1/organisations?select=name", {}).status, 200);

    // One character of the signature changed.
    std::string token = headers.begin()->second;
    // Picks a letter that differs from the present last one in either case: "A" becomes "B", and
    // anything else becomes "A". The header value ends with the token's signature, so the claims
    // stay untouched.
    token.back() = token.back() == 'A' ? 'B' : 'A';
    const httplib::Headers changed = {{"Authorization", token}};
    // Sent twice, so that a token refused once is seen to be refused again when it returns.
    for (int i = 0; i < 2; ++i) {
        const BackendReply r = sendWith("GET", "/rest/v1/organisations?select=name", "", changed, false);
        EXPECT_EQ(r.status, 401) << r.body.dump();
        EXPECT_EQ(r.body.value("code", json()), "bad_jwt");
    }

    // Signed out: the same token names a session that is gone.
    auto c = http();
    const auto out = c.Post("/auth/v1/logout", headers, "", "application/json");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->status, 204);
    const BackendReply after = send("GET", "/auth/v1/user", {});
    // The signature and expiry still hold, so this is not the 401 for a bad token but a 403 saying
    // that the session is missing.
    EXPECT_EQ(after.status, 403) << after.body.dump();
    EXPECT_EQ(after.body.value("error_code", json()), "session_not_found");
}

TEST_F(BackendBoundsTest, EmbeddingsToTheDepthLimitAreReadAndOneLevelMoreIsRefused)
{
    // The Prefer header makes the insert return the new row, whose uid the seeding below needs.
    const BackendReply org = sendWith("POST", "/rest/v1/organisations", R"({"name":"Deep","country":"DE"})",
                                      {{"Prefer", "return=representation"}});
    ASSERT_EQ(org.status, 201) << org.body.dump();
    // A single record keeps the answer small. With the two values left below, each step from
    // record to values doubles the rows: 2 values, then 2 records, then 4 values, and so on down
    // to the limit.
    m_server->seedCollection({{"organisation", org.body[0]["uid"]}, {"user", userId}, {"records", 1}, {"files", false},
                              {"chats", false}});
    // One record with two values, each leading back to the record.
    m_server->seed("DELETE FROM collection_record_field_values WHERE rowid NOT IN "
                   "(SELECT rowid FROM collection_record_field_values ORDER BY rowid LIMIT 2)");
    // Wraps from the innermost level outwards. A depth of 2 gives
    // "*,collection_record_field_values(*,collection_records(*))", and 0 gives "*". The counter is
    // tested before it is lowered, so the unsigned value runs from depth - 1 down to 0.
    const auto select = [](std::size_t depth) {
        std::string text = "*";
        for (std::size_t level = depth; level-- > 0;)
            text = std::string("*,") + (level % 2 == 0 ? "collection_record_field_values(" : "collection_records(") + text + ")";
        return text;
    };
    const BackendReply deepest = send("GET", "/rest/v1/collection_records?select=" + select(backend::restquery::kDeepestEmbedding), {});
    ASSERT_EQ(deepest.status, 200) << deepest.body.dump().substr(0, 300);
    json level = deepest.body;
    // Follows the first entry down through every level, so a 200 whose inner embeddings were left
    // out or came back empty does not pass.
    for (std::size_t depth = 0; depth < backend::restquery::kDeepestEmbedding; ++depth) {
        ASSERT_TRUE(level.is_array() && !level.empty()) << depth;
        level = level[0][depth % 2 == 0 ? "collection_record_field_values" : "collection_records"];
        // A value leads back to one record, which arrives as an object. Wrapping it in an array
        // lets the next round index it like a list.
        if (level.is_object())
            level = json::array({level});
    }
    const BackendReply over = send("GET", "/rest/v1/collection_records?select=" + select(backend::restquery::kDeepestEmbedding + 1), {});
    EXPECT_EQ(over.status, 400);
    EXPECT_EQ(over.body.value("code", std::string()), "PGRST100");
    EXPECT_NE(over.message().find("nested deeper than"), std::string::npos) << over.message();
}

TEST_F(BackendBoundsTest, AnAnswerAtTheSizeLimitIsSentAndOneByteMoreIsRefused)
{
    const BackendReply org = sendWith("POST", "/rest/v1/organisations", R"({"name":"Big","country":"DE"})",
                                      {{"Prefer", "return=representation"}});
    ASSERT_EQ(org.status, 201) << org.body.dump();
    const std::string uid = org.body[0]["uid"].get<std::string>();
    const std::string column = "ai_business_context";
    // What a read counts for one shown column: its name, its value and six bytes around them.
    const std::size_t fits = backend::kLargestAnswerBytes - column.size() - 6;
    for (const std::size_t size : {fits, fits + 1}) {
        SCOPED_TRACE(size);
        // hex() writes two characters for each zero byte, so size / 2 + 1 bytes give at least one
        // more than needed, and substr() cuts to the exact length. For a size of 5: 3 bytes, 6
        // characters, cut to 5. The value is made inside the database and so never has to pass the
        // request body limit.
        m_server->seed("UPDATE organisations SET " + column + " = substr(hex(zeroblob(" + std::to_string(size / 2 + 1)
                       + ")), 1, " + std::to_string(size) + ") WHERE uid = '" + uid + "'");
        // Only the filled column is selected, as the size worked out above holds for that column
        // alone.
        const BackendReply r = send("GET", "/rest/v1/organisations?select=" + column + "&uid=eq." + uid, {});
        if (size == fits) {
            ASSERT_EQ(r.status, 200);
            EXPECT_EQ(r.body[0][column].get<std::string>().size(), size);
        } else {
            EXPECT_EQ(r.status, 400);
            EXPECT_EQ(r.body.value("code", std::string()), "54000");
            EXPECT_FALSE(r.body.value("hint", std::string()).empty());
        }
    }
    // The other columns of the same row are not held against a read that leaves them out.
    EXPECT_EQ(send("GET", "/rest/v1/organisations?select=name&uid=eq." + uid, {}).status, 200);
}

TEST_F(BackendBoundsTest, AKeyToTheLengthLimitIsTakenAndOneByteMoreIsRefused)
{
    std::string key = userId;
    // Stops while between 1 and 201 bytes are missing, so the last segment is at most 200 long,
    // like the others. With a 36-character id the loop ends at 840; a slash and 183 letters then
    // make 1024.
    while (key.size() + 201 < 1024)
        key += "/" + std::string(200, 'k');
    key += "/" + std::string(1024 - key.size() - 1, 'k');
    ASSERT_EQ(key.size(), 1024u);
    const BackendReply fits = send("POST", "/storage/v1/object/users/" + key, "bytes");
    EXPECT_EQ(fits.status, 200) << fits.body.dump();
    EXPECT_EQ(send("GET", "/storage/v1/object/public/users/" + key, {}).status, 200);
    // The extra letter lengthens the last segment and adds no new one, so only the total length
    // differs from the accepted key.
    const BackendReply over = send("POST", "/storage/v1/object/users/" + key + "k", "bytes");
    EXPECT_EQ(over.status, 400);
    EXPECT_EQ(over.body.value("error", std::string()), "InvalidKey");
}

TEST_F(BackendBoundsTest, BodiesNested50000DeepAreRefusedAndTheBackendGoesOn)
{
    for (const char* path : {"/rest/v1/rpc/generate_unique_username", "/rest/v1/organisations", "/functions/v1/echo-stream",
                             "/storage/v1/object/move", "/auth/v1/otp"}) {
        SCOPED_TRACE(path);
        // The array is the whole body here, far past the nesting limit. The refusal has to come
        // before anything walks the structure recursively, or the stack could run out.
        const BackendReply r = send("POST", path, deepArray(50000));
        EXPECT_EQ(r.status, 400);
    }
    // Dividing by 100 accepts any 4xx status, since what matters is that the request is refused as
    // the client's error.
    EXPECT_EQ(send("GET", "/rest/v1/organisations?or=" + nestedParens(3000, "name.eq.a"), {}).status / 100, 4);
    // An ordinary read afterwards shows that the backend is still running and still answers with
    // rows.
    const BackendReply after = send("GET", "/rest/v1/organisations?select=name", {});
    EXPECT_EQ(after.status, 200);
    EXPECT_TRUE(after.body.is_array());
}

TEST_F(BackendBoundsTest, AnObjectKeyThatIsNoUtf8IsRefusedAndNoFileIsMade)
{
    // The percent escapes decode to the bytes 0xff and 0xfe, which are never part of UTF-8.
    const BackendReply r = send("POST", "/storage/v1/object/users/" + userId + "/%ff%fe", "bytes");
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body.value("error", std::string()), "InvalidKey");
    // Reading gives 400 as well: the key itself is refused and not looked up as a missing file.
    EXPECT_EQ(send("GET", "/storage/v1/object/users/" + userId + "/%ff%fe", {}).status, 400);
}

TEST_F(BackendBoundsTest, AnEmptyPieceOfAStreamedAnswerDoesNotEndItEarly)
{
    auto c = http();
    // In chunked transfer coding a chunk of length zero marks the end of the body. The empty piece
    // must therefore not be written as a chunk, or the client would stop after "a" and never see
    // "b".
    const auto r = c.Post("/functions/v1/echo-stream", headers, R"({"chunks":["a","","b"]})", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "ab");
}

TEST_F(BackendBoundsTest, ASeededRunOfMutatedRequestsGetsNoServerErrorAndTheBackendGoesOn)
{
    // Well-formed requests that serve as the starting points for mutation. They cover tables,
    // procedures, storage, functions and sign-in, so a new kind of endpoint needs an entry here to
    // be part of the run.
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
    // All requests go through the one client above, and the callback returns the status, or 0 when
    // no answer came.
    const BadRunResult run = runBadRequests(goods, 3000, 63, [&](const BadRequest& bad) { return status(c, bad); });
    EXPECT_EQ(run.sent, 3000u);
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(run.failures.empty()) << run.failures.front();
    const BackendReply after = send("GET", "/rest/v1/organisations?select=name", {});
    EXPECT_EQ(after.status, 200);
    // The session from SetUp() has to outlast the run too, not only the server.
    EXPECT_EQ(send("GET", "/auth/v1/user", {}).status, 200);
}

//! A backend that wants the anon key, with or without its test endpoints.
class BackendRequestLogTest : public BackendFixture
{
protected:
    void adjust(backend::BackendOptions& options) override
    {
        // With a key set, a request without the matching apikey header is refused with 401.
        options.anonKey = "anon";
        options.testEndpoints = testEndpoints;
    }

    // Returns 0 when no answer came. Leaving the key out is how the tests provoke a refusal that
    // does not depend on the body.
    int post(const std::string& path, const std::string& body, bool withKey)
    {
        httplib::Client c(m_server->url());
        c.set_read_timeout(30, 0);
        c.set_write_timeout(30, 0);
        httplib::Headers h;
        if (withKey)
            h.emplace("apikey", "anon");
        const auto r = c.Post(path, h, body, "application/json");
        return r ? r->status : 0;
    }

    // Read by adjust(), so a derived fixture has to change it before the base set-up runs.
    bool testEndpoints = true;
};

TEST_F(BackendRequestLogTest, ARequestRefusedForItsKeyOrItsSizeIsLoggedWithoutItsBody)
{
    // Refused for the missing key, although its body is 2 MiB long; the next request has the key
    // and is refused for its size instead.
    EXPECT_EQ(post("/functions/v1/echo", std::string(2 * 1024 * 1024, 'x'), false), 401);
    EXPECT_EQ(post("/rest/v1/rpc/generate_unique_username", R"({"p":")" + std::string(kRequestBodyLimit, 'x') + "\"}", true),
              413);
    EXPECT_EQ(post("/functions/v1/echo", R"({"kept":true})", true), 200);
    const auto log = m_server->requests();
    // Refused requests are logged too, in the order they were sent; only their bodies are left
    // out.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].path, "/functions/v1/echo");
    EXPECT_TRUE(log[0].body.empty());
    EXPECT_TRUE(log[1].body.empty());
    EXPECT_EQ(log[2].body, R"({"kept":true})");
}

TEST_F(BackendRequestLogTest, TheLogKeepsTheNewestBodiesWithinItsBound)
{
    const std::size_t piece = 1024 * 1024;
    // Four pieces more than fit into the bound, so some must be dropped. A bound of 8 MiB, for
    // example, would mean 12 requests of 1 MiB.
    const std::size_t sent = backend::BackendServer::kLoggedBodyBytes / piece + 4;
    for (std::size_t i = 0; i < sent; ++i)
        ASSERT_EQ(post("/functions/v1/echo?n=" + std::to_string(i), std::string(piece, 'a'), true), 200);
    const auto log = m_server->requests();
    std::size_t kept = 0;
    for (const auto& r : log)
        kept += r.body.size();
    EXPECT_LE(kept, backend::BackendServer::kLoggedBodyBytes);
    // Fewer entries than requests shows that old entries leave the log altogether and do not stay
    // behind without their bodies.
    EXPECT_LT(log.size(), sent);
    ASSERT_FALSE(log.empty());
    // The number in the query identifies each request, so this proves that the newest one was
    // kept, and the next check that its body is whole.
    EXPECT_EQ(log.back().target, "/functions/v1/echo?n=" + std::to_string(sent - 1));
    EXPECT_EQ(log.back().body.size(), piece);
}

class BackendWithoutTestEndpointsTest : public BackendRequestLogTest
{
protected:
    void SetUp() override
    {
        // Has to come before the base set-up, so that adjust() sees the value when the options are
        // filled in.
        testEndpoints = false;
        BackendRequestLogTest::SetUp();
    }
};

TEST_F(BackendWithoutTestEndpointsTest, KeepsNoRequestLog)
{
    EXPECT_EQ(post("/functions/v1/echo", R"({"a":1})", true), 200);
    EXPECT_EQ(post("/functions/v1/echo", std::string(1024, 'x'), false), 401);
    // Neither the accepted nor the refused request leaves an entry when the test endpoints are
    // off.
    EXPECT_TRUE(m_server->requests().empty());
}

} // namespace
} // namespace pellum::test

namespace pellum::test {
namespace {

// An answer nested 100,000 deep is a clear error of that request, read or refused; the
// client does not crash on it.
TEST(BackendClientBoundsTest, AnAnswerNestedTooDeepIsAFormatError)
{
    // One bracket pair around 99,999 levels makes the 100,000.
    const std::string deep = "[" + deepArray(99999) + "]";
    {
        // The block ends this server and its client before the second pair is made.
        FixedAnswerServer backend(200, deep);
        auto client = await(supabase::SupabaseClient::create(
            {backend.url(), "", std::make_shared<supabase::InMemorySecretStore>(), "supabase.session"}));
        try {
            await(client->schema("public").from("organisations").select("name").execute());
            // Reaching this line means that nothing was thrown, which the catch below could not
            // report.
            ADD_FAILURE() << "a deep answer was read";
        } catch (const FormatError& e) {
            // The type alone would also fit other unreadable answers, so the text is checked for
            // the nesting.
            EXPECT_NE(std::string(e.what()).find("nested too deep"), std::string::npos) << e.what();
        }
    }
    // Here the depth sits inside the message of an error answer. The client must still raise its
    // usual request error with status 400, so a caller learns the status even though the body
    // cannot be read in full.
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
