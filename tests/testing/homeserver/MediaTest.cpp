#include "tests/testing/homeserver/HomeserverFixture.h"

#include <httplib.h>

namespace pellum::test {
namespace {

//! The 256 byte values in order: a body in which a dropped, repeated or moved byte shows.
std::string everyByte()
{
    std::string bytes;
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end. Values above 127 keep their bit pattern through the cast, so 200 becomes the byte 0xC8.
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

class MediaTest : public HomeserverFixture
{
protected:
    // Small enough that one byte too many is cheap to send, yet well above the 256 bytes the other
    // tests upload.
    void adjust(homeserver::HomeserverOptions& o) override { o.maxUploadBytes = 4096; }
    void SetUp() override
    {
        HomeserverFixture::SetUp();
        alice = makeUser("alice");
    }
    // An empty token leaves the Authorization header out altogether, which the server tells apart
    // from a wrong token. The result is false when no answer came and must not be dereferenced
    // then.
    httplib::Result upload(const std::string& bytes, const std::string& type, const std::string& token)
    {
        httplib::Client client("127.0.0.1", server().port());
        httplib::Headers headers;
        if (!token.empty())
            headers.emplace("Authorization", "Bearer " + token);
        return client.Post("/_matrix/media/v3/upload?filename=note.bin", headers, bytes, type.c_str());
    }
    // The range goes out as the header's value unchanged; without one no Range header is sent.
    httplib::Result download(const std::string& path, const std::string& token, const std::string& range = {})
    {
        httplib::Client client("127.0.0.1", server().port());
        httplib::Headers headers;
        if (!token.empty())
            headers.emplace("Authorization", "Bearer " + token);
        if (!range.empty())
            headers.emplace("Range", range);
        return client.Get(path, headers);
    }
    MatrixUser alice;
};

TEST_F(MediaTest, UploadedBytesComeBackOnEveryDownloadPathWithTheToken)
{
    const std::string bytes = everyByte();
    auto up = upload(bytes, "application/x-test", alice.token);
    ASSERT_TRUE(up);
    ASSERT_EQ(up->status, 200) << up->body;
    const std::string uri = Json::parse(up->body)["content_uri"];
    ASSERT_EQ(uri.rfind("mxc://pellum.test/", 0), 0u);
    const std::string serverAndId = uri.substr(6);
    for (const std::string prefix : {"/_matrix/client/v1/media/download/", "/_matrix/media/v3/download/",
                                     "/_matrix/client/v1/media/thumbnail/"}) {
        auto down = download(prefix + serverAndId, alice.token);
        ASSERT_TRUE(down) << prefix;
        EXPECT_EQ(down->status, 200) << prefix;
        EXPECT_EQ(down->body, bytes) << prefix;
        EXPECT_EQ(down->get_header_value("Content-Type"), "application/x-test") << prefix;
        // Not a type a browser should show in place.
        EXPECT_EQ(down->get_header_value("Content-Disposition").rfind("attachment", 0), 0u) << prefix;
    }
}

TEST_F(MediaTest, ARangeComesBackAsPartialContentOfThatRange)
{
    const std::string bytes = everyByte();
    auto up = upload(bytes, "application/x-test", alice.token);
    ASSERT_TRUE(up);
    const std::string path = "/_matrix/client/v1/media/download/" + Json::parse(up->body)["content_uri"].get<std::string>().substr(6);
    struct Case
    {
        const char* range;
        int status;
        std::size_t from, count;
        const char* contentRange; // null: not looked at
    };
    // Both ends of a range are inclusive, so 10-19 is ten bytes. 250- runs to the last byte, 255,
    // which makes six, and -4 means the last four, from 252. 300 lies past the end and gets 416
    // with no body.
    const Case cases[] = {
        {"", 200, 0, 256, ""},
        {"bytes=10-19", 206, 10, 10, "bytes 10-19/256"},
        {"bytes=250-", 206, 250, 6, "bytes 250-255/256"},
        {"bytes=-4", 206, 252, 4, "bytes 252-255/256"},
        {"bytes=300-", 416, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        auto down = download(path, alice.token, c.range);
        ASSERT_TRUE(down) << c.range;
        EXPECT_EQ(down->status, c.status) << c.range;
        EXPECT_EQ(down->body, bytes.substr(c.from, c.count)) << c.range;
        // Just a null pointer skips the check; an empty string is still compared with the header.
        if (c.contentRange) {
            EXPECT_EQ(down->get_header_value("Content-Range"), c.contentRange) << c.range;
        }
    }
}

TEST_F(MediaTest, DownloadsAndUploadsNeedABearerToken)
{
    auto up = upload("abc", "text/plain", alice.token);
    const std::string serverAndId = Json::parse(up->body)["content_uri"].get<std::string>().substr(6);
    // Both tokens end in 401, and the errcode tells a missing one from an unknown one.
    for (const std::string& token : {std::string(), std::string("wrong")}) {
        auto down = download("/_matrix/client/v1/media/download/" + serverAndId, token);
        ASSERT_TRUE(down);
        EXPECT_EQ(down->status, 401);
        EXPECT_EQ(Json::parse(down->body)["errcode"], token.empty() ? "M_MISSING_TOKEN" : "M_UNKNOWN_TOKEN");
    }
    auto anonymous = upload("abc", "text/plain", "");
    EXPECT_EQ(anonymous->status, 401);
}

TEST_F(MediaTest, UnknownMediaAndOtherServersAreNotFound)
{
    // The first path names this server with an id that was not uploaded, the second a server name
    // that is not its own.
    for (const std::string path : {"/_matrix/client/v1/media/download/pellum.test/nothingHere",
                                   "/_matrix/client/v1/media/download/elsewhere.org/abc"}) {
        auto down = download(path, alice.token);
        ASSERT_TRUE(down);
        EXPECT_EQ(down->status, 404) << path;
        EXPECT_EQ(Json::parse(down->body)["errcode"], "M_NOT_FOUND") << path;
    }
    // %2F is an encoded slash, so the id decodes to ../etc. The test accepts any status but 200.
    auto bad = download("/_matrix/client/v1/media/download/pellum.test/..%2Fetc", alice.token);
    EXPECT_NE(bad->status, 200);
}

TEST_F(MediaTest, UploadsAboveTheLimitAreTooLarge)
{
    // The limit clients are told has to be the one adjust() set.
    const Reply config = call("GET", "/_matrix/client/v1/media/config", nullptr, alice);
    EXPECT_EQ(config.body["m.upload.size"], 4096);
    // One byte above the limit.
    auto over = upload(std::string(4097, 'x'), "application/octet-stream", alice.token);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->status, 413);
    EXPECT_EQ(Json::parse(over->body)["errcode"], "M_TOO_LARGE");
    // Far above the limit the body is refused while it is read, in the same shape.
    auto far = upload(std::string(200 * 1024, 'x'), "application/octet-stream", alice.token);
    ASSERT_TRUE(far);
    EXPECT_EQ(far->status, 413);
    EXPECT_EQ(Json::parse(far->body)["errcode"], "M_TOO_LARGE");
}

} // namespace
} // namespace pellum::test
