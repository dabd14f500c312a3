/*
 * Runs storage buckets and edge functions over HTTP against the backend that the fixture serves.
 * Each test starts with one signed-in user, whose id doubles as the name of the folder that user
 * may write to in the users bucket. Calls are awaited one at a time, so a failure surfaces as an
 * exception at its await. Paths the client rejects itself give ArgumentError, while refusals by
 * the backend give StorageException or FunctionsException, whose status() is the HTTP status.
 */
#include "services/supabase/SupabaseErrors.h"
#include "tests/services/supabase/BackendFixture.h"

#include <QtCore/QFile>

namespace pellum::test {
namespace {

using namespace supabase;
using nlohmann::json;

class StorageFunctionsTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        m_client = makeClient();
        // The id is known only after the sign-in, and the tests build their object paths from it.
        m_userId = signIn(*m_client, "files@example.com").user.id;
    }
    std::shared_ptr<SupabaseClient> m_client;
    std::string m_userId;
};

TEST_F(StorageFunctionsTest, UploadDownloadMoveRemove)
{
    const StorageBucket users = m_client->storage().from("users");
    // The blank in the name has to be percent-encoded in the request URL, yet the key that upload
    // answers holds it as a plain blank.
    const std::string path = m_userId + "/pic one.png";
    EXPECT_EQ(await(users.upload(path, "PNGDATA", "image/png")), "users/" + path);
    EXPECT_EQ(await(users.download(path)), QByteArray("PNGDATA"));
    // Without the fourth argument an upload to an existing path is refused; passing true, as
    // below, replaces the content.
    EXPECT_THROW(await(users.upload(path, "again")), StorageException);
    await(users.upload(path, "NEWER", "image/png", true));
    EXPECT_EQ(await(users.download(path)), QByteArray("NEWER"));
    await(users.move(path, m_userId + "/moved.png"));
    EXPECT_THROW(await(users.download(path)), StorageException);
    await(users.remove({m_userId + "/moved.png"}));
    try {
        await(users.download(m_userId + "/moved.png"));
        // Reached only when the download does not throw; without it the test would pass with no
        // exception at all.
        FAIL();
    } catch (const StorageException& e) {
        EXPECT_EQ(e.status(), 404);
    }
}

TEST_F(StorageFunctionsTest, PathsCannotLeaveTheirFolderOrBucket)
{
    const StorageBucket users = m_client->storage().from("users");
    // One path per rule: a leading parent step, a climb out from inside the own folder, an empty
    // segment, an absolute path and an empty path. In the second, the first ".." cancels the
    // user's folder and the next one leaves the bucket.
    for (const std::string& bad : std::vector<std::string>{"../x.png", m_userId + "/../../etc/passwd", m_userId + "//x", "/abs.png", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(await(users.upload(bad, "x")), ArgumentError);
    }
    // Encoded dot segments sent around the client's checks are refused by the backend too.
    HttpClient http;
    HttpRequest request;
    request.method = "POST";
    // The first encoded ".." would cancel the user's folder and the second the bucket, so a
    // backend that followed them would put escape.txt beside the users folder.
    request.url = QUrl::fromEncoded(QByteArray::fromStdString(m_server->url() + "/storage/v1/object/users/" + m_userId
                                                              + "/%2e%2e/%2e%2e/escape.txt"));
    // With a valid token the request cannot be turned down for lack of a sign-in, so the status
    // below is about the path.
    request.headers.emplace_back("Authorization",
                                 "Bearer " + QByteArray::fromStdString(m_client->auth().currentSession()->accessToken));
    request.body = "x";
    const HttpResponse response = await(http.send(request));
    EXPECT_TRUE(response.status == 400 || response.status == 404) << response.status;
    // The status alone does not prove that nothing was written, so the disk is checked at each
    // level the path could climb to.
    for (const char* where : {"escape.txt", "storage/escape.txt", "storage/users/escape.txt"})
        EXPECT_FALSE(QFile::exists(m_dir.filePath(QString::fromUtf8(where)))) << where;
    // Another user's folder, and a workspace the user does not belong to.
    EXPECT_THROW(await(users.upload("someone-else/x.png", "x")), StorageException);
    // These paths are well formed and pass the client's checks, so the exception type shows that
    // the backend refused them.
    EXPECT_THROW(await(m_client->storage().from("organisations").upload("some-workspace/x.png", "x")), StorageException);
    EXPECT_THROW(await(m_client->storage().from("elsewhere").upload(m_userId + "/x.png", "x")), StorageException);
}

TEST_F(StorageFunctionsTest, WorkspaceMembersUseTheWorkspaceFolder)
{
    // Creating the workspace gives this user access to the folder named by its uid, with no invite
    // needed.
    const json workspace = await(m_client->schema("public")
                                     .from("organisations")
                                     .insert({{"name", "files"}, {"country", "DE"}})
                                     .single()
                                     .execute());
    const StorageBucket bucket = m_client->storage().from("organisations");
    const std::string path = workspace["uid"].get<std::string>() + "/logo.png";
    await(bucket.upload(path, "LOGO"));
    EXPECT_EQ(await(bucket.download(path)), QByteArray("LOGO"));
}

TEST_F(StorageFunctionsTest, EdgeFunctionsPlainAndStreaming)
{
    const FunctionsClient functions = m_client->functions();
    const FunctionResponse plain = await(functions.invoke("echo", {{"hello", "world"}}));
    EXPECT_EQ(plain.status, 200);
    EXPECT_EQ(json::parse(plain.body.toStdString()), json({{"hello", "world"}}));

    QByteArray received;
    int pieces = 0;
    // The callback fills locals by reference, so they may be read only once the await has
    // returned.
    const int status = await(functions.invokeStreaming("echo-stream", {{"chunks", {"data: a\n\n", "data: b\n\n"}}},
                                                       [&](const QByteArray& chunk) {
                                                           received += chunk;
                                                           ++pieces;
                                                       }));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(received, QByteArray("data: a\n\ndata: b\n\n"));
    // Transport may join or split chunks: the two 9-byte events can arrive as one piece of 18.
    // Only the joined bytes and at least one call are certain.
    EXPECT_GE(pieces, 1);
    try {
        await(functions.invoke("missing", json::object()));
        FAIL();
    } catch (const FunctionsException& e) {
        EXPECT_EQ(e.status(), 404);
    }
}

} // namespace
} // namespace pellum::test
