/*
 * Compares generated colour schemes, the colour solver beneath them and the two ready-made themes
 * with stored reference values. Colours are compared as hex text, so a failure shows readable
 * values.
 */
#include "core/themes/ColorScheme.h"
#include "core/themes/Hct.h"
#include "core/themes/ThemeData.h"
#include "tests/core/themes/SchemeReferenceData.h"

#include <gtest/gtest.h>

using namespace pellum::themes;

namespace {

// Pads to eight digits so that the alpha byte always shows. toUpper() also turns the prefix into
// "0X", which does no harm because both sides of a comparison pass through here.
QString hex(QRgb v) { return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0')).toUpper(); }

TEST(ColorScheme, EveryRoleOfTheSeedMatchesTheReferenceInBothBrightnesses)
{
    const ColorScheme light = ColorScheme::vibrant(0xFF256CFF, false);
    const ColorScheme dark = ColorScheme::vibrant(0xFF256CFF, true);
    // The loop visits the reference entries alone, so a role added to ColorScheme without a
    // reference value is caught by this size check.
    ASSERT_EQ(pellum::test::referenceScheme().size(), ColorScheme::roles().size());
    for (const auto& expected : pellum::test::referenceScheme()) {
        const QString role = QString::fromLatin1(expected.role);
        ASSERT_NE(light.find(role), nullptr) << expected.role;
        EXPECT_EQ(hex(*light.find(role)), hex(expected.light)) << expected.role << " light";
        EXPECT_EQ(hex(*dark.find(role)), hex(expected.dark)) << expected.role << " dark";
    }
}

TEST(ColorScheme, OtherSeedsMatchTheReference)
{
    for (const auto& seedCase : pellum::test::referenceSeeds()) {
        const ColorScheme scheme = ColorScheme::vibrant(seedCase.seed, seedCase.dark);
        for (const auto& [role, value] : seedCase.roles)
            EXPECT_EQ(hex(*scheme.find(QString::fromLatin1(role))), hex(value))
                << hex(seedCase.seed).toStdString() << (seedCase.dark ? " dark " : " light ") << role;
    }
}

TEST(Hct, SolvesHueChromaAndToneLikeTheReference)
{
    struct Case
    {
        double hue, chroma, tone;
        QRgb expected;
    };
    // With chroma 0 the hue has no effect and the result is grey. Tones of 99.5 and 0.5 leave
    // almost no room for chroma, so those results are close to white and black.
    const Case cases[] = {{265, 200, 40, 0xFF005BBE}, {25, 84, 40, 0xFFBA1A1A},  {120, 30, 70, 0xFFA6B172},
                          {0, 0, 50, 0xFF777777},     {300, 50, 99.5, 0xFFFFFDFF}, {200, 100, 0.5, 0xFF000202}};
    for (const Case& c : cases)
        EXPECT_EQ(hex(Hct::solve(c.hue, c.chroma, c.tone)), hex(c.expected)) << c.hue << " " << c.chroma << " " << c.tone;
}

TEST(Hct, ReadsTheSeedsHueChromaAndTone)
{
    const Hct seed = Hct::fromArgb(0xFF256CFF);
    // The tolerance is far finer than an 8-bit channel, so it reveals small numeric drift that the
    // hex comparisons would round away.
    EXPECT_NEAR(seed.hue(), 271.808087866665, 1e-9);
    EXPECT_NEAR(seed.chroma(), 73.335697293852, 1e-9);
    EXPECT_NEAR(seed.tone(), 49.904050847565, 1e-9);
}

TEST(ThemeData, LightOverridesSurfaceBrightAndBothPageBackgroundsAreTranslucentSurface)
{
    EXPECT_EQ(hex(ThemeData::light().scheme.surfaceBright), hex(0xFFFEFBFF));
    EXPECT_EQ(hex(ThemeData::dark().scheme.surfaceBright), hex(0xFF363943));
    for (const ThemeData* data : {&ThemeData::light(), &ThemeData::dark()}) {
        EXPECT_EQ(qAlpha(data->pageBackground), 200);
        // qRgb() sets alpha to 255 on both sides, which leaves the three colour channels to
        // compare; the alpha of 200 is checked separately above.
        EXPECT_EQ(qRgb(qRed(data->pageBackground), qGreen(data->pageBackground), qBlue(data->pageBackground)),
                  qRgb(qRed(data->scheme.surface), qGreen(data->scheme.surface), qBlue(data->scheme.surface)));
    }
    // Compares addresses: a theme must point at the shared accent object, and an equal copy would
    // not pass.
    EXPECT_EQ(ThemeData::light().accents, &AccentColors::light());
    EXPECT_EQ(ThemeData::dark().accents, &AccentColors::dark());
}

} // namespace
