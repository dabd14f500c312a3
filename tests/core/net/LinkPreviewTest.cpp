/*
 * Fetches link previews from a local server and checks both the returned data and the requests
 * that arrived. SetUp replaces name resolution with a fixed table and exempts the loopback
 * address, so the fixture can be reached under invented host names. Where a target must be
 * refused, an empty result is often paired with a hit count, which shows that the page was not
 * requested.
 */
#include "PreviewFixture.h"

#include "core/net/ImageShrinker.h"
#include "core/net/PreviewTestHooks.h"
#include "core/net/UrlUtils.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>

#include <gtest/gtest.h>

namespace pellum::net {
namespace {

using namespace std::chrono_literals;

const QHostAddress kLoopback(QStringLiteral("127.0.0.1"));

class LinkPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Test names stand for the fixture; only its loopback address may pass.
        testing::setResolver([](const QString& host) -> Future<QList<QHostAddress>> {
            if (host == QStringLiteral("fixture.test") || host == QStringLiteral("other.test"))
                return Future<QList<QHostAddress>>::ready({kLoopback});
            if (host == QStringLiteral("inside.test"))
                return Future<QList<QHostAddress>>::ready({QHostAddress(QStringLiteral("10.0.0.7"))});
            // One public address and one loopback address, the latter in IPv4-mapped IPv6 form. A
            // check that stopped at the first answer, or knew only the dotted form, would let this
            // name through.
            if (host == QStringLiteral("mixed.test"))
                return Future<QList<QHostAddress>>::ready(
                    {QHostAddress(QStringLiteral("93.184.216.34")), QHostAddress(QStringLiteral("::ffff:127.0.0.1"))});
            return Future<QList<QHostAddress>>::failed(std::make_exception_ptr(RecoverableError("no such host")));
        });
        testing::setExemptAddresses({kLoopback});
    }
    // The hooks are set through free functions and do not belong to the fixture object, so without
    // this they would carry over into later tests of the same process.
    void TearDown() override { testing::resetHooks(); }

    std::optional<LinkPreview> preview(const QString& url)
    {
        return test::await(UrlUtils::fetchPreview(url), 20s);
    }

    // GoogleTest creates a new fixture object for each test, so each one gets a fresh server with
    // its hit counts at zero.
    test::PreviewFixture m_server;
};

TEST_F(LinkPreviewTest, ReadsMetadataAndImageThroughTheCheckedAddress)
{
    const QString url = m_server.url(QStringLiteral("/page"));
    const auto result = preview(url);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->url, url);
    EXPECT_EQ(result->title, QStringLiteral("Fixture page"));
    EXPECT_EQ(result->description, QStringLiteral("A page for previews"));
    EXPECT_EQ(result->imageBytes, m_server.smallPng()) << "a tiny PNG is not made larger by re-encoding";
    EXPECT_EQ(result->imageMimeType, QStringLiteral("image/png"));
    EXPECT_EQ(result->imageWidth, 8);
    EXPECT_EQ(result->imageHeight, 8);
    // The request goes to an address that was checked beforehand, yet the Host header still has to
    // carry the name and port from the link.
    EXPECT_EQ(m_server.lastHostHeader(), "fixture.test:" + std::to_string(m_server.port()));
    EXPECT_EQ(m_server.lastUserAgent(), "Pellum/1.0 (link preview)");
}

TEST_F(LinkPreviewTest, FiveRedirectsAreFollowedSixAreNot)
{
    // /redirect/4 passes through 3, 2, 1 and 0 before /page, which makes five redirects.
    // /redirect/5 needs six.
    EXPECT_TRUE(preview(m_server.url(QStringLiteral("/redirect/4"))).has_value());
    EXPECT_FALSE(preview(m_server.url(QStringLiteral("/redirect/5"))).has_value());
    EXPECT_EQ(m_server.hits("/page"), 1) << "the sixth redirect is not followed";
}

TEST_F(LinkPreviewTest, PageSizeLimit)
{
    // 2097152 is 2 * 1024 * 1024 bytes, so the limit is inclusive and a single extra byte loses
    // the whole preview.
    EXPECT_TRUE(preview(m_server.url(QStringLiteral("/size/2097152"))).has_value());
    EXPECT_FALSE(preview(m_server.url(QStringLiteral("/size/2097153"))).has_value());
}

TEST_F(LinkPreviewTest, OgImageAloneIsNoPreview)
{
    EXPECT_FALSE(preview(m_server.url(QStringLiteral("/og-image-only"))).has_value());
}

TEST_F(LinkPreviewTest, ImageOfAnotherTypeLeavesTheRest)
{
    const auto result = preview(m_server.url(QStringLiteral("/wrong-type")));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->title, QStringLiteral("Fixture page"));
    EXPECT_FALSE(result->imageBytes.has_value());
    EXPECT_FALSE(result->imageMimeType.has_value());
    // The image was requested once, so it is dropped because of the answer and not because of its
    // address.
    EXPECT_EQ(m_server.hits("/img/anim.gif"), 1);
}

