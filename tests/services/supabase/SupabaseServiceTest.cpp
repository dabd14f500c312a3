/*
 * Checks how the service restores, renews and ends a session, and which URL, key and tokens it
 * hands to the native core. The core is a recorder that appends each call, so a position in its
 * token list is a point in time: entry 0 comes from initialize, later ones from sign-in, refresh
 * and sign-out. Tests call settle before they read what an auth call caused. Further tests leave
 * the service out and use bare clients to pin the error codes, token rotation and rate limit of
 * auth.
 */
#include "services/supabase/SupabaseErrors.h"
#include "services/supabase/SupabaseService.h"
#include "tests/services/supabase/BackendFixture.h"

#include <optional>
#include <vector>

namespace pellum::test {
namespace {

using namespace supabase;

// Appends instead of keeping the latest value, so tests can check how often and in which order the
// core was called.
struct RecordingCore : NativeCoreAuthSink
{
    void initSupabase(const std::string& url, const std::string& key) override { inits.emplace_back(url, key); }
    void refreshSupabaseToken(const std::optional<std::string>& token) override { tokens.push_back(token); }

    std::vector<std::pair<std::string, std::string>> inits;
    // An entry of nullopt is a call that said "no token", which differs from no call having been
    // made.
    std::vector<std::optional<std::string>> tokens;
};

// The store and the recorder are shared with the service, so a test can prepare them before the
// start and look into them afterwards. GoogleTest builds a new fixture object for each test, so
// both begin empty.
class SupabaseServiceTest : public BackendFixture
{
protected:
    // The service is returned before its start; each test awaits initialize itself, which lets one
    // of them probe the accessors too early.
    std::unique_ptr<SupabaseService> makeService()
    {
        return std::make_unique<SupabaseService>(
            SupabaseService::Dependencies{m_server->url(), "anon-key", m_store, m_core});
    }

