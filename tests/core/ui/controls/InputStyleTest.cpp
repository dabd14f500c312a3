/*
 * Checks which colour, width and visibility an input border gets from its state, and how much
 * padding its content gets. Each table row is a query plus the expected border; the loop builds a
 * palette around the row's dark flag and resolves the query against it.
 */
#include "core/ui/InputStyle.h"

#include <gtest/gtest.h>

namespace {

using pellum::ui::InputBorder;
using pellum::ui::InputStyle;

QColor withAlpha(QColor c, int a)
{
    c.setAlpha(a);
    return c;
}

// The colours all differ, so a mismatch shows that the wrong palette entry was picked.
const QColor kError(0xB0, 0x00, 0x20);
const QColor kPrimary(0x40, 0x50, 0xA0);
const QColor kOnVariant(0x44, 0x44, 0x55);
const QColor kOutline(0x77, 0x77, 0x88);
const QColor kOutlineVariant(0xC0, 0xC0, 0xD0);
const QColor kCustom(0x12, 0x34, 0x56);

struct BorderCase
{
    const char* name;
    InputStyle::BorderQuery query;
    bool dark;
    QColor color;
    int width;
    bool visible;
};

// By default both highlights are on and the border colour is an invalid QColor, which stands for
// no colour from the caller.
InputStyle::BorderQuery q(InputStyle::InputType type, bool error, bool focused, bool hovered, bool onFocus = true,
                          bool onHover = true, QColor border = {})
{
    return {type, error, focused, hovered, onFocus, onHover, border};
}

TEST(InputStyle, BorderResolverTable)
{
    using T = InputStyle;
    // Error beats focus and hover for the colour, hover beats the caller's colour, and that beats
    // the resting colour of the type. Width is decided apart from colour: 2 when focus is
    // highlighted, even under an error, else 1. Transparent still resolves both and only turns
    // visible off.
    const BorderCase cases[] = {
        {"resting fill light", q(T::Fill, false, false, false), false, withAlpha(kOutlineVariant, 128), 1, true},
        {"resting fill dark", q(T::Fill, false, false, false), true, withAlpha(kOutline, 77), 1, true},
        {"resting outline", q(T::Outline, false, false, false), false, kOutline, 1, true},
        {"focused", q(T::Fill, false, true, false), false, kPrimary, 2, true},
        {"focused without highlight keeps resting", q(T::Fill, false, true, false, false), false,
         withAlpha(kOutlineVariant, 128), 1, true},
        {"hovered", q(T::Fill, false, false, true), false, withAlpha(kOnVariant, 128), 1, true},
        {"hovered without highlight", q(T::Outline, false, false, true, true, false), false, kOutline, 1, true},
        {"error wins over focus, width from focus", q(T::Fill, true, true, true), false, kError, 2, true},
        {"error alone", q(T::Outline, true, false, false), true, kError, 1, true},
        {"caller border colour", q(T::Fill, false, false, false, true, true, kCustom), false, kCustom, 1, true},
        {"hover beats caller colour", q(T::Fill, false, false, true, true, true, kCustom), false,
         withAlpha(kOnVariant, 128), 1, true},
        {"transparent draws nothing", q(T::Transparent, false, false, false), false, kOutline, 1, false},
        {"transparent error draws nothing", q(T::Transparent, true, true, false), false, kError, 2, false},
    };
    for (const BorderCase& c : cases) {
        const InputStyle::Palette palette{kError, kPrimary, kOnVariant, kOutline, kOutlineVariant, c.dark};
        const InputBorder b = InputStyle::resolveBorder(c.query, palette);
        EXPECT_EQ(b.color, c.color) << c.name;
        // Equality of QColor already covers alpha; this prints it as a plain number when it
        // differs.
        EXPECT_EQ(b.color.alpha(), c.color.alpha()) << c.name;
        EXPECT_EQ(b.width, c.width) << c.name;
        EXPECT_EQ(b.visible, c.visible) << c.name;
    }
}

TEST(InputStyle, ContentPaddingByDensityAndLines)
{
    // The second argument changes only the height: 12 to 16 in Compact, 17.6 to 24 in Normal.
    // QSizeF compares with a tolerance, so 17.6 needs no exact match.
    EXPECT_EQ(InputStyle::contentPadding(InputStyle::Compact, true), QSizeF(16, 12));
    EXPECT_EQ(InputStyle::contentPadding(InputStyle::Compact, false), QSizeF(16, 16));
    EXPECT_EQ(InputStyle::contentPadding(InputStyle::Normal, true), QSizeF(16, 17.6));
    EXPECT_EQ(InputStyle::contentPadding(InputStyle::Normal, false), QSizeF(16, 24));
}

} // namespace
