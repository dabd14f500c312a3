/*
 * Checks the design values and the theme that switches between them. Colour sets, swatches,
 * spacing and text styles are compared with fixed constants, and the blends with midpoints worked
 * out from the light and dark sets. The theme tests then follow a change of brightness: setDark
 * moves a transition between 0 for light and 1 for dark, the colours follow it, and signals report
 * each step. Fades need a running event loop, so those tests spin it until a condition holds or
 * two seconds pass.
 */
#include "core/themes/AccentColors.h"
#include "core/themes/ExtraColors.h"
#include "core/themes/Spacing.h"
#include "core/themes/Swatches.h"
#include "core/themes/Theme.h"
#include "core/themes/ThemeData.h"
#include "core/themes/Typography.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

using namespace pellum::themes;

namespace {

TEST(ExtraColors, BrightnessPicksTheSet)
{
    EXPECT_EQ(ExtraColors::forBrightness(false).success, 0xFF09B945u);
    EXPECT_EQ(ExtraColors::forBrightness(false).onWarning, 0xFFFFFFFFu);
    EXPECT_EQ(ExtraColors::forBrightness(true).success, 0xFF00E46Bu);
    EXPECT_EQ(ExtraColors::forBrightness(true).onWarningContainer, 0xFFFFE165u);
}

TEST(Swatches, ShadeFallsBackToToneFifty)
{
    // Tone 93 exists for Teal, but Primary has none, so asking for it gives Primary's tone 50 and
    // not the nearest tone.
    EXPECT_EQ(Swatches::shade(Swatches::Name::Neutral, 60), 0xFF979797u);
    EXPECT_EQ(Swatches::shade(Swatches::Name::Primary, 93), 0xFF0865FEu);
    EXPECT_EQ(Swatches::shade(Swatches::Name::Teal, 93), 0xFFD8FDD2u);
    EXPECT_EQ(Swatches::shade(Swatches::Name::Success, 60), 0xFF00A74Cu);
    EXPECT_EQ(Swatches::shade(Swatches::Name::Neutral, 100), 0xFFFFFFFFu);
    // The main colour of a swatch is its tone 50, the same one that stands in for a tone it lacks.
    for (auto name : {Swatches::Name::Primary, Swatches::Name::Error, Swatches::Name::Success, Swatches::Name::Teal,
                      Swatches::Name::Neutral})
        EXPECT_EQ(Swatches::get(name).main(), Swatches::shade(name, 50));
}

TEST(AccentColors, LookupsByNameIndexAndColour)
{
    const AccentColors& light = AccentColors::light();
    const AccentColors& dark = AccentColors::dark();
    // The lookup gives an optional, so this must stop the test before the next line dereferences
    // it. Both spellings lead to the same role, but case must match and an empty name finds
    // nothing.
    ASSERT_TRUE(light.roleByName(QStringLiteral("emarald")));
    EXPECT_EQ(*light.roleByName(QStringLiteral("emarald")), *light.roleByName(QStringLiteral("emerald")));
    EXPECT_FALSE(light.roleByName(QStringLiteral("Emerald")));
    EXPECT_FALSE(light.roleByName(QString()));
    // An index outside the list wraps round instead of failing, so 12 comes back to red.
    EXPECT_EQ(light.roleAt(-13), *light.roleByName(QStringLiteral("orange")));
    EXPECT_EQ(light.roleAt(12), *light.roleByName(QStringLiteral("red")));
    // The lowest qint64 has no positive counterpart, so plainly negating it would overflow. Its
    // magnitude, 2^63, leaves 8 when divided by 12, which is the slot of index 8.
    EXPECT_EQ(light.roleAt(std::numeric_limits<qint64>::min()).color, light.roleAt(8).color);
    const QColor teal = QColor::fromRgba(0xFF0F7B6C);
    EXPECT_EQ(light.nameOf(teal), QStringLiteral("teal"));
    // A colour is matched within its own set only, and the light teal does not occur in the dark
    // one.
    EXPECT_FALSE(dark.nameOf(teal));
    EXPECT_FALSE(light.nameOf(std::nullopt));
    EXPECT_FALSE(light.nameOf(QColor::fromRgba(0x800F7B6C))) << "alpha takes part";
}

TEST(AccentColors, LerpAtHalfIsTheChannelMidpoint)
{
    const AccentColors mid = AccentColors::light().lerp(AccentColors::dark(), 0.5);
    // Roles are paired by index, which relies on the light and dark lists having the same order
    // and length.
    for (std::size_t i = 0; i < mid.roles().size(); ++i) {
        const QColor a = AccentColors::light().roles()[i].color;
        const QColor b = AccentColors::dark().roles()[i].color;
        const QColor m = mid.roles()[i].color;
        // std::lround rounds halves away from zero. For the green of the first role, (62 + 115) /
        // 2 = 88.5 becomes 89, or 0x59.
        EXPECT_EQ(m.red(), std::lround((a.red() + b.red()) / 2.0)) << i;
        EXPECT_EQ(m.green(), std::lround((a.green() + b.green()) / 2.0)) << i;
        EXPECT_EQ(m.blue(), std::lround((a.blue() + b.blue()) / 2.0)) << i;
        EXPECT_EQ(m.alpha(), 255);
    }
    // Red: 0xE03E3E and 0xFF7369 meet at 0xF0 0x59 0x54 (halves rounding up).
    EXPECT_EQ(mid.roles()[0].color.rgba(), 0xFFF05954u);
}

TEST(Spacing, SymmetricAndDirection)
{
    // The fields run start, top, end, bottom, so a horizontal 12 lands in the first and third.
    const auto insets = spacing::symmetric(12, 0);
    EXPECT_EQ(insets, (spacing::DirectionalInsets{12, 0, 12, 0}));
    const spacing::DirectionalInsets startOnly{4, 0, 0, 0};
    // The argument says whether the layout runs right to left. Start is the left edge when it is
    // false and the right edge when it is true, so both calls find the same 4.
    EXPECT_EQ(startOnly.left(false), 4);
    EXPECT_EQ(startOnly.right(true), 4);
    EXPECT_EQ(spacing::kRadiusL, 16);
}

TEST(Typography, StylesUseInterWithFixedLineHeight)
{
    const TextStyle small = Typography::bodySmall();
    EXPECT_EQ(small.family(), QStringLiteral("Inter"));
    EXPECT_EQ(small.pixelSize(), 12);
    EXPECT_EQ(small.weight(), 400);
    EXPECT_DOUBLE_EQ(small.letterSpacing(), 0.4);
    // Line height is a field of its own next to the font properties, an absolute 18 for a 12 pixel
    // font and not a factor.
    EXPECT_DOUBLE_EQ(small.lineHeight, 18);
    EXPECT_EQ(Typography::titleLargeEmphasized().weight(), 600);
    // The lookup by name and titleLargeEmphasized() give different styles: weight 500 here, 600
    // there.
    EXPECT_EQ(Typography::emphasized(QStringLiteral("titleLarge")).weight(), 500);
    EXPECT_EQ(Typography::emphasized(QStringLiteral("labelSmall")).weight(), 600);
    EXPECT_NE(Typography::standard(QStringLiteral("titleLarge")).family(), QStringLiteral("Inter"));
}

TEST(Theme, CrossFadesOverTwoHundredMillisecondsAndJumpsWhenNotAnimated)
{
    Theme theme;
    EXPECT_EQ(theme.colors()->primary().rgba(), ThemeData::light().scheme.primary);
    // Without animation setDark finishes before it returns, so the end state can be checked with
    // no event loop.
    theme.setAnimated(false);
    theme.setDark(true);
    EXPECT_DOUBLE_EQ(theme.transition(), 1.0);
    EXPECT_EQ(theme.colors()->primary().rgba(), ThemeData::dark().scheme.primary);
    EXPECT_EQ(theme.colors()->success().rgba(), 0xFF00E46Bu);

    theme.setAnimated(true);
    std::vector<qreal> seen;
    // Connected only after the jump to dark, so the list holds nothing but the steps of the fade
    // back to light.
    QObject::connect(&theme, &Theme::transitionChanged, [&] { seen.push_back(theme.transition()); });
    theme.setDark(false);
    ASSERT_TRUE(pellum::test::spinUntil([&] { return theme.transition() == 0.0; }, std::chrono::seconds(2)));
    ASSERT_GE(seen.size(), 2u) << "the fade passes through intermediate values";
    // Going to light the transition falls from 1 to 0. Read backwards the steps must therefore be
    // sorted, which proves that the fade never turns back; equal neighbours are allowed.
    EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()));
    EXPECT_EQ(theme.colors()->primary().rgba(), ThemeData::light().scheme.primary);
}

