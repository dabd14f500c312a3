/*
 * Logs in to a test homeserver over HTTP, with signed backend tokens and with passwords, and
 * checks the status, the error code and the identity that come back. Tokens are signed here with
 * the secret the fixture shares with the server, so a case can forge or expire one at will. Access
 * tokens from a login are then used on later calls to see whether they still hold. The mapping
 * from subject to localpart is also tested directly, without a server.
 */
#include "tests/testing/homeserver/HomeserverFixture.h"

#include "testing/common/TokenSigner.h"
#include "testing/homeserver/MatrixIds.h"

#include <httplib.h>

#include <chrono>

namespace pellum::test {
namespace {

// Whole seconds since the Unix epoch, the unit of a token's exp claim.
std::int64_t nowSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

class AccountsTest : public HomeserverFixture
{
protected:
    Reply jwtLogin(const std::string& token)
    {
        return call("POST", "/_matrix/client/v3/login",
                    {{"type", "org.matrix.login.jwt"}, {"token", token}, {"initial_device_display_name", "Desk (linux)"}});
    }
    // Signs the claims for the subject; passing another secret gives a well-formed token whose
    // signature the server must refuse.
    std::string backendToken(const std::string& subject, std::int64_t expiresAt, const std::string& secret = kSecret)
    {
        return standin::TokenSigner(secret).sign({{"sub", subject}, {"role", "authenticated"}, {"exp", expiresAt}});
    }
};

TEST_F(AccountsTest, BackendTokenLoginMakesTheAccountOfTheSubjectOnce)
{
    // A lower-case UUID passes through the localpart mapping unchanged, so the user id can be
    // compared with the subject as it stands.
    const std::string subject = "5f0c8a52-8d1e-4c4b-9a57-0e6f7d3b2a10";
    const Reply first = jwtLogin(backendToken(subject, nowSeconds() + 600));
    ASSERT_EQ(first.status, 200) << first.raw;
    EXPECT_EQ(first.body["user_id"], "@" + subject + ":pellum.test");
    EXPECT_FALSE(first.body["device_id"].get<std::string>().empty());

    const Reply second = jwtLogin(backendToken(subject, nowSeconds() + 600));
    ASSERT_EQ(second.status, 200);
    EXPECT_EQ(second.body["user_id"], first.body["user_id"]);
    // No device id was sent, so the second login gets a new device and token on the same account.
    EXPECT_NE(second.body["device_id"], first.body["device_id"]);
    EXPECT_NE(second.body["access_token"], first.body["access_token"]);

    // The first token must still work after the second login and stay tied to its own device.
    const Reply who = call("GET", "/_matrix/client/v3/account/whoami", nullptr, first.body["access_token"].get<std::string>());
    EXPECT_EQ(who.status, 200);
    EXPECT_EQ(who.body["user_id"], first.body["user_id"]);
    EXPECT_EQ(who.body["device_id"], first.body["device_id"]);
}

// Each case spoils one thing and must get the same answer. The expired token ended one second ago,
// and the subjectless one carries an empty sub claim rather than none.
TEST_F(AccountsTest, BackendTokenLoginRefusesForgedExpiredAndSubjectlessTokens)
{
    const struct
    {
        const char* name;
        std::string token;
    } cases[] = {
        {"other secret", backendToken("a-user", nowSeconds() + 600, "some-other-secret-0123456789")},
        {"expired", backendToken("a-user", nowSeconds() - 1)},
        {"no subject", backendToken("", nowSeconds() + 600)},
        {"not a token", "not.a.token"},
    };
    for (const auto& c : cases) {
        const Reply r = jwtLogin(c.token);
        EXPECT_EQ(r.status, 403) << c.name;
        // Reading with a default makes a missing errcode fail the comparison instead of throwing.
        EXPECT_EQ(r.body.value("errcode", ""), "M_FORBIDDEN") << c.name;
        EXPECT_FALSE(r.body.contains("access_token")) << c.name;
    }
}

// An upper-case letter becomes an underscore and its lower-case form, an underscore is doubled,
// and other characters outside the allowed set become = and their hex code: a space gives =20 and
// @ gives =40. The doubling keeps subjects apart: Ab becomes _ab, while _ab becomes __ab.
TEST(MatrixIdsTest, LocalpartFromSubjectIsAValidLocalpartAndKeepsLowerCaseUuids)
{
    const struct
    {
        const char* subject;
        const char* localpart;
    } cases[] = {
        {"5f0c8a52-8d1e-4c4b-9a57-0e6f7d3b2a10", "5f0c8a52-8d1e-4c4b-9a57-0e6f7d3b2a10"},
        {"5F0C8A52", "5_f0_c8_a52"},
        {"snake_case", "snake__case"},
        {"a b@c", "a=20b=40c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(homeserver::ids::localpartFromSubject(c.subject), c.localpart);
        EXPECT_TRUE(homeserver::ids::isLocalpart(homeserver::ids::localpartFromSubject(c.subject)));
    }
    // Distinct subjects stay distinct accounts.
    EXPECT_NE(homeserver::ids::localpartFromSubject("Ab"), homeserver::ids::localpartFromSubject("_ab"));
}

TEST_F(AccountsTest, PasswordLoginChecksThePasswordAndReusesAGivenDevice)
{
    const MatrixUser alice = makeUser("alice");
    // The account exists, so the refusal comes from the password alone.
    const Reply wrong = call("POST", "/_matrix/client/v3/login",
                             {{"type", "m.login.password"}, {"user", "alice"}, {"password", "nope"}});
    EXPECT_EQ(wrong.status, 403);
    EXPECT_EQ(wrong.body["errcode"], "M_FORBIDDEN");
    const MatrixUser again = login("alice", alice.deviceId);
    EXPECT_EQ(again.deviceId, alice.deviceId);
    // The credentials from before the second login are still accepted, although that login reused
    // their device.
    EXPECT_EQ(call("GET", "/_matrix/client/v3/account/whoami", nullptr, alice).status, 200);
}

// Both refusals are 401, but the error code tells a client whether its token is no longer known or
// was never sent.
TEST_F(AccountsTest, TokensAreRefusedAfterLogoutAndWhenUnknownOrMissing)
{
    const MatrixUser alice = makeUser("alice");
    ASSERT_EQ(call("POST", "/_matrix/client/v3/logout", Json::object(), alice).status, 200);
    const Reply after = call("GET", "/_matrix/client/v3/account/whoami", nullptr, alice);
    EXPECT_EQ(after.status, 401);
    EXPECT_EQ(after.body["errcode"], "M_UNKNOWN_TOKEN");
    const Reply missing = call("GET", "/_matrix/client/v3/account/whoami");
    EXPECT_EQ(missing.status, 401);
    EXPECT_EQ(missing.body["errcode"], "M_MISSING_TOKEN");
}

TEST_F(AccountsTest, BodiesThatAreNotJsonObjectsAreRefused)
{
    const MatrixUser alice = makeUser("alice");
    // The broken text is posted with a plain client because it cannot be written as a Json value.
    httplib::Client client("127.0.0.1", server().port());
    auto r = client.Post("/_matrix/client/v3/createRoom", {{"Authorization", "Bearer " + alice.token}}, "{nope",
                         "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_EQ(Json::parse(r->body)["errcode"], "M_NOT_JSON");
    // An array parses as JSON but is not an object, so the error code differs from the one for
    // unreadable text.
    const Reply list = call("POST", "/_matrix/client/v3/createRoom", Json::array({1}), alice);
    EXPECT_EQ(list.status, 400);
    EXPECT_EQ(list.body["errcode"], "M_BAD_JSON");
}

class LoginLimitTest : public HomeserverFixture
{
protected:
    // Two logins a minute let the test reach the limit with its third request.
    void adjust(homeserver::HomeserverOptions& o) override { o.loginsPerMinute = 2; }
};

TEST_F(LoginLimitTest, LoginsOverTheLimitAreToldHowLongToWait)
{
    // The user does not exist, so the first two attempts fail with 403, yet they still use up the
    // allowance and the third gets 429.
    const Json body = {{"type", "m.login.password"}, {"user", "nobody"}, {"password", "x"}};
    EXPECT_EQ(call("POST", "/_matrix/client/v3/login", body).status, 403);
    EXPECT_EQ(call("POST", "/_matrix/client/v3/login", body).status, 403);
    const Reply limited = call("POST", "/_matrix/client/v3/login", body);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.body["errcode"], "M_LIMIT_EXCEEDED");
    EXPECT_GT(limited.body["retry_after_ms"].get<int>(), 0);
}

} // namespace
} // namespace pellum::test
