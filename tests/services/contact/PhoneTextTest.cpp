// Phone numbers read in the region the contact book resolved: parsing with and without a
// region, region codes, the cache keyed by region and text and emptied whole past its
// limit, and the numbers found in free text (extensions dropped, runs too short or glued to
// letters ignored, runs kept as written while no region is set).
#include "services/contact/utils/PhoneText.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using contact::PhoneText;

class PhoneTextTest : public ::testing::Test
{
protected:
    void TearDown() override { PhoneText::setRegion(std::nullopt); }
};

TEST_F(PhoneTextTest, ParsingReadsInternationalNumbersAlwaysAndNationalOnesOnlyInARegion)
{
    const struct
    {
        const char* region; // nullptr: no region set
        const char* text;
        std::optional<PhoneText::Parsed> expected;
    } cases[] = {
        {nullptr, "+44 20 7946 0958", PhoneText::Parsed{QStringLiteral("GB"), 44, QStringLiteral("2079460958")}},
        {nullptr, "020 7946 0958", std::nullopt},
        {"GB", " 020 7946 0958 ", PhoneText::Parsed{QStringLiteral("GB"), 44, QStringLiteral("2079460958")}},
        {"DE", "0151 23456789", PhoneText::Parsed{QStringLiteral("DE"), 49, QStringLiteral("15123456789")}},
        // The region's exit code makes a number international.
        {"DE", "0044 20 7946 0958", PhoneText::Parsed{QStringLiteral("GB"), 44, QStringLiteral("2079460958")}},
        {"GB", "", std::nullopt},
        {"GB", "   ", std::nullopt},
        {"GB", "020 7946", std::nullopt}, // too short to be valid
        {"GB", "call me", std::nullopt},
    };
    for (const auto& c : cases) {
        PhoneText::setRegion(c.region ? std::optional<QString>(QString::fromUtf8(c.region)) : std::nullopt);
        EXPECT_EQ(PhoneText::parse(QString::fromUtf8(c.text)), c.expected) << c.region << " " << c.text;
        const std::optional<QString> e164 = c.expected ? std::optional<QString>(c.expected->e164()) : std::nullopt;
        EXPECT_EQ(PhoneText::e164(QString::fromUtf8(c.text)), e164) << c.region << " " << c.text;
    }
}

TEST_F(PhoneTextTest, ARegionIsTheParsersOwnCodeOrNone)
{
    EXPECT_EQ(PhoneText::isoOf(QStringLiteral(" gb ")), std::optional<QString>(QStringLiteral("GB")));
    EXPECT_EQ(PhoneText::isoOf(QStringLiteral("XX")), std::nullopt);
    EXPECT_EQ(PhoneText::isoOf(QString()), std::nullopt);

    PhoneText::setRegion(QStringLiteral("de"));
    EXPECT_EQ(PhoneText::region(), std::optional<QString>(QStringLiteral("DE")));
    PhoneText::setRegion(QStringLiteral("XX"));
    EXPECT_EQ(PhoneText::region(), std::nullopt) << "a code the parser does not know leaves no region";
    EXPECT_EQ(PhoneText::e164(QStringLiteral("0151 23456789")), std::nullopt);
}

TEST_F(PhoneTextTest, AnswersAreCachedPerRegionAndText)
{
    PhoneText::setRegion(QStringLiteral("GB"));
    const QString text = QStringLiteral("020 7946 0958");
    EXPECT_EQ(PhoneText::e164(text), std::optional<QString>(QStringLiteral("+442079460958")));
    const std::size_t held = PhoneText::cacheSize();
    EXPECT_EQ(PhoneText::e164(text), std::optional<QString>(QStringLiteral("+442079460958")));
    EXPECT_EQ(PhoneText::e164(QStringLiteral("no number")), std::nullopt);
    EXPECT_EQ(PhoneText::e164(QStringLiteral("no number")), std::nullopt);
    EXPECT_EQ(PhoneText::cacheSize(), held + 1) << "a repeat, found or not, is answered from the cache";

    // The same text read in another region is another answer, not the cached one.
    PhoneText::setRegion(QStringLiteral("US"));
    EXPECT_EQ(PhoneText::e164(text), std::nullopt);
    PhoneText::setRegion(QStringLiteral("GB"));
    EXPECT_EQ(PhoneText::e164(text), std::optional<QString>(QStringLiteral("+442079460958")));
}

TEST_F(PhoneTextTest, TheLookupThatFindsMoreThanTheLimitEmptiesTheWholeCache)
{
    PhoneText::setRegion(QStringLiteral("GB"));
    // Whatever earlier tests left: a lookup past the limit empties it, so it holds at most
    // the limit plus one from here.
    PhoneText::e164(QStringLiteral("seed"));
    for (int i = 0; PhoneText::cacheSize() < PhoneText::kCacheLimit + 1 && i < 3 * int(PhoneText::kCacheLimit); ++i)
        PhoneText::e164(QStringLiteral("fill %1").arg(i));
    EXPECT_EQ(PhoneText::cacheSize(), PhoneText::kCacheLimit + 1) << "storing the 10,001st entry does not clear";

    EXPECT_EQ(PhoneText::e164(QStringLiteral("+44 20 7946 0958")), std::optional<QString>(QStringLiteral("+442079460958")));
    EXPECT_EQ(PhoneText::cacheSize(), 1u) << "the next lookup cleared it and holds only its own entry";
}

TEST_F(PhoneTextTest, NumbersInTextDropTrailingGroupsAndIgnoreShortOrGluedRuns)
{
    const struct
    {
        const char* region;
        const char* text;
        QStringList expected;
    } cases[] = {
        {"GB", "Ring 020 7946 0958 or 02079460958 tomorrow", {QStringLiteral("+442079460958")}},
        {"GB", "Office +44 20 7946 0958 22 (ext)", {QStringLiteral("+442079460958")}},
        {"GB", "Meet 12:30, room 12345, code 1.2.3", {}},
        {"GB", "ref02079460958 and 02079460958x", {}},
        {"GB", "mail +442079460958", {QStringLiteral("+442079460958")}},
        {"DE", "Anna: 0151 23456789, Ben: +44 20 7946 0958", {QStringLiteral("+4915123456789"), QStringLiteral("+442079460958")}},
        {"GB", "", {}},
        // No region yet: "+" numbers are still read, other runs kept as written.
        {nullptr, "Ring 0151 2345-6789 or +44 20 7946 0958", {QStringLiteral("0151 2345-6789"), QStringLiteral("+442079460958")}},
        {nullptr, "+999 000 111", {}},
    };
    for (const auto& c : cases) {
        PhoneText::setRegion(c.region ? std::optional<QString>(QString::fromUtf8(c.region)) : std::nullopt);
        EXPECT_EQ(PhoneText::findAll(QString::fromUtf8(c.text)), c.expected) << c.region << " " << c.text;
    }
}

} // namespace
} // namespace pellum::test
