/*
 * Covers the text side of link handling: finding links, e-mail addresses and phone numbers in
 * prose, trimming and displaying them, and judging whether a host is private. Extraction and host
 * checks are driven by tables whose rows become separate tests; the smaller helpers have a test
 * each. Several extraction rows depend on the built-in set of top-level domains, which is tested
 * here too.
 */
#include "core/net/AddressPolicy.h"
#include "core/net/TopLevelDomains.h"
#include "core/net/UrlUtils.h"

#include <gtest/gtest.h>

namespace pellum::net {
namespace {

struct Expected
{
    const char* raw;
    const char* href;
    qsizetype start;
    qsizetype end;
    UrlType type;
};

struct ExtractionCase
{
    // Becomes part of the test's name, so it must be unique in the table and consist of letters,
    // digits and underscores.
    const char* name;
    QString text;
    std::vector<Expected> items;
};

class ExtractionTable : public ::testing::TestWithParam<ExtractionCase>
{
};

TEST_P(ExtractionTable, FindsExactlyTheExpectedItems)
{
    const ExtractionCase& c = GetParam();
    const QList<UrlMatch> found = UrlUtils::extractUrls(c.text);
    // This has to be an ASSERT: the loop runs to found.size() and would read past the end of items
    // if more matches came back than expected.
    ASSERT_EQ(found.size(), qsizetype(c.items.size())) << c.text.toStdString();
    for (qsizetype i = 0; i < found.size(); ++i) {
        const Expected& e = c.items[size_t(i)];
        EXPECT_EQ(found[i].raw, QString::fromUtf8(e.raw)) << i;
        EXPECT_EQ(found[i].href, QString::fromUtf8(e.href)) << i;
        EXPECT_EQ(found[i].start, e.start) << i;
        EXPECT_EQ(found[i].end, e.end) << i;
        EXPECT_EQ(found[i].type, e.type) << i;
    }
}

const UrlType kWeb = UrlType::web;
const UrlType kEmail = UrlType::email;
const UrlType kPhone = UrlType::phone;

// A closing parenthesis is cut even when it has a partner, so the 39-character Foo_(bar) link ends
// at 38. An e-mail address directly followed by a full stop gives no match at all. Phone links
// drop their separators and keep a leading +1, but none is added. The emoji takes two UTF-16 units
// and the space one, so example.com starts at 3. U+017F folds to "s" under Unicode case rules and
// must not complete "https".
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ExtractionTable,
    ::testing::Values(
        ExtractionCase{"EmailBetweenSpaces", QStringLiteral("mail john.doe@example.com now"),
                       {{"john.doe@example.com", "mailto:john.doe@example.com", 5, 25, kEmail}}},
        ExtractionCase{"EmailFollowedByFullStop", QStringLiteral("write to a@b.com."), {}},
        ExtractionCase{"SchemeLinkInParentheses", QStringLiteral("see (https://x.y/a) now"),
                       {{"https://x.y/a", "https://x.y/a", 5, 18, kWeb}}},
        ExtractionCase{"LinkEndingInParenthesisLosesIt", QStringLiteral("https://en.wikipedia.org/wiki/Foo_(bar)"),
                       {{"https://en.wikipedia.org/wiki/Foo_(bar", "https://en.wikipedia.org/wiki/Foo_(bar", 0, 38,
                         kWeb}}},
        ExtractionCase{"WwwWithPathQueryAndComma", QStringLiteral("go www.a.com/p?q=1, then"),
                       {{"www.a.com/p?q=1", "https://www.a.com/p?q=1", 3, 18, kWeb}}},
        ExtractionCase{"BareDomainWithRealTld", QStringLiteral("read name.md now"),
                       {{"name.md", "https://name.md", 5, 12, kWeb}}},
        ExtractionCase{"BareDomainWithFileEnding", QStringLiteral("read name.txt now"), {}},
        ExtractionCase{"BareDomainEndingInTest", QStringLiteral("see example.test here"), {}},
        ExtractionCase{"PhoneWithPlusOne", QStringLiteral("call +1 555-123-4567 today"),
                       {{"+1 555-123-4567", "tel:+15551234567", 5, 20, kPhone}}},
        ExtractionCase{"PhoneWithParentheses", QStringLiteral("call (555) 123-4567 today"),
                       {{"(555) 123-4567", "tel:5551234567", 5, 19, kPhone}}},
        ExtractionCase{"EmailFollowedByPath", QStringLiteral("a@b.com/foo"),
                       {{"a@b.com", "mailto:a@b.com", 0, 7, kEmail}}},
        ExtractionCase{"UpperCaseScheme", QStringLiteral("HTTPS://EXAMPLE.COM/X."),
                       {{"HTTPS://EXAMPLE.COM/X", "HTTPS://EXAMPLE.COM/X", 0, 21, kWeb}}},
        ExtractionCase{"IndexesInUtf16Units", QStringLiteral("\U0001F600 example.com"),
                       {{"example.com", "https://example.com", 3, 14, kWeb}}},
        ExtractionCase{"MixedKindsInOrder", QStringLiteral("x@y.org or www.q.io or 555.123.4567"),
                       {{"x@y.org", "mailto:x@y.org", 0, 7, kEmail},
                        {"www.q.io", "https://www.q.io", 11, 19, kWeb},
                        {"555.123.4567", "tel:5551234567", 23, 35, kPhone}}},
        ExtractionCase{"LongerDigitRunIsNoPhone", QStringLiteral("id 55512345678"), {}},
        ExtractionCase{"LookalikeLetterIsNoScheme", QStringLiteral("http\u017F://example.com"), {}},
        ExtractionCase{"EmptyText", QString(), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UrlUtilsTest, WebUrlsKeepOnlyLinks)
{
    // The address and the phone number are found by extractUrls but left out here, while y.org
    // counts as a web link without any scheme.
    const auto web = UrlUtils::extractWebUrls(QStringLiteral("a@b.com https://x.com 555-123-4567 y.org"));
    ASSERT_EQ(web.size(), 2);
    EXPECT_EQ(web[0].raw, QStringLiteral("https://x.com"));
    EXPECT_EQ(web[1].raw, QStringLiteral("y.org"));
}

TEST(UrlUtilsTest, OverlapsAreDroppedByStartMark)
{
    // The list must be ordered by start. "b" starts at 5, inside "a", and is dropped. "c" starts
    // at 10, exactly where "a" ends, and stays; the dropped "b" ending at 12 does not block it.
    const QList<UrlMatch> sorted = {
        {QStringLiteral("a"), {}, 0, 10, UrlType::web},
        {QStringLiteral("b"), {}, 5, 12, UrlType::web},
        {QStringLiteral("c"), {}, 10, 14, UrlType::web},
    };
    const auto kept = UrlUtils::deduplicateOverlaps(sorted);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].raw, QStringLiteral("a"));
    EXPECT_EQ(kept[1].raw, QStringLiteral("c"));
}

TEST(UrlUtilsTest, StripTrailingRemovesTheWholeRun)
{
    // Eight closing characters are removed one after another until the "a" stops the run. The
    // slash and the dot further in are left alone.
    EXPECT_EQ(UrlUtils::stripTrailing(QStringLiteral("x.com/a?)].\"'>;")), QStringLiteral("x.com/a"));
    EXPECT_EQ(UrlUtils::stripTrailing(QStringLiteral("...")), QString());
    EXPECT_EQ(UrlUtils::stripTrailing(QStringLiteral("a.b")), QStringLiteral("a.b"));
}

TEST(UrlUtilsTest, TextForms)
{
    const UrlMatch m{QStringLiteral("x.io"), QStringLiteral("https://x.io"), 2, 6, UrlType::web};
    EXPECT_EQ(toString(m), QStringLiteral("UrlMatch(raw: x.io\", href: https://x.io\", [2:6], type: UrlType.web)"));
    EXPECT_EQ(toString(UrlType::phone), QStringLiteral("UrlType.phone"));
    // Differs from m in href, end and type but has the same raw text and start, and still compares
    // equal. Equal values must also hash equally, or lookups in QSet and QHash would go wrong.
    const UrlMatch sameStart{QStringLiteral("x.io"), QStringLiteral("other"), 2, 9, UrlType::email};
    EXPECT_EQ(m, sameStart);
    EXPECT_EQ(qHash(m), qHash(sameStart));
}

TEST(UrlUtilsTest, TopLevelDomainSetIsBuiltIn)
{
    EXPECT_GT(TopLevelDomains::size(), 1000);
    EXPECT_TRUE(TopLevelDomains::contains(QStringLiteral("aaa")));
    EXPECT_TRUE(TopLevelDomains::contains(QStringLiteral("md")));
    // The extraction rows for name.txt and example.test rely on these two endings being absent.
    EXPECT_FALSE(TopLevelDomains::contains(QStringLiteral("txt")));
    EXPECT_FALSE(TopLevelDomains::contains(QStringLiteral("test")));
}

TEST(UrlUtilsTest, SanitizeForDisplay)
{
    EXPECT_EQ(UrlUtils::sanitizeForDisplay(QStringLiteral(" https://www.example.com/ ")), QStringLiteral("example.com"));
    // Scheme and www are recognised in any letter case, and the slash at the end of a path is
    // dropped too.
    EXPECT_EQ(UrlUtils::sanitizeForDisplay(QStringLiteral("HTTP://WWW.x.org/a/")), QStringLiteral("x.org/a"));
    EXPECT_EQ(UrlUtils::sanitizeForDisplay(QStringLiteral("ftp://files.x.org/")), QStringLiteral("files.x.org"));
    // A slash at the end of a query or fragment belongs to its value, so it is kept.
    EXPECT_EQ(UrlUtils::sanitizeForDisplay(QStringLiteral("https://x.org/?q=1/")), QStringLiteral("x.org/?q=1/"));
    EXPECT_EQ(UrlUtils::sanitizeForDisplay(QStringLiteral("https://x.org/#top/")), QStringLiteral("x.org/#top/"));
}

TEST(UrlUtilsTest, GetDomain)
{
    EXPECT_EQ(UrlUtils::getDomain(QStringLiteral("WWW.Example.COM/path")), QStringLiteral("example.com"));
    // The port is dropped, but a subdomain other than www is part of the result.
    EXPECT_EQ(UrlUtils::getDomain(QStringLiteral("http://sub.x.org:8080/a")), QStringLiteral("sub.x.org"));
    EXPECT_EQ(UrlUtils::getDomain(QStringLiteral("   ")), std::nullopt);
    // A scheme with no host after it gives nullopt, not an empty string, so callers have one case
    // to test for.
    EXPECT_EQ(UrlUtils::getDomain(QStringLiteral("https://")), std::nullopt);
    EXPECT_EQ(UrlUtils::getDomain(QStringLiteral("http://[not")), std::nullopt);
}

struct HostCase
{
    const char* host;
    bool isPrivate;
};

class PrivateHostTable : public ::testing::TestWithParam<HostCase>
{
};

TEST_P(PrivateHostTable, JudgesHostText)
{
    // The generated test names hold just an index, so the host is added to the failure message.
    EXPECT_EQ(UrlUtils::isPrivateHost(QString::fromLatin1(GetParam().host)), GetParam().isPrivate) << GetParam().host;
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, PrivateHostTable,
    ::testing::Values(HostCase{"localhost", true}, HostCase{"LocalHost", true}, HostCase{"10.1.2.3", true},
                      HostCase{"127.0.0.1", true}, HostCase{"127.1", true}, HostCase{"2130706433", true},
                      HostCase{"0x7f.1", true}, HostCase{"0.0.0.0", true}, HostCase{"169.254.169.254", true},
                      HostCase{"172.16.0.1", true}, HostCase{"172.31.255.255", true}, HostCase{"172.32.0.1", false},
                      HostCase{"192.168.1.1", true}, HostCase{"100.64.0.1", true}, HostCase{"100.128.0.1", false},
                      HostCase{"224.0.0.251", true}, HostCase{"240.0.0.1", true}, HostCase{"255.255.255.255", true},
                      HostCase{"::", true}, HostCase{"::1", true}, HostCase{"[::1]", true}, HostCase{"fe80::1", true},
                      HostCase{"fc00::1", true}, HostCase{"fd12:3456::1", true}, HostCase{"ff02::1", true},
                      HostCase{"::ffff:7f00:1", true}, HostCase{"::ffff:127.0.0.1", true},
                      HostCase{"::ffff:8.8.8.8", false}, HostCase{"64:ff9b::7f00:1", true},
                      HostCase{"2002:7f00:1::", true}, HostCase{"2001:4860:4860::8888", false},
                      HostCase{"8.8.8.8", false}, HostCase{"example.com", false},
                      HostCase{"10.0.example.com", true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

} // namespace
} // namespace pellum::net
