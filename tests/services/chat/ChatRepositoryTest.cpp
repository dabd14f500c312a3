#include "tests/services/chat/ChatServiceFixture.h"

#include "services/chat/api/MatrixApi.h"
#include "services/chat/api/MatrixException.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace pellum::test {
namespace {

using nlohmann::json;
using namespace chat;

class ChatRepositoryTest : public ChatServiceTest
{
protected:
    //! A Matrix client holding a token the stand-in knows.
    std::unique_ptr<MatrixApi> signedInApi()
    {
        const auto login = hs->user("alice", "Alice", "ALICEDEV");
        token = QString::fromStdString(login.accessToken);
        // The client asks for the token through this callback, which reads the fixture's field, so
        // the client must not be used after the fixture is gone.
        return std::make_unique<MatrixApi>(QUrl(QString::fromStdString(hs->url())), [this] { return token; }, nullptr);
    }
    QString token;
};

TEST(MatrixExceptionTest, ErrorRepliesDecodeIntoTheirFields)
{
    const auto limited = MatrixException::fromResponse(429, R"({"errcode":"M_LIMIT_EXCEEDED","retry_after_ms":1500})");
    EXPECT_EQ(limited.errcode(), "M_LIMIT_EXCEEDED");
    EXPECT_EQ(limited.error(), "Unknown error");
    EXPECT_EQ(limited.retryAfterMs(), 1500);
    EXPECT_STREQ(limited.what(), "MatrixException: [429] M_LIMIT_EXCEEDED - Unknown error");
    // The wait hint counts for status 429; the same field in a 503 reply is ignored.
    EXPECT_FALSE(MatrixException::fromResponse(503, R"({"errcode":"M_X","retry_after_ms":5})").retryAfterMs());
    // Proxies may answer with HTML. The raw body is then kept in the error text, and the error
    // code becomes M_UNKNOWN.
    const auto html = MatrixException::fromResponse(429, "<html>busy</html>");
    EXPECT_EQ(html.errcode(), "M_UNKNOWN");
    EXPECT_EQ(html.error(), "Failed to parse error response: <html>busy</html>");
    EXPECT_FALSE(html.retryAfterMs());
    // The error code decides, not the status: M_FORBIDDEN counts even under a 500, while a 401
    // with M_UNKNOWN does not.
    EXPECT_TRUE(MatrixException::fromResponse(500, R"({"errcode":"M_FORBIDDEN"})").isAuthenticationError());
    EXPECT_FALSE(MatrixException::fromResponse(401, R"({"errcode":"M_UNKNOWN"})").isAuthenticationError());
}

struct RetryCase
{
    const char* name;
    json replies; // scripted whoami replies, in order
    // The expected pauses in milliseconds, one before each repeated run, so n entries mean n + 1
    // runs.
    std::vector<long long> waits;
    int failsWith; // status of the rethrown MatrixException; -1 network, 0 success
};

class RetryPolicyTest : public ChatRepositoryTest, public ::testing::WithParamInterface<RetryCase>
{
};

TEST_P(RetryPolicyTest, WhoamiFailuresWaitAndRethrowAsThePolicySays)
{
    const auto& c = GetParam();
    auto api = signedInApi();
    // Taken by copy, because the method and path are added here and the shared case must stay as
    // declared.
    for (auto reply : c.replies) {
        reply["method"] = "GET";
        reply["path"] = kAccountWhoami;
        script(reply);
    }
    // The operation is passed as a callable so that each run sends a fresh request; a future made
    // once could not be retried.
    auto result = ChatRepository::executeWithRetry<QJsonObject>([&] { return api->whoAmI(); }, "whoami test");
    EXPECT_EQ(drive(result), c.waits);
    ASSERT_TRUE(result.isReady());
    if (c.failsWith == 0) {
        EXPECT_TRUE(result.result().value("user_id").toString().startsWith("@alice:"));
    } else if (c.failsWith < 0) {
        EXPECT_THROW(result.result(), MatrixNetworkError);
    } else {
        // Caught by hand because the status inside the exception is checked, not just its type.
        try {
            result.result();
            ADD_FAILURE() << "no failure";
        } catch (const MatrixException& e) {
            EXPECT_EQ(e.statusCode(), c.failsWith);
        }
    }
    bool dropped = false;
    for (const auto& reply : c.replies)
        dropped = dropped || reply.value("drop", false);
    // The network stack may send a GET again on its own when the connection closed before
    // the reply was read; each run of the operation still makes at least one request.
    if (dropped)
        EXPECT_GE(requestsTo(kAccountWhoami).size(), c.waits.size() + 1);
    else
        EXPECT_EQ(requestsTo(kAccountWhoami).size(), c.waits.size() + 1);
}

// It has no retry_after_ms, so the policy has to pick the pauses itself.
const json kLimited = {{"status", 429}, {"body", {{"errcode", "M_LIMIT_EXCEEDED"}, {"error", "slow down"}}}};
const json kUnavailable = {{"status", 503}, {"body", {{"errcode", "M_UNKNOWN"}, {"error", "down"}}}};

json times(const json& reply, int n)
{
    json out = json::array();
    for (int i = 0; i < n; ++i)
        out.push_back(reply);
    return out;
}

// Without a hint, a 429 waits 1000, 2000, 3000, while a 503 or a lost connection doubles: 1000,
// 2000, 4000. Both give up after the fourth run. A 503 with an HTML body is retried like any
// other, and the remaining errors are rethrown without a pause. The case name becomes part of the
// test name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RetryPolicyTest,
    ::testing::Values(
        RetryCase{"LimitWithRetryAfter",
                  json::array({{{"status", 429},
                                {"body", {{"errcode", "M_LIMIT_EXCEEDED"}, {"retry_after_ms", 1500}}}}}),
                  {1500}, 0},
        RetryCase{"LimitWithoutRetryAfterFourTimes", times(kLimited, 4), {1000, 2000, 3000}, 429},
        RetryCase{"UnavailableFourTimes", times(kUnavailable, 4), {1000, 2000, 4000}, 503},
        RetryCase{"UnavailableAsHtmlOnce",
                  json::array({{{"status", 503}, {"body", "<html>oops</html>"}, {"content_type", "text/html"}}}),
                  {1000}, 0},
        RetryCase{"DroppedConnectionOnce", json::array({{{"status", 200}, {"drop", true}}}), {1000}, 0},
        // More drops than runs, so that requests the network stack sends again on its own
        // meet a drop too.
        RetryCase{"DroppedConnectionEveryTime", times({{"status", 200}, {"drop", true}}, 16), {1000, 2000, 4000}, -1},
        RetryCase{"NotFoundAtOnce", json::array({{{"status", 404}, {"body", {{"errcode", "M_UNRECOGNIZED"}}}}}),
                  {}, 404},
        RetryCase{"ForbiddenAtOnceWhateverItsStatus",
                  json::array({{{"status", 500}, {"body", {{"errcode", "M_FORBIDDEN"}}}}}), {}, 500},
        RetryCase{"RefusedTokenAtOnce", json::array({{{"status", 401}, {"body", {{"errcode", "M_UNKNOWN_TOKEN"}}}}}),
                  {}, 401}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatRepositoryTest, AFirstStartLogsInWithTheBackendTokenAndKeepsTheMatrixTokenSecret)
{
    await(repository->initialize(), std::chrono::seconds(20));
    ASSERT_TRUE(repository->isAuthenticated());
    EXPECT_FALSE(repository->isOffline());
    const auto logins = requestsTo(kLogin);
    ASSERT_EQ(logins.size(), 1u);
    // There is no Matrix token yet; the backend token travels in the body as the login credential
    // instead.
    EXPECT_FALSE(logins[0]["headers"].contains("Authorization"));
    const auto body = json::parse(logins[0]["body"].get<std::string>());
    EXPECT_EQ(body["type"], "org.matrix.login.jwt");
    EXPECT_EQ(body["token"], backendSession->toStdString());
    EXPECT_EQ(body["initial_device_display_name"], "testbox (linux)");
    // Nothing is stored on a first start, so the server is left to assign the device.
    EXPECT_FALSE(body.contains("device_id"));
    const auto whoami = requestsTo(kAccountWhoami);
    ASSERT_EQ(whoami.size(), 1u);
    EXPECT_EQ(whoami[0]["headers"]["Authorization"], "Bearer " + repository->accessToken()->toStdString());
    EXPECT_TRUE(repository->userId()->startsWith("@"));
    EXPECT_TRUE(repository->deviceId().has_value());

    // The token reaches the secret store in the background; without this wait the lookup could run
    // too early.
    await(local->writesSettled());
    EXPECT_EQ(secrets.values.at("access_token"), *repository->accessToken());
    QByteArray bytes;
    // With write-ahead logging, recent rows may still sit in the -wal file, so both files are
    // searched. One that cannot be opened is skipped.
    for (const auto& name : {QStringLiteral("matrix.sqlite"), QStringLiteral("matrix.sqlite-wal")}) {
        QFile f(QDir(dir.path()).filePath(name));
        if (f.open(QIODevice::ReadOnly))
            bytes += f.readAll();
    }
    EXPECT_FALSE(bytes.contains(repository->accessToken()->toUtf8()));
}

TEST_F(ChatRepositoryTest, ARestartReusesTheStoredTokenAndARefusedOneLogsInAgain)
{
    await(repository->initialize(), std::chrono::seconds(20));
    const auto first = *repository->accessToken();
    await(local->writesSettled());

    buildRepository();
    await(repository->initialize(), std::chrono::seconds(20));
    // The request log spans both repositories, so a total of one means the restart added no login.
    EXPECT_EQ(requestsTo(kLogin).size(), 1u) << "no second login";
    EXPECT_EQ(repository->accessToken(), first);
    await(local->writesSettled());

    buildRepository();
    // Scripted after the rebuild, so that the refusal meets the stored token during the next start
    // and forces a new login.
    script({{"method", "GET"}, {"path", kAccountWhoami}, {"status", 401}, {"body", {{"errcode", "M_UNKNOWN_TOKEN"}}}});
    await(repository->initialize(), std::chrono::seconds(20));
    EXPECT_EQ(requestsTo(kLogin).size(), 2u);
    EXPECT_NE(repository->accessToken(), first);
}

TEST_F(ChatRepositoryTest, AnUnreachableHomeserverWithAStoredTokenStartsOffline)
{
    await(repository->initialize(), std::chrono::seconds(20));
    const auto stored = *repository->accessToken();
    await(local->writesSettled());

    buildRepository();
    // Four failures match the four runs the retry policy allows; the start then uses up the
    // script, and the later recheck reaches the normal answer.
    script({{"method", "GET"}, {"path", kAccountWhoami}, {"status", 503}, {"body", {{"errcode", "M_UNKNOWN"}}}, {"count", 4}});
    auto started = repository->initialize();
    EXPECT_EQ(drive(started), (std::vector<long long>{1000, 2000, 4000}));
    // Running out of retries does not fail the start: a stored token is enough to go on offline.
    EXPECT_NO_THROW(started.result());
    EXPECT_TRUE(repository->isOffline());
    EXPECT_EQ(repository->accessToken(), stored);
    EXPECT_EQ(requestsTo(kLogin).size(), 1u);

    await(repository->recheckToken(), std::chrono::seconds(20));
    EXPECT_FALSE(repository->isOffline());
}

TEST_F(ChatRepositoryTest, ALoginReplyWithoutDeviceKeepsTheStoredDevice)
{
    await(local->initialize());
    // Stored before the start, as an earlier session would have left it.
    local->setDeviceId(QStringLiteral("KEPTDEVICE"));
    script({{"method", "POST"}, {"path", kLogin}, {"status", 200},
            {"body", {{"access_token", "tok_without_device"}, {"user_id", "@x:hs"}}}});
    // This reply names no device either, so the stored one is the sole source left.
    script({{"method", "GET"}, {"path", kAccountWhoami}, {"status", 200}, {"body", {{"user_id", "@x:hs"}}}});
    await(repository->initialize(), std::chrono::seconds(20));
    EXPECT_EQ(repository->deviceId(), QStringLiteral("KEPTDEVICE"));
    EXPECT_EQ(repository->accessToken(), QStringLiteral("tok_without_device"));
}

TEST_F(ChatRepositoryTest, AnotherUsersFirstLoginClearsWhatThePreviousUserLeftBehind)
{
    LogCapture logs;
    await(repository->initialize(), std::chrono::seconds(20));
    const auto first = repository->userId();
    ASSERT_TRUE(first.has_value());
    // Leftovers are planted in each place the first user's data can live: the local store, the app
    // database and the key database.
    local->setRecoveryKey(QStringLiteral("AAAA BBBB CCCC"));
    local->setRecoveryKeyNeedsConfirmation(true);
    coreWrites("INSERT INTO chat_rooms (room_id) VALUES ('!previous')");
    await(matrix->connection().execute("INSERT INTO session VALUES (x'01', x'02', x'03')"));
    await(local->writesSettled());

    // That run ended without a sign-out and its secrets went with it (as with the store
    // kept in memory); another user signs in on the same machine.
    secrets.values.clear();
    // A backend token for a different id makes the homeserver answer with a different Matrix user,
    // which the stored owner is compared with.
    backendSession = backendToken("6a1d2e3f-4b5c-4d6e-8f70-8192a3b4c5d6");
    buildRepository();
    await(repository->initialize(), std::chrono::seconds(20));
    ASSERT_TRUE(repository->isAuthenticated());
    const auto second = repository->userId();
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(second, first);
    EXPECT_EQ(logs.count(QStringLiteral("CHAT: the local chat store belongs to ") + *first
                         + QStringLiteral("; clearing it for ") + *second),
              1);
    EXPECT_EQ(count(app->connection(), "SELECT COUNT(*) FROM chat_rooms"), 0) << "the previous user's chats are gone";
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM session"), 0) << "and so are their keys";
    EXPECT_FALSE(local->recoveryKey().has_value());
    EXPECT_FALSE(local->recoveryKeyNeedsConfirmation());
    await(local->writesSettled());
    // The new user's token must survive the clearing; wiping after saving it would lose the fresh
    // login.
    EXPECT_EQ(secrets.values.at(QStringLiteral("access_token")), *repository->accessToken());
    // The cleared store has recorded its new owner; the next start relies on this to recognise the
    // same user.
    EXPECT_EQ(count(matrix->connection(), "SELECT COUNT(*) FROM matrix_datas WHERE key = 'user_id'"), 1);

    // The same user's next login keeps what is theirs.
    coreWrites("INSERT INTO chat_rooms (room_id) VALUES ('!mine')");
    // Losing the secrets forces another login, so the rows survive because the owner matches, not
    // because the login was skipped.
    secrets.values.clear();
    buildRepository();
    await(repository->initialize(), std::chrono::seconds(20));
    EXPECT_EQ(repository->userId(), second);
    EXPECT_EQ(count(app->connection(), "SELECT COUNT(*) FROM chat_rooms"), 1);
}

//! The homeserver requests to the display name of any user, as "METHOD body".
std::vector<std::string> displayNameCalls(const std::vector<json>& requests)
{
    std::vector<std::string> out;
    for (const auto& r : requests) {
        const std::string path = r.value("path", std::string());
        // The suffix is 12 characters long. The size test comes first because size() is unsigned,
        // and subtracting 12 from a shorter path would wrap around.
        if (path.size() > 12 && path.compare(path.size() - 12, 12, "/displayname") == 0)
            out.push_back(r.value("method", std::string()) + " " + r.value("body", std::string()));
    }
    return out;
}

TEST_F(ChatRepositoryTest, TheStartGivesTheMatrixAccountTheProfilesFullNameOnce)
{
    profileName = QStringLiteral("  Dana Weber ");
    await(repository->initialize(), std::chrono::seconds(20));
    const auto calls = displayNameCalls(hs->requests());
    // The start reads the current name, sees that it differs and writes the trimmed profile name.
    // A GET has no body, so its entry ends in a space.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "GET ");
    EXPECT_EQ(calls[1], R"(PUT {"displayname":"Dana Weber"})");
    // The other members read the name from the homeserver.
    EXPECT_EQ(await(repository->api().displayName(*repository->userId())), QStringLiteral("Dana Weber"));
    await(local->writesSettled());

    // A restart with the same name only reads it.
    buildRepository();
    await(repository->initialize(), std::chrono::seconds(20));
    // Two calls from the first start, one from the test's own displayName query and one from the
    // restart make four.
    EXPECT_EQ(displayNameCalls(hs->requests()).size(), 4u) << "one more read, no write";
    EXPECT_EQ(displayNameCalls(hs->requests()).back(), "GET ");
}

TEST_F(ChatRepositoryTest, ABlankProfileNameOrAFailedWriteLeavesTheStartAlone)
{
    profileName = QStringLiteral("   ");
    await(repository->initialize(), std::chrono::seconds(20));
    // A name that is blank after trimming causes no request at all, not even the read.
    EXPECT_TRUE(displayNameCalls(hs->requests()).empty());
    const std::string me = repository->userId()->toStdString();
    await(local->writesSettled());

    profileName = QStringLiteral("Dana");
    buildRepository();
    script({{"method", "PUT"}, {"path", "/_matrix/client/v3/profile/" + me + "/displayname"},
            {"status", 500}, {"body", {{"errcode", "M_UNKNOWN"}, {"error", "down"}}}});
    await(repository->initialize(), std::chrono::seconds(20));
    EXPECT_TRUE(repository->isAuthenticated());
    EXPECT_FALSE(repository->isOffline());
    // Confirms that the scripted failure really hit the write; otherwise the start would have had
    // no error to get past.
    EXPECT_NE(await(repository->api().displayName(*repository->userId())), QStringLiteral("Dana"));
}

TEST_F(ChatRepositoryTest, WithoutABackendSignInTheFirstStartFails)
{
    backendSession.reset();
    try {
        await(repository->initialize(), std::chrono::seconds(20));
        ADD_FAILURE() << "start-up succeeded";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Failed to authenticate with Matrix homeserver");
    }
    // Without a backend token there is nothing to log in with, so the start fails before asking
    // the homeserver.
    EXPECT_TRUE(requestsTo(kLogin).empty());
}

} // namespace
} // namespace pellum::test
