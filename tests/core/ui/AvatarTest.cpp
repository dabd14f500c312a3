/*
 * Covers the two sources of an avatar: initials made from a name, and the headers that go with an
 * image request. Both are table-driven, with each row run as its own parameterised test. The
 * initials work on whole user-perceived characters, and the header rule compares the origin of a
 * URL with a given list.
 */
#include "core/ui/AvatarImageLoader.h"
#include "core/ui/Initials.h"

#include <gtest/gtest.h>

using pellum::ui::AvatarImageLoader;
using pellum::ui::Initials;

namespace {

struct InitialsCase
{
    // UTF-8 bytes, written as escapes where they are not ASCII; the test decodes them with
    // fromUtf8.
    const char* name;
    const char* expected;
};

class InitialsTest : public ::testing::TestWithParam<InitialsCase>
{
};

TEST_P(InitialsTest, TakesTheLettersOfTheName)
{
    const InitialsCase& c = GetParam();
    EXPECT_EQ(Initials::of(QString::fromUtf8(c.name)).toStdString(), c.expected) << c.name;
}

// Two words give one letter each, and a hyphen does not start a word, so Ann-Marie O'Neil becomes
// AO. A single word gives its first two letters, and extra words are ignored.
INSTANTIATE_TEST_SUITE_P(Cases, InitialsTest,
    ::testing::Values(
        InitialsCase{"Ann-Marie O'Neil", "AO"},
        InitialsCase{"madonna", "MA"},
        InitialsCase{"!!!", "!"},
        InitialsCase{"", "?"},
        InitialsCase{"   ", "?"},
        InitialsCase{"  jane   doe  smith ", "JD"},
        InitialsCase{"x", "X"},
        InitialsCase{"+44 20", "+2"},
        // No ASCII letters: the first user-perceived character, whole.
        InitialsCase{"\xc3\xa9lodie", "LO"},
        InitialsCase{"\xe6\x9d\x8e\xe5\xb0\x8f\xe9\xbe\x99", "\xe6\x9d\x8e"},
        InitialsCase{"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd fan!", "FA"},
        InitialsCase{"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"},
        // Marks are not ASCII and go with the cleaning; without any letter left the first
        // cluster is taken whole, marks included.
        InitialsCase{"e\xcc\x81\xcc\x81!", "E"},
        InitialsCase{"\xc3\xa9\xcc\x81!", "\xc3\x89\xcc\x81"}));

TEST(Initials, LeadingGraphemesKeepsClustersWhole)
{
    // The literal is split before "ab" because a hex escape takes every hex digit that follows,
    // and a and b would be read as part of it. The three emoji are joined into one cluster.
    const QString family = QString::fromUtf8("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7" "ab");
    // Dropping the two ASCII letters leaves exactly that cluster.
    EXPECT_EQ(Initials::leadingGraphemes(family, 1), family.left(family.size() - 2));
    EXPECT_EQ(Initials::leadingGraphemes(QStringLiteral("ab"), 5), QStringLiteral("ab"));
}

struct OriginCase
{
    const char* url;
    bool getsHeaders;
};

class CredentialOriginTest : public ::testing::TestWithParam<OriginCase>
{
};

TEST_P(CredentialOriginTest, SendsHeadersOnlyToTrustedOrigins)
{
    const OriginCase& c = GetParam();
    // An origin is scheme, host and port together. The second entry names its port, so 54322 on
    // the same host does not match.
    const QList<QUrl> origins{QUrl(QStringLiteral("https://matrix.example.org")),
                              QUrl(QStringLiteral("http://127.0.0.1:54321"))};
    const QVariantMap headers{{QStringLiteral("Authorization"), QStringLiteral("Bearer secret")}};
    const QVariantMap sent = AvatarImageLoader::headersFor(QUrl(QString::fromLatin1(c.url)), headers, origins);
    EXPECT_EQ(sent == headers, c.getsHeaders) << c.url;
    // The headers go out complete or not at all; the two checks together rule out a partial map.
    EXPECT_EQ(sent.isEmpty(), !c.getsHeaders) << c.url;
}

// Host case and a spelled-out default port make no difference, since https implies 443. The host
// must match as a whole: a longer name that begins with it fails, and so does one that only
// appears in the query.
INSTANTIATE_TEST_SUITE_P(Cases, CredentialOriginTest,
    ::testing::Values(
        OriginCase{"https://matrix.example.org/_matrix/media/v3/download/x/y", true},
        OriginCase{"https://MATRIX.example.org:443/a.png", true},
        OriginCase{"http://127.0.0.1:54321/storage/v1/object/a.png", true},
        OriginCase{"http://matrix.example.org/a.png", false},
        OriginCase{"https://matrix.example.org:8448/a.png", false},
        OriginCase{"https://evil.example.com/a.png", false},
        OriginCase{"https://matrix.example.org.evil.com/a.png", false},
        OriginCase{"https://evil.com/?u=https://matrix.example.org", false},
        OriginCase{"http://127.0.0.1:54322/a.png", false},
        OriginCase{"file:///home/me/a.png", false},
        OriginCase{"", false}));

} // namespace
