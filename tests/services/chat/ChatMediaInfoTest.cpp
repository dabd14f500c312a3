/*
 * Checks how the JSON that describes an attachment or a link preview becomes a typed object and
 * how that object is written back. Tables of raw JSON go through the fixture's json() into the
 * fromJson factories, or into ChatEvent::deserializeMediaInfo where the kind itself has to be
 * chosen first. Results are read through the accessors, toJson and toString, so reading and
 * writing are held to the same keys. A malformed field may cost only itself, never its neighbours.
 * The tests share no state and can run in any order.
 */
#include "ChatModelRowsFixture.h"

#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatLinkPreview.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pellum;
using namespace pellum::chat;
using pellum::test::json;
using Kind = ChatMediaInfo::Kind;

TEST(ChatMediaInfoTest, KindIsChosenFromTheKeysOrTheContentType)
{
    struct Case { ChatContentType type; const char* info; Kind kind; };
    // The text rows leave the choice to the JSON, while the last three name a media type that
    // settles it, so an image event with video/mp4 is still an image. Among the keys, geo_uri wins
    // over the mimetype application/pdf, and animated turns an image into a sticker only when it
    // is true. Without a mimetype, w and h mean an image, but together with duration a video.
    const Case cases[] = {
        {ChatContentType::text, R"({"mimetype":"image/png","animated":true})", Kind::sticker},
        {ChatContentType::text, R"({"mimetype":"IMAGE/png","animated":false})", Kind::image},
        {ChatContentType::text, R"({"mimetype":"image/png"})", Kind::image},
        {ChatContentType::text, R"({"mimetype":"video/mp4"})", Kind::video},
        {ChatContentType::text, R"({"mimetype":"audio/ogg"})", Kind::audio},
        {ChatContentType::text, R"({"mimetype":"application/pdf","geo_uri":"geo:1,2"})", Kind::location},
        {ChatContentType::text, R"({"mimetype":"application/pdf"})", Kind::file},
        {ChatContentType::text, R"({"w":1,"h":2,"duration":3})", Kind::video},
        {ChatContentType::text, R"({"w":1,"h":2,"animated":true})", Kind::sticker},
        {ChatContentType::text, R"({"w":1,"h":2})", Kind::image},
        {ChatContentType::text, R"({"duration":3})", Kind::audio},
        {ChatContentType::text, R"({"geo_uri":"geo:1,2"})", Kind::location},
        {ChatContentType::text, R"({})", Kind::file},
        {ChatContentType::image, R"({"mimetype":"video/mp4"})", Kind::image},
        {ChatContentType::location, R"({})", Kind::location},
        {ChatContentType::sticker, R"({})", Kind::sticker},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatEvent::deserializeMediaInfo(c.type, json(c.info))->kind(), c.kind) << c.info;
}

