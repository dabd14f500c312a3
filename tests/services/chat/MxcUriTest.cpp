/*
 * Pins down which content URIs and which local file paths the chat accepts, and what request an
 * accepted URI becomes. The two table tests feed strings to MxcUri::parse and acceptLocalPathIn,
 * which signal refusal with an empty optional, and the test between them resolves URIs through a
 * FixedChatModelContext whose homeserver and token it changes step by step. The path test works on
 * real folders and links, since links can only be judged on disk.
 */
#include "services/chat/models/ChatModelContext.h"
#include "services/chat/models/MxcUri.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace pellum::chat;

TEST(MxcUriTest, OnlyWellFormedContentUrisParse)
{
    struct Case { QString text; bool ok; };
    // A host may carry a port or be an IP address, with IPv6 in brackets. Refused are ports that
    // are empty or above 65535, dot segments, queries, fragments, percent escapes, NUL characters,
    // non-ASCII hosts and an upper-case scheme. Percent escapes are refused as they stand, so %2F
    // cannot turn into a slash later.
    const Case cases[] = {
        {QStringLiteral("mxc://matrix.org/AbC_12-x"), true},
        {QStringLiteral("mxc://example.com:8448/media"), true},
        {QStringLiteral("mxc://127.0.0.1/m"), true},
        {QStringLiteral("mxc://[::1]:8008/m"), true},
        {QStringLiteral("mxc://../x"), false},
        {QStringLiteral("mxc://a/b/../../c"), false},
        {QStringLiteral("mxc://a/.."), false},
        {QStringLiteral("mxc://a..b/x"), false},
        {QStringLiteral("mxc://.a/x"), false},
        {QStringLiteral("mxc://a/x?y=1"), false},
        {QStringLiteral("mxc://a/x#f"), false},
        {QStringLiteral("mxc://a/x%2F..%2Fy"), false},
        {QStringLiteral("mxc://a/x") + QChar(u'\0'), false},
        {QStringLiteral("mxc://a") + QChar(u'\0') + QStringLiteral("b/x"), false},
        {QStringLiteral("mxc://a:99999/x"), false},
        {QStringLiteral("mxc://a:/x"), false},
        {QStringLiteral("mxc:///x"), false},
        {QStringLiteral("mxc://a/"), false},
        {QStringLiteral("https://a/x"), false},
        {QStringLiteral("MXC://a/x"), false},
        {QStringLiteral("mxc://ex ample.org/x"), false},
        {QStringLiteral("mxc://exämple.org/x"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MxcUri::parse(c.text).has_value(), c.ok) << c.text.toStdString();
    // An accepted URI is written back unchanged.
    EXPECT_EQ(MxcUri::parse(QStringLiteral("mxc://matrix.org/abc"))->toString(), "mxc://matrix.org/abc");
}

TEST(MxcUriTest, DownloadIsResolvedAgainstTheHomeserverWithTheToken)
{
    FixedChatModelContext context;
    EXPECT_FALSE(context.mediaDownload(QStringLiteral("mxc://matrix.org/abc"))) << "no homeserver yet";
    context.homeserverUrl = QUrl(QStringLiteral("https://hs.example.org/base/"));
    context.token = QStringLiteral("tok");
    const auto download = context.mediaDownload(QStringLiteral("mxc://matrix.org:8448/abc"));
    ASSERT_TRUE(download);
    // The request goes to the homeserver, and matrix.org:8448 appears merely as a path segment,
    // port included. The /base/ part of the homeserver URL is dropped because the API path starts
    // at the root.
    EXPECT_EQ(download->url.toString(), "https://hs.example.org/_matrix/client/v1/media/download/matrix.org:8448/abc");
    EXPECT_EQ(download->header("Authorization"), "Bearer tok");
    EXPECT_EQ(download->header("content-type"), "application/json");
    // A malformed URI gives no download even when homeserver and token are set.
    EXPECT_FALSE(context.mediaDownload(QStringLiteral("mxc://../x")));

    // A missing token does not prevent the download, unlike a missing homeserver; only the header
    // is left out.
    context.token.reset();
    const auto anonymous = context.mediaDownload(QStringLiteral("mxc://matrix.org/abc"));
    ASSERT_TRUE(anonymous);
    EXPECT_TRUE(anonymous->header("Authorization").isEmpty());
}

TEST(LocalPathTest, OnlyCanonicalPathsInsideTheOwnFoldersAreAccepted)
{
    QTemporaryDir root;
    const QString downloads = root.path() + QStringLiteral("/downloads");
    const QString elsewhere = root.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(downloads);
    QDir().mkpath(elsewhere);
    QFile outside(elsewhere + QStringLiteral("/secret.txt"));
    // The file must exist so that the link made below has a real target to resolve to.
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    // Both links lie inside downloads but lead out of it, one to a file and one to a folder. By
    // their text alone, paths through them look acceptable.
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/secret.txt"), downloads + QStringLiteral("/link.txt")));
    ASSERT_TRUE(QFile::link(elsewhere, downloads + QStringLiteral("/linkdir")));
    const QStringList folders{downloads};

    struct Case { QString path; bool ok; };
    // The first two files do not exist, so acceptance does not depend on existence. The "x/a.jpg"
    // case names the sibling folder "downloadsx", which a bare prefix comparison without the
    // separator would let through. Paths that are not in canonical form are refused even if they
    // stay inside, like "/./a.jpg", and linkdir/new.txt shows that the parent folder is resolved
    // although the file is not there.
    const Case cases[] = {
        {downloads + QStringLiteral("/a.jpg"), true},
        {downloads + QStringLiteral("/sub/a.jpg"), true},
        {downloads, false},
        {downloads + QStringLiteral("/"), false},
        {downloads + QStringLiteral("/../elsewhere/secret.txt"), false},
        {downloads + QStringLiteral("/./a.jpg"), false},
        {downloads + QStringLiteral("//a.jpg"), false},
        {downloads + QStringLiteral("x/a.jpg"), false},
        {elsewhere + QStringLiteral("/secret.txt"), false},
        {QStringLiteral("a.jpg"), false},
        {QStringLiteral("/etc/passwd"), false},
        {downloads + QStringLiteral("/a") + QChar(u'\0') + QStringLiteral(".jpg"), false},
        {downloads + QStringLiteral("/link.txt"), false},
        {downloads + QStringLiteral("/linkdir/new.txt"), false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(acceptLocalPathIn(c.path, folders).has_value(), c.ok) << c.path.toStdString();
    // An empty folder list accepts nothing, rather than lifting the restriction.
    EXPECT_FALSE(acceptLocalPathIn(downloads + QStringLiteral("/a.jpg"), {})) << "no folders, no files";
}