TEST_F(LinkPreviewTest, LargeImageIsShrunkAndLosesItsDeclaredSize)
{
    const auto result = preview(m_server.url(QStringLiteral("/big-image")));
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->imageBytes.has_value());
    EXPECT_EQ(result->imageMimeType, QStringLiteral("image/jpeg"));
    EXPECT_LT(result->imageBytes->size(), m_server.bigPng().size());
    // Decoding explicitly as JPEG shows that the bytes agree with the reported MIME type. The
    // source is 1024 pixels square, so both sides are halved.
    const QImage shrunk = QImage::fromData(*result->imageBytes, "JPEG");
    EXPECT_EQ(shrunk.width(), 512);
    EXPECT_EQ(shrunk.height(), 512);
    // The page declares a width of 1024, which no longer describes the 512-pixel result.
    EXPECT_FALSE(result->imageWidth.has_value());
}

TEST_F(LinkPreviewTest, RelativeImageResolvesAgainstThePageAfterRedirects)
{
    const auto result = preview(m_server.url(QStringLiteral("/moved")));
    ASSERT_TRUE(result.has_value());
    // /moved leads to /deep/dir/rel, so "pic.png" becomes /deep/dir/pic.png. Resolved against the
    // first link it would have been /pic.png.
    EXPECT_EQ(result->imageBytes, m_server.smallPng());
    EXPECT_EQ(m_server.hits("/deep/dir/pic.png"), 1);
}

TEST_F(LinkPreviewTest, NameResolvingToLoopbackIsRefusedWithoutARequest)
{
    // Withdraws the exemption made in SetUp, so fixture.test now resolves to an address that is
    // refused.
    testing::setExemptAddresses({});
    EXPECT_FALSE(preview(m_server.url(QStringLiteral("/page"))).has_value());
    EXPECT_EQ(m_server.totalHits(), 0);
}

TEST_F(LinkPreviewTest, NameWithAnyBlockedAddressIsRefused)
{
    EXPECT_FALSE(preview(m_server.url(QStringLiteral("/page"), QStringLiteral("mixed.test"))).has_value());
    EXPECT_EQ(m_server.totalHits(), 0);
}

TEST_F(LinkPreviewTest, RedirectToABlockedHostIsRefused)
{
    EXPECT_FALSE(preview(m_server.url(QStringLiteral("/to/inside.test"))).has_value());
    EXPECT_FALSE(preview(m_server.url(QStringLiteral("/to/localhost"))).has_value());
    EXPECT_EQ(m_server.hits("/page"), 0);
    // The counterpart to the two refusals: moving to a different host name is allowed when its
    // address passes.
    EXPECT_TRUE(preview(m_server.url(QStringLiteral("/to/other.test"))).has_value());
}

TEST_F(LinkPreviewTest, LiteralPrivateAddressesAreRefusedByTheirText)
{
    for (const char* host : {"127.0.0.1", "127.1", "2130706433", "localhost", "[::ffff:7f00:1]"})
        EXPECT_FALSE(preview(m_server.url(QStringLiteral("/page"), QString::fromLatin1(host))).has_value()) << host;
    EXPECT_EQ(m_server.totalHits(), 0);
}

TEST_F(LinkPreviewTest, UnusableLinksAndFailures)
{
    EXPECT_FALSE(preview(QStringLiteral("ftp://fixture.test/page")).has_value());
    EXPECT_FALSE(preview(QStringLiteral("not a link")).has_value());
    EXPECT_FALSE(preview(QStringLiteral("http:///page")).has_value());
    // This name is not in the resolver table, so the lookup itself fails. That too must end in an
    // empty result and not in an exception.
    EXPECT_FALSE(preview(QStringLiteral("http://unknown.test/page")).has_value());
    EXPECT_FALSE(preview(m_server.url(QStringLiteral("/no-location"))).has_value());
    EXPECT_FALSE(preview(m_server.url(QStringLiteral("/missing"))).has_value());
}

TEST(ImageShrinkerTest, KeepsNothingThatIsNotSmaller)
{
    EXPECT_FALSE(ImageShrinker::shrinkNow(QByteArray("not an image")).has_value());
    QImage tiny(4, 4, QImage::Format_ARGB32);
    tiny.fill(Qt::transparent);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    tiny.save(&buffer, "PNG");
    // The image decodes, but a 4 by 4 PNG is already so small that re-encoding gains nothing, and
    // the caller is told to keep what it has.
    EXPECT_FALSE(ImageShrinker::shrinkNow(bytes).has_value());
}

} // namespace
} // namespace pellum::net