TEST(ChatMediaInfoTest, GeoUrisFillMissingCoordinatesOnly)
{
    struct Case { const char* info; std::optional<double> lat; std::optional<double> lon; };
    // Explicit keys win over the URI for each coordinate separately: latitude 1.5 stays and only
    // the longitude 13.405 is taken from geo:52.52,13.405. Parameters after a semicolon and a
    // third number are ignored, and blanks, signs and exponents are accepted, so " -1e2 " reads as
    // -100. A single number, a scheme in capitals or a word in place of a number gives neither
    // coordinate.
    const Case cases[] = {
        {R"({"geo_uri":"geo:52.52,13.405;u=35"})", 52.52, 13.405},
        {R"({"geo_uri":"geo:52.52,13.405","latitude":1.5})", 1.5, 13.405},
        {R"({"geo_uri":"geo: -1e2 , +.5 ,7"})", -100.0, 0.5},
        {R"({"geo_uri":"geo:52.52"})", std::nullopt, std::nullopt},
        {R"({"geo_uri":"GEO:52.52,13.4"})", std::nullopt, std::nullopt},
        {R"({"geo_uri":"geo:north,13.4"})", std::nullopt, std::nullopt},
        {R"({"geo_uri":"geo:200,13.4"})", 200.0, 13.4},
        // A whole-number coordinate is an ordinary coordinate.
        {R"({"latitude":52,"longitude":13})", 52.0, 13.0},
    };
    for (const auto& c : cases) {
        auto info = std::dynamic_pointer_cast<const ChatLocationInfo>(ChatLocationInfo::fromJson(json(c.info)));
        EXPECT_EQ(info->latitude(), c.lat) << c.info;
        EXPECT_EQ(info->longitude(), c.lon) << c.info;
    }
    // NaN is unequal even to itself, so this pair cannot join the table above, where EXPECT_EQ
    // would fail on it; isinf and isnan test it instead.
    const auto inf = ChatLocationInfo::parseGeoUri(QStringLiteral("geo:-Infinity,NaN"));
    ASSERT_TRUE(inf);
    EXPECT_TRUE(std::isinf(inf->first) && inf->first < 0);
    EXPECT_TRUE(std::isnan(inf->second));
}