//! Every move of the colours, jumped or faded, happens while the theme says it is changing;
//! it says so no longer once the colours have arrived, or when a fade is cut short.
TEST(Theme, IsChangingWhileItsColoursMove)
{
    const struct
    {
        const char* name;
        bool animated;
        //! Turns the animation off half-way through the fade.
        bool cutShort;
    } cases[] = {
        {"a jump", false, false},
        {"a fade", true, false},
        {"a fade cut short", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Theme theme;
        theme.setAnimated(c.animated);
        int moves = 0;
        int movesWhileStill = 0;
        QObject::connect(theme.colors(), &ThemeColors::changed, [&] {
            ++moves;
            // Catches a wrong order inside the theme: the flag has to rise before the first colour
            // moves and drop only after the last.
            if (!theme.changing())
                ++movesWhileStill;
        });
        std::vector<bool> told;
        // Stores the flag as it reads when the signal arrives, so the list shows both how often
        // the signal fires and what a listener would see.
        QObject::connect(&theme, &Theme::changingChanged, [&] { told.push_back(theme.changing()); });
        theme.setDark(true);
        if (c.cutShort) {
            // Waits for the fade to leave 0, so that the animation is cut off midway and not
            // before it began.
            ASSERT_TRUE(pellum::test::spinUntil([&] { return theme.transition() > 0.0; }, std::chrono::seconds(2)));
            EXPECT_TRUE(theme.changing());
            theme.setAnimated(false);
        }
        // A jump meets this at once. A fade cut short must still land on the full dark colours,
        // not stay where it stopped.
        ASSERT_TRUE(pellum::test::spinUntil([&] { return !theme.changing(); }, std::chrono::seconds(2)));
        EXPECT_DOUBLE_EQ(theme.transition(), 1.0);
        EXPECT_EQ(theme.colors()->primary().rgba(), ThemeData::dark().scheme.primary);
        EXPECT_GE(moves, 1);
        EXPECT_EQ(movesWhileStill, 0);
        // Exactly one rise and one fall, whichever way the change ran; a repeated signal would
        // lengthen the list.
        EXPECT_EQ(told, (std::vector<bool>{true, false}));
    }
}

TEST(ThemeColors, MixAtHalfBlendsRolesAndAccents)
{
    // The colour object can be mixed on its own, without a theme or an animation to drive it.
    ThemeColors colors;
    colors.mix(0.5);
    const QColor a = QColor::fromRgba(ThemeData::light().scheme.surface);
    const QColor b = QColor::fromRgba(ThemeData::dark().scheme.surface);
    EXPECT_EQ(colors.surface().red(), std::lround((a.red() + b.red()) / 2.0));
    EXPECT_EQ(colors.red().color.rgba(), 0xFFF05954u);
    // Names are looked up among the blended colours, so the mixed teal is still found although it
    // is in neither source set.
    EXPECT_EQ(colors.nameOf(colors.teal().color), QStringLiteral("teal"));
    // An unknown name gives an invalid role here, where AccentColors gives an empty optional.
    EXPECT_FALSE(colors.roleByName(QStringLiteral("Emerald")).isValid());
}

} // namespace
