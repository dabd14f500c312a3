/*
 * Checks that typed or pasted text keeps only allowed characters, is then cut to the maximum
 * length, and leaves the cursor beside the same character.
 */
#include "core/ui/TextFilter.h"

#include <gtest/gtest.h>

namespace {

using pellum::ui::TextFilter;

TEST(TextFilter, DigitsPasteKeepsTheDigits)
{
    TextFilter filter;
    filter.setAllowed(QStringLiteral("[0-9]"));
    filter.setMaxLength(6);
    QString pasted = QStringLiteral("12a45b6");
    // The cursor sits at the end; two letters before it are dropped, so 7 becomes 5.
    int pos = 7;
    EXPECT_EQ(filter.validate(pasted, pos), QValidator::Acceptable);
    EXPECT_EQ(pasted, QStringLiteral("12456"));
    EXPECT_EQ(pos, 5);
}

TEST(TextFilter, CutsToMaxLengthAfterFiltering)
{
    TextFilter filter;
    filter.setAllowed(QStringLiteral("[0-9]"));
    filter.setMaxLength(6);
    // Filtering comes first: cutting the raw text to six would keep only 123.
    EXPECT_EQ(filter.filter(QStringLiteral("1 2 3 4 5 6 7 8")), QStringLiteral("123456"));
    EXPECT_EQ(filter.filter(QStringLiteral("abc")), QString());
}

TEST(TextFilter, CursorMovesWithDroppedCharactersBeforeIt)
{
    TextFilter filter;
    filter.setAllowed(QStringLiteral("[a-z]"));
    int cursor = 3; // after "a1b"
    EXPECT_EQ(filter.filter(QStringLiteral("a1bc"), &cursor), QStringLiteral("abc"));
    EXPECT_EQ(cursor, 2);
}

TEST(TextFilter, EmptyAllowedKeepsEverythingButTheLimit)
{
    TextFilter filter;
    filter.setMaxLength(3);
    EXPECT_EQ(filter.filter(QStringLiteral("a!b?c")), QStringLiteral("a!b"));
}

} // namespace
