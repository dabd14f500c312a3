// The media download faults a test can script: a real answer in chunks without a length,
// and one cut short after part of its promised body.
#include "tests/testing/homeserver/HomeserverFixture.h"

#include <httplib.h>

namespace pellum::test {
namespace {

class MediaFaultsTest : public HomeserverFixture
{
protected:
    void SetUp() override
    {
        HomeserverFixture::SetUp();
        alice = makeUser("alice");
        httplib::Client client("127.0.0.1", server().port());
        auto up = client.Post("/_matrix/media/v3/upload", {{"Authorization", "Bearer " + alice.token}},
                              std::string(10000, 'm'), "application/octet-stream");
        path = "/_matrix/client/v1/media/download/" + Json::parse(up->body)["content_uri"].get<std::string>().substr(6);
    }
    httplib::Result download()
    {
        httplib::Client client("127.0.0.1", server().port());
        return client.Get(path, {{"Authorization", "Bearer " + alice.token}});
    }
    MatrixUser alice;
    std::string path;
};

TEST_F(MediaFaultsTest, AChunkedAnswerCarriesTheWholeFileWithoutALength)
{
    call("POST", "/_test/script", {{"method", "GET"}, {"path", path}, {"chunked", true}});
    auto chunked = download();
    ASSERT_TRUE(chunked);
    EXPECT_EQ(chunked->status, 200);
    EXPECT_EQ(chunked->body, std::string(10000, 'm'));
    EXPECT_FALSE(chunked->has_header("Content-Length"));
    EXPECT_EQ(chunked->get_header_value("Transfer-Encoding"), "chunked");
}

TEST_F(MediaFaultsTest, ACutAnswerPromisesTheWholeFileAndStopsShort)
{
    call("POST", "/_test/script", {{"method", "GET"}, {"path", path}, {"cut_after", 4000}});
    auto cut = download();
    EXPECT_FALSE(cut && cut->status == 200 && cut->body.size() == 10000);
    // Used up: the next answer is whole.
    auto whole = download();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->body.size(), 10000u);
}

} // namespace
} // namespace pellum::test
