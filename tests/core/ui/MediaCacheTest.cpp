/*
 * Exercises how chat media is cached, sized and named on disk: remembered results, display sizes,
 * mxc content URIs and the paths built from them. The cache tests alternate store and take, with a
 * fake clock to move time and temporary files as stored paths, since a take depends on the file
 * still being there. Sizes, URIs and thumbnail paths run from tables of cases through
 * parameterised tests, so a new rule there usually means a new row.
 */
#include "core/async/Clock.h"
#include "core/ui/ChatMediaPaths.h"
#include "core/ui/MediaDisplaySize.h"
#include "core/ui/MediaResolutionCache.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using pellum::async::FakeClock;
using pellum::ui::ChatMediaPaths;
using pellum::ui::MediaDisplaySize;
using pellum::ui::MediaResolutionCache;

namespace {

// The file is closed when the local QFile goes out of scope, so callers get a path to a finished
// one-byte file. It lives only as long as dir, which removes its contents when destroyed.
QString touch(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a QString.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    return path;
}

TEST(MediaResolutionCache, RemembersAFailureForFiveMinutes)
{
    FakeClock clock;
    MediaResolutionCache cache;
    // An empty value records a failed resolution. A take therefore has two levels: the outer
    // optional says whether anything is remembered, the inner one whether that was a path or a
    // failure.
    cache.store("mxc://a/b", std::nullopt);
    clock.advance(2min);
    auto hit = cache.take("mxc://a/b");
    ASSERT_TRUE(hit.has_value());
    EXPECT_FALSE(hit->has_value());
    // Taking does not refresh the time stored: four more minutes and the failure is forgotten.
    clock.advance(4min);
    // The entry is now 2 + 4 = 6 minutes old, past the five. Had the take at two minutes renewed
    // it, it would be 4 minutes old and still found.
    EXPECT_FALSE(cache.take("mxc://a/b").has_value());
    EXPECT_FALSE(cache.contains("mxc://a/b"));
}

TEST(MediaResolutionCache, DropsAPathWhoseFileWasDeleted)
{
    QTemporaryDir dir;
    MediaResolutionCache cache;
    const QString path = touch(dir, "p.jpg");
    cache.store("k", path);
    ASSERT_EQ(cache.take("k"), std::optional<MediaResolutionCache::Hit>(path));
    QFile::remove(path);
    EXPECT_FALSE(cache.take("k").has_value());
    // The failed take also removes the entry, so a deleted file does not go on using up a place.
    EXPECT_EQ(cache.size(), 0u);
}

TEST(MediaResolutionCache, PushesOutTheLeastRecentlyUsedEntry)
{
    // Never advanced, so the failures stored below cannot expire and only the limit on entries can
    // remove one.
    FakeClock clock;
    MediaResolutionCache cache;
    // Keys "0" to "299" fill a cache of default capacity exactly.
    for (int i = 0; i < 300; ++i)
        cache.store(QString::number(i), std::nullopt);
    // Using the oldest entry saves it; the next oldest leaves for the 301st.
    ASSERT_TRUE(cache.take("0").has_value());
    // After the take of "0" the order of use starts at "1", so that is the entry to go.
    cache.store("300", std::nullopt);
    EXPECT_EQ(cache.size(), 300u);
    EXPECT_TRUE(cache.contains("0"));
    EXPECT_FALSE(cache.contains("1"));
    EXPECT_TRUE(cache.contains("300"));
}

TEST(MediaResolutionCache, StoringAgainReplacesTheEntry)
{
    QTemporaryDir dir;
    MediaResolutionCache cache(2);
    const QString path = touch(dir, "a.png");
    cache.store("a", std::nullopt);
    cache.store("b", std::nullopt);
    // With both places taken, storing "a" again must neither need a third place nor keep its old
    // rank: it becomes the newest, which leaves "b" to be pushed out by "c".
    cache.store("a", path);
    cache.store("c", std::nullopt);
    EXPECT_FALSE(cache.contains("b"));
    EXPECT_EQ(cache.take("a"), std::optional<MediaResolutionCache::Hit>(path));
}

struct DisplaySizeCase
{
    // An empty side means that the sender's size is not known.
    std::optional<double> width;
    std::optional<double> height;
    double maxHeight;
    QSizeF expected;
};

class MediaDisplaySizeTest : public ::testing::TestWithParam<DisplaySizeCase>
{
};

TEST_P(MediaDisplaySizeTest, Resolves)
{
    const auto& c = GetParam();
    const QSizeF size = MediaDisplaySize::resolve(c.width, c.height, c.maxHeight);
    EXPECT_DOUBLE_EQ(size.width(), c.expected.width());
    EXPECT_DOUBLE_EQ(size.height(), c.expected.height());
}

// The width is brought to 300 first and the height follows: 4000x3000 gives 300 * 3000 / 4000 =
// 225. Each side is then limited by itself, so 1080x1920 (533 high at that width) becomes 300x360
// and 3000x300 (30 high) becomes 300x80. The lower limit of 80 wins over a smaller maxHeight, as
// the case with 40 shows.
INSTANTIATE_TEST_SUITE_P(Cases, MediaDisplaySizeTest, ::testing::Values(
    DisplaySizeCase{4000, 3000, 360, {300, 225}},
    DisplaySizeCase{1080, 1920, 360, {300, 360}},
    DisplaySizeCase{50, 50, 360, {80, 80}},
    DisplaySizeCase{3000, 300, 360, {300, 80}},
    DisplaySizeCase{std::nullopt, std::nullopt, 360, {300, 225}},
    DisplaySizeCase{std::nullopt, std::nullopt, 40, {300, 80}},
    // One side only: proportions unknown.
    DisplaySizeCase{640, std::nullopt, 360, {300, 225}}));

struct UriCase
{
    const char* uri;
    bool valid;
};

class ContentUriTest : public ::testing::TestWithParam<UriCase>
{
};

TEST_P(ContentUriTest, AcceptsOnlyTheGrammar)
{
    // Only acceptance is compared, not the parsed parts; the streamed URI names the failing case.
    EXPECT_EQ(ChatMediaPaths::parseContentUri(QString::fromUtf8(GetParam().uri)).has_value(), GetParam().valid) << GetParam().uri;
}

// Server and id become folder and file names, so dot segments, further slashes, empty parts and
// percent signs must all be refused. Ports and bracketed IPv6 addresses are still valid servers.
INSTANTIATE_TEST_SUITE_P(Cases, ContentUriTest, ::testing::Values(
    UriCase{"mxc://example.org/AbC_12-x", true},
    UriCase{"mxc://example.org:8448/id", true},
    UriCase{"mxc://[::1]:8448/id", true},
    UriCase{"mxc://10.0.0.1/id", true},
    UriCase{"mxc://../id", false},
    UriCase{"mxc://example.org/../etc", false},
    UriCase{"mxc://example.org/a/b", false},
    UriCase{"mxc://example.org/", false},
    UriCase{"mxc:///id", false},
    UriCase{"mxc://exa mple/id", false},
    UriCase{"mxc://example.org/id%2F..", false},
    UriCase{"https://example.org/id", false},
    UriCase{"pending://local-1", false}));

TEST(ChatMediaPaths, BuildsMediaFilesInsideTheRoot)
{
    const QString root = "/data/store";
    // The extension comes from the file name, in lower case; the name itself is dropped in favour
    // of the id.
    EXPECT_EQ(ChatMediaPaths::mediaFile(root, "mxc://example.org/abc", "Photo.JPG"), std::optional<QString>("/data/store/chat/example.org/abc.jpg"));
    // An extension that is not a plain word is left off rather than trusted.
    EXPECT_EQ(ChatMediaPaths::mediaFile(root, "mxc://example.org/abc", "x./../../evil"), std::optional<QString>("/data/store/chat/example.org/abc"));
    EXPECT_EQ(ChatMediaPaths::mediaFile(root, "mxc://example.org/abc", "noext"), std::optional<QString>("/data/store/chat/example.org/abc"));
    EXPECT_FALSE(ChatMediaPaths::mediaFile(root, "mxc://../abc", "a.png").has_value());
    // The folder of room-less thumbnails is not a server's.
    const auto reserved = ChatMediaPaths::mediaFile(root, "mxc://thumbnails/abc", "a.png");
    ASSERT_TRUE(reserved.has_value());
    EXPECT_NE(*reserved, "/data/store/chat/thumbnails/abc.png");
}

struct RoomCase
{
    const char* roomId;
    const char* eventId;
    const char* expected; // empty: a digest folder
};

class VideoThumbnailPathTest : public ::testing::TestWithParam<RoomCase>
{
};

TEST_P(VideoThumbnailPathTest, StaysInTheChatFolder)
{
    const auto& c = GetParam();
    const QString path = ChatMediaPaths::videoThumbnail("/s", QString::fromUtf8(c.roomId), QString::fromUtf8(c.eventId));
    EXPECT_TRUE(ChatMediaPaths::isInside("/s/chat", path)) << path.toStdString();
    // Reads the first character, which is the terminating zero for an empty string. In
    // "/s/chat/<folder>/..." field 0 is the empty text before the first slash, so the folder is
    // field 3.
    if (*c.expected)
        EXPECT_EQ(path, QString::fromUtf8(c.expected));
    else
        EXPECT_EQ(path.section('/', 3, 3).size(), 64) << path.toStdString();
}

// The leading "!" and the server part are dropped from the room, and each character of the event
// id outside the plain set becomes an underscore: "$../../" turns into seven. Rooms whose name
// would be "..", hold a slash, be empty or clash with the thumbnails folder get the digest
// instead.
INSTANTIATE_TEST_SUITE_P(Cases, VideoThumbnailPathTest, ::testing::Values(
    RoomCase{"!room1", "$Ab:c.d", "/s/chat/room1/_Ab_c_d_thumb.jpg"},
    RoomCase{"!room1:example.org", "$x", "/s/chat/room1/_x_thumb.jpg"},
    RoomCase{"!..:example.org", "$x", ""},
    RoomCase{"!a/b:example.org", "$x", ""},
    RoomCase{"!thumbnails:example.org", "$x", ""},
    RoomCase{"!:example.org", "$x", ""},
    RoomCase{"!ok", "$../../etc/passwd", "/s/chat/ok/_______etc_passwd_thumb.jpg"}));

TEST(ChatMediaPaths, ThumbnailFolderIsUnderChat)
{
    EXPECT_EQ(ChatMediaPaths::thumbnails("/s/"), "/s/chat/thumbnails");
    EXPECT_EQ(ChatMediaPaths::digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
