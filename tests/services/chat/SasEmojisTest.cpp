/*
 * Checks the table of emoji used for verification and the lookup of a name by emoji. The first
 * test examines the table itself, its size, uniqueness and order; the second goes through
 * sasEmojiName, which has to ignore a trailing variation selector.
 */
#include "services/chat/models/SasEmojis.h"

#include <gtest/gtest.h>

#include <set>

namespace pellum::test {
namespace {

using chat::sasEmojiName;
using chat::sasEmojis;

TEST(SasEmojis, TheTableHoldsSixtyFourDistinctEmojiInOrder)
{
    const auto& table = sasEmojis();
    // Sets drop duplicates, so a repeated emoji or name would bring the size below 64.
    std::set<QString> emoji;
    std::set<QString> names;
    int withSelector = 0;
    for (const auto& entry : table) {
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(entry.emoji));
        emoji.insert(text);
        names.insert(QString::fromLatin1(entry.name));
        // Counts the entries that end in U+FE0F, as the comparison adds 0 or 1.
        withSelector += text.endsWith(QChar(0xFE0F));
    }
    EXPECT_EQ(emoji.size(), 64u);
    EXPECT_EQ(names.size(), 64u);
    EXPECT_EQ(withSelector, 7);
    // The sets lose the order, so these positions, counted from zero, stand in for checking it.
    EXPECT_STREQ(table.front().name, "Dog");
    EXPECT_STREQ(table[36].name, "Thumbs Up");
    EXPECT_STREQ(table[41].name, "Light Bulb");
    EXPECT_STREQ(table.back().name, "Pin");
}

TEST(SasEmojis, NamesAreFoundWithOrWithoutTheVariationSelector)
{
    const struct
    {
        QString emoji;
        QString name;
    } cases[] = {
        {QString::fromUtf8("\u2601\uFE0F"), QStringLiteral("Cloud")},
        {QString::fromUtf8("\u2601"), QStringLiteral("Cloud")},
        {QString::fromUtf8("\u2708"), QStringLiteral("Aeroplane")},
        {QString::fromUtf8("\u2764\uFE0F"), QStringLiteral("Heart")},
        // An emoji of the table with a selector it does not carry still resolves.
        {QString::fromUtf8("\U0001F436\uFE0F"), QStringLiteral("Dog")},
        {QString::fromUtf8("\U0001F4CC"), QStringLiteral("Pin")},
        {QString::fromUtf8("\U0001F9C0"), QString()},
        {QString(), QString()},
    };
    // An unknown emoji and an empty string both give an empty name rather than an error.
    for (const auto& c : cases)
        EXPECT_EQ(sasEmojiName(c.emoji), c.name) << c.name.toStdString();
}

} // namespace
} // namespace pellum::test