TEST(ChatMediaInfoTest, ToJsonHoldsOnlyPresentFieldsOfTheKind)
{
    EXPECT_EQ(ChatImageInfo::fromJson(json(R"({"w":640})"))->toJson(), json(R"({"w":640})"));
    // The mimetype and size are in the input but are not written for a location, so a round trip
    // through this kind narrows the JSON.
    const auto location = ChatLocationInfo::fromJson(json(R"({"mimetype":"x/y","size":3,"latitude":1.5,"longitude":2.5})"));
    EXPECT_EQ(location->toJson(), json(R"({"latitude":1.5,"longitude":2.5})"));
    const auto video = ChatVideoInfo::fromJson(
        json(R"({"mimetype":"video/mp4","size":10,"w":1,"h":2,"duration":3,"thumbnail_url":"mxc://a/t","thumbnail_info":{"w":4}})"));
    EXPECT_EQ(video->toJson(), json(R"({"mimetype":"video/mp4","size":10,"w":1,"h":2,"duration":3,"thumbnail_url":"mxc://a/t","thumbnail_info":{"w":4}})"));
    // The nested thumbnail_info is parsed into an object of its own, so its w of 4 does not mix
    // with the video's width of 1.
    EXPECT_EQ(video->thumbnailInfo()->width(), 4);
    // The text form leaves out the size and thumbnail of a video, prints absent values as null and
    // gives a waveform as its number of samples.
    EXPECT_EQ(video->toString(), "ChatVideoInfo(width: 1, height: 2, duration: 3, mimetype: video/mp4)");
    EXPECT_EQ(ChatAudioInfo::fromJson(json(R"({"waveform":[1,2,3]})"))->toString(),
              "ChatAudioInfo(duration: null, mimetype: null, waveform: 3 samples)");
    EXPECT_EQ(ChatFileInfo::fromJson(json(R"({"mimetype":"application/pdf","size":5})"))->toString(),
              "ChatFileInfo(mimetype: application/pdf, size: 5)");
}

TEST(ChatMediaInfoTest, AFieldOfTheWrongTypeIsDroppedAndLoggedTheRestStays)
{
    struct Case { const char* info; const char* key; };
    const Case cases[] = {
        {R"({"mimetype":"image/png","size":"12","w":10,"h":20})", "size"},
        {R"({"mimetype":"image/png","size":12,"w":640.5,"h":20})", "w"},
        {R"({"mimetype":"image/png","size":12,"w":10,"h":20,"thumbnail_info":"big"})", "thumbnail_info"},
        {R"({"mimetype":"image/png","size":12,"w":10,"h":20,"file":[1]})", "file"},
        {R"({"mimetype":"image/png","size":12,"w":10,"h":20,"fileName":7})", "fileName"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case keeps the expected count of one from including lines of an
        // earlier case.
        test::LogCapture log;
        const auto info = std::dynamic_pointer_cast<const ChatImageInfo>(
            ChatEvent::deserializeMediaInfo(ChatContentType::image, json(c.info), QStringLiteral("media info of event $e")));
        ASSERT_TRUE(info) << c.info;
        EXPECT_EQ(info->mimetype(), QStringLiteral("image/png")) << c.info;
        EXPECT_EQ(info->height(), 20) << c.info;
        EXPECT_FALSE(info->toJson().contains(QLatin1String(c.key))) << c.info;
        // The label passed to deserializeMediaInfo has to appear in the line, so that a dropped
        // field can be traced to its event. Only the start of the line is compared, and exactly
        // one such line may be logged per dropped field.
        EXPECT_EQ(test::linesStartingWith(log, QStringLiteral("CHAT MODELS: ignored \"") + QLatin1String(c.key)
                            + QStringLiteral("\" in media info of event $e")),
                  1) << c.info << " " << log.lines().join('\n').toStdString();
    }
    // One bad sample drops the whole waveform instead of shortening it to [1,3], while the
    // duration beside it stays.
    const auto audio = ChatAudioInfo::fromJson(json(R"({"duration":3,"waveform":[1,"x",3]})"));
    EXPECT_EQ(audio->duration(), 3);
    EXPECT_FALSE(audio->waveform());
    // The string "52" is not converted to a number, and the longitude survives without its
    // partner.
    const auto location = ChatLocationInfo::fromJson(json(R"({"latitude":"52","longitude":13.5,"thumbnail_info":"x"})"));
    EXPECT_FALSE(location->latitude());
    EXPECT_EQ(location->longitude(), 13.5);
    EXPECT_FALSE(location->thumbnailInfo());
}

TEST(ChatLinkPreviewTest, ReadsAndWritesTheOpenGraphKeys)
{
    // The address is read from url when matched_url is absent but written as matched_url, so
    // output differs from input here. When both are present, matched_url wins.
    const auto fromUrl = ChatLinkPreview::fromJson(json(R"({"url":"https://a.org","og:title":"A"})"));
    EXPECT_EQ(fromUrl->url(), "https://a.org");
    EXPECT_EQ(fromUrl->toJson(), json(R"({"matched_url":"https://a.org","og:title":"A"})"));
    EXPECT_EQ(fromUrl->toString(), "ChatLinkPreview(url: https://a.org, title: A)");
    EXPECT_EQ(ChatLinkPreview::fromJson(json(R"({"matched_url":"m","url":"u"})"))->url(), "m");
    EXPECT_EQ(ChatLinkPreview::fromJson(json(R"({})"))->url(), "");
    // A width without og:image describes nothing and is not written, whereas below it stays beside
    // its image and only the height of the wrong type, "6", is dropped.
    EXPECT_EQ(ChatLinkPreview::fromJson(json(R"({"url":"u","og:image:width":5})"))->toJson(), json(R"({"matched_url":"u"})"));
    const auto withImage = ChatLinkPreview::fromJson(
        json(R"({"url":"u","og:image":"mxc://a/i","og:image:width":5,"og:image:height":"6"})"));
    EXPECT_EQ(withImage->toJson(), json(R"({"matched_url":"u","og:image":"mxc://a/i","og:image:width":5})"));

    FixedChatModelContext context;
    // The image is an mxc address, and the context supplies the homeserver to resolve it against.
    // A server part of ".." gives no address, nor does a preview without an image.
    context.homeserverUrl = QUrl(QStringLiteral("https://hs.org"));
    EXPECT_TRUE(withImage->imageUri(context));
    EXPECT_FALSE(ChatLinkPreview::fromJson(json(R"({"og:image":"mxc://../x"})"))->imageUri(context));
    EXPECT_FALSE(fromUrl->imageUri(context));
}