    std::shared_ptr<InMemorySecretStore> m_store = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<RecordingCore> m_core = std::make_shared<RecordingCore>();
};

TEST_F(SupabaseServiceTest, StartWithoutSessionGivesCoreNoToken)
{
    auto service = makeService();
    await(service->initialize());
    ASSERT_EQ(m_core->inits.size(), 1u);
    EXPECT_EQ(m_core->inits[0].first, m_server->url());
    EXPECT_EQ(m_core->inits[0].second, "anon-key");
    // The core is told explicitly that there is no token. The size is asserted, not just expected,
    // because the next line indexes the list.
    ASSERT_EQ(m_core->tokens.size(), 1u);
    EXPECT_EQ(m_core->tokens[0], std::nullopt);
    EXPECT_FALSE(service->session());
    EXPECT_FALSE(service->currentUser());
    EXPECT_FALSE(service->currentUserId());
}

TEST_F(SupabaseServiceTest, StartWithStoredSessionRestoresItAndHandsItsToken)
{
    {
        // Plays an earlier run: a client on the same store signs in, and settle gives the session
        // time to be stored before the client goes away.
        auto client = makeClient(m_store);
        signIn(*client, "ada@example.com");
        settle();
    }
    ASSERT_TRUE(m_store->peek("supabase.session"));
    auto service = makeService();
    await(service->initialize());
    ASSERT_TRUE(service->session());
    EXPECT_EQ(service->currentUser()->email, "ada@example.com");
    EXPECT_EQ(service->currentUserId(), service->session()->user.id);
    // One entry only: the restored token is the first thing the core hears, with no empty token
    // ahead of it.
    ASSERT_EQ(m_core->tokens.size(), 1u);
    EXPECT_EQ(m_core->tokens[0], service->session()->accessToken);
    // The restored session works against the backend.
    EXPECT_EQ(await(service->auth().getUser()).id, *service->currentUserId());
}

TEST_F(SupabaseServiceTest, SignInRefreshAndSignOutEachReachTheCore)
{
    auto service = makeService();
    await(service->initialize());
    auto& auth = service->auth();
    await(auth.signInWithOtp("bob@example.com"));
    // The code exists only after signInWithOtp for the same address, as codeFor's result is
    // dereferenced unchecked.
    await(auth.verifyOtp("bob@example.com", *m_server->codeFor("bob@example.com")));
    settle();
    const std::string first = service->session()->accessToken;
    // Entry 0 is the nullopt from initialize, so the sign-in lands at 1, the refresh at 2 and the
    // sign-out at 3.
    ASSERT_EQ(m_core->tokens.size(), 2u);
    EXPECT_EQ(m_core->tokens[1], first);

    const Session refreshed = await(auth.refreshSession());
    settle();
    EXPECT_NE(refreshed.refreshToken, "");
    ASSERT_EQ(m_core->tokens.size(), 3u);
    EXPECT_EQ(m_core->tokens[2], refreshed.accessToken);

    await(auth.signOut());
    settle();
    ASSERT_EQ(m_core->tokens.size(), 4u);
    EXPECT_EQ(m_core->tokens[3], std::nullopt);
    EXPECT_FALSE(service->session());
    // Signing out also removes the stored session, so a later start would find nothing to restore.
    EXPECT_FALSE(m_store->peek("supabase.session"));
    EXPECT_EQ(m_core->inits.size(), 1u);
}

TEST_F(SupabaseServiceTest, ConcurrentInitialisersInitialiseOnce)
{
    auto service = makeService();
    auto a = service->initialize();
    // The second call is made before the first is awaited, so the two overlap; both must complete,
    // with one init and one token between them.
    auto b = service->initialize();
    await(a);
    await(b);
    EXPECT_EQ(m_core->inits.size(), 1u);
    EXPECT_EQ(m_core->tokens.size(), 1u);
}

TEST_F(SupabaseServiceTest, AccessorsBeforeInitialisationFail)
{
    auto service = makeService();
    // Before initialize the accessors throw, whereas after it session() answers empty when nobody
    // is signed in.
    EXPECT_THROW(service->client(), StateError);
    EXPECT_THROW((void)service->session(), StateError);
}

TEST_F(SupabaseServiceTest, MissingNativeCoreFailsInitialisation)
{
    // Construction accepts the null core; the error comes out of the awaited initialize.
    SupabaseService service({m_server->url(), "anon-key", m_store, nullptr});
    EXPECT_THROW(await(service.initialize()), StateError);
}

class ShortTokenTest : public SupabaseServiceTest
{
protected:
    // Two seconds of token life bring the automatic refresh well inside the five seconds the test
    // waits.
    void adjust(backend::BackendOptions& options) override { options.auth.accessTtlSeconds = 2; }
};

TEST_F(ShortTokenTest, AutomaticRefreshHandsTheNewToken)
{
    auto service = makeService();
    await(service->initialize());
    signIn(service->client(), "cy@example.com");
    settle();
    // An access token issued again within the same second carries the same claims, so the
    // refresh shows in the rotated refresh token, and the core gets the session's new token.
    const std::string firstRefresh = service->session()->refreshToken;
    // Three entries are the empty start, the sign-in and the automatic refresh; the test never
    // calls refreshSession itself.
    ASSERT_TRUE(spinUntil([&] { return m_core->tokens.size() >= 3; }, std::chrono::seconds(5)));
    EXPECT_NE(service->session()->refreshToken, firstRefresh);
    EXPECT_EQ(m_core->tokens[2], service->session()->accessToken);
}

TEST_F(SupabaseServiceTest, RefusedRefreshTokenEndsTheSession)
{
    auto service = makeService();
    await(service->initialize());
    signIn(service->client(), "dan@example.com");
    // The fault is added after the sign-in and answers a single request under the token path, so
    // the refresh below is what meets it.
    m_server->addFault([] { pellum::backend::Fault f; f.pathPrefix = "/auth/v1/token"; f.refreshTokenNotFound = true; f.remaining = 1; return f; }());
    try {
        await(service->auth().refreshSession());
        FAIL() << "refresh should fail";
    } catch (const AuthApiException& e) {
        EXPECT_EQ(e.code(), "refresh_token_not_found");
        EXPECT_EQ(e.status(), 400);
    }
    settle();
    // A refused refresh acts like a sign-out: the session goes, the core gets nullopt and getUser
    // finds no session.
    EXPECT_FALSE(service->session());
    EXPECT_EQ(m_core->tokens.back(), std::nullopt);
    EXPECT_THROW(await(service->auth().getUser()), AuthSessionMissingException);
}

TEST_F(SupabaseServiceTest, RotatedRefreshTokenCannotBeUsedTwice)
{
    auto client = makeClient();
    // Keeps the tokens as they were before the refresh below rotates them.
    const Session first = signIn(*client, "eve@example.com");
    await(client->auth().refreshSession());
    // Replaying the old token through a second client is refused and ends that session.
    auto store = std::make_shared<InMemorySecretStore>();
    // Written under the key and in the JSON form that the client uses for its own session, and
    // before the second client is made, so that client starts out with the used token.
    await(store->write("supabase.session", first.toJson().dump()));
    auto replay = makeClient(store);
    try {
        await(replay->auth().refreshSession());
        FAIL() << "a used refresh token must be refused";
    } catch (const AuthApiException& e) {
        EXPECT_EQ(e.code(), "refresh_token_already_used");
    }
    // The first client holds the newer token and has not used it yet, but the replay has ended the
    // session for it as well.
    EXPECT_THROW(await(client->auth().refreshSession()), AuthApiException);
}

TEST_F(SupabaseServiceTest, AuthErrorKinds)
{
    auto client = makeClient();
    try {
        await(client->auth().signInWithOtp("not an address"));
        FAIL();
    } catch (const AuthApiException& e) {
        EXPECT_EQ(e.code(), "email_address_invalid");
    }
    await(client->auth().signInWithOtp("fay@example.com"));
    try {
        // Seven characters can never equal an issued code, which has six. A wrong code is reported
        // as otp_expired too.
        await(client->auth().verifyOtp("fay@example.com", "000000x"));
        FAIL();
    } catch (const AuthApiException& e) {
        EXPECT_EQ(e.code(), "otp_expired");
        EXPECT_EQ(e.status(), 403);
    }
    EXPECT_THROW(await(client->auth().getUser()), AuthSessionMissingException);
    // A 503 answer and an unreachable server both surface as the retryable kind, not as
    // AuthApiException. The fault is used up by one request, so the offline case after it is
    // tested on its own.
    m_server->addFault([] { pellum::backend::Fault f; f.pathPrefix = "/auth/v1/otp"; f.status = 503; f.remaining = 1; return f; }());
    EXPECT_THROW(await(client->auth().signInWithOtp("fay@example.com")), AuthRetryableFetchException);
    m_server->setOffline(true);
    EXPECT_THROW(await(client->auth().signInWithOtp("fay@example.com")), AuthRetryableFetchException);
    m_server->setOffline(false);
    // Sending works again at once, so the earlier failures leave nothing behind in the client.
    await(client->auth().signInWithOtp("fay@example.com"));
}

class RateLimitTest : public BackendFixture
{
protected:
    // AuthErrorKinds requests codes for one address repeatedly under the fixture's usual options;
    // the 60 seconds here make the second request fall inside the interval.
    void adjust(backend::BackendOptions& options) override { options.auth.codeIntervalSeconds = 60; }
};

TEST_F(RateLimitTest, SecondCodeWithinTheIntervalAnswers429)
{
    auto client = makeClient();
    await(client->auth().signInWithOtp("gil@example.com"));
    try {
        await(client->auth().signInWithOtp("gil@example.com"));
        FAIL();
    } catch (const AuthApiException& e) {
        EXPECT_EQ(e.status(), 429);
        EXPECT_EQ(e.code(), "over_email_send_rate_limit");
    }
}

TEST_F(BackendFixture, CodeIsReadableThroughTheTestEndpoint)
{
    auto client = makeClient();
    await(client->auth().signInWithOtp("Hal@Example.com "));
    HttpClient http;
    HttpRequest request;
    request.url = QUrl(QString::fromStdString(m_server->url() + "/__test/otp?email=hal%40example.com"));
    const HttpResponse response = await(http.send(request));
    ASSERT_EQ(response.status, 200);
    const auto body = nlohmann::json::parse(response.body.toStdString());
    // The code is read as a string, which keeps leading zeros and makes the length of six
    // meaningful.
    EXPECT_EQ(body["code"].get<std::string>().size(), 6u);
    EXPECT_EQ(body["code"], *m_server->codeFor("hal@example.com"));
}

} // namespace
} // namespace pellum::test
