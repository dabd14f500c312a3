/*
 * Checks the emoji catalogue and the list of recently used emojis. Most catalogue tests read the
 * shared catalogue with the real data, while one parses a few lines of its own to pin down the
 * format. Categories and search results hold indexes into all(), not texts, so the tests turn them
 * back with emojiAt(). The recents test writes to a settings file in a temporary directory and
 * reads it again through a second settings object.
 */
#include "features/chat/message_views/emoji/EmojiCatalog.h"
#include "features/chat/message_views/emoji/EmojiRecents.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using pellum::chatui::EmojiCatalog;
using pellum::chatui::EmojiRecents;

namespace {

QString emojiAt(const EmojiCatalog& catalog, int index)
{
    return catalog.all().at(std::size_t(index)).text;
}

} // namespace

TEST(EmojiCatalog, KeepsTheCategoriesOfTheDataFileInOrder)
{
    const auto& catalog = EmojiCatalog::shared();
    QStringList names;
    for (const auto& category : catalog.categories())
        names << category.name;
    // The skin-tone and hair components are parts of other emojis, not choices.
    EXPECT_EQ(names, (QStringList{"Smileys & Emotion", "People & Body", "Animals & Nature", "Food & Drink",
                                  "Travel & Places", "Activities", "Objects", "Symbols", "Flags"}));
    EXPECT_EQ(emojiAt(catalog, catalog.categories().front().emojis.front()), QStringLiteral("😀"));
    // A lower bound, so the data file can gain emojis without breaking the test, while a file read
    // only in part still fails.
    EXPECT_GT(catalog.all().size(), 1500u);
}

TEST(EmojiCatalog, ABaseThatTakesSkinTonesExpandsToItsFiveVariants)
{
    const auto& catalog = EmojiCatalog::shared();
    const int thumbs = catalog.indexOf(QStringLiteral("👍"));
    // A negative index means not found. The check has to stop the test here, because the index is
    // cast to an unsigned size next.
    ASSERT_GE(thumbs, 0);
    EXPECT_EQ(catalog.all()[std::size_t(thumbs)].skinTones,
              (QStringList{"👍🏻", "👍🏼", "👍🏽", "👍🏾", "👍🏿"}));
    // A toned form finds its base and is not listed on its own.
    EXPECT_EQ(catalog.indexOf(QStringLiteral("👍🏽")), thumbs);
    for (const auto& emoji : catalog.all())
        EXPECT_FALSE(emoji.text == QStringLiteral("👍🏽")) << "toned form listed";
    const int fire = catalog.indexOf(QStringLiteral("🔥"));
    ASSERT_GE(fire, 0);
    EXPECT_TRUE(catalog.all()[std::size_t(fire)].skinTones.isEmpty());
}

TEST(EmojiCatalog, SearchesEnglishNamesAndKeywords)
{
    const auto& catalog = EmojiCatalog::shared();
    const auto heart = catalog.search(QStringLiteral("heart"));
    ASSERT_FALSE(heart.empty());
    // "heart" is a keyword of the red heart, with its emoji variation selector.
    EXPECT_EQ(emojiAt(catalog, heart.front()), QString::fromUtf8("\u2764\uFE0F"));
    // Spaces around the query and its case do not matter. The emoji named after the word must come
    // first, ahead of others that merely contain it, such as the fire engine.
    const auto fire = catalog.search(QStringLiteral("  FIRE "));
    ASSERT_FALSE(fire.empty());
    EXPECT_EQ(emojiAt(catalog, fire.front()), QStringLiteral("🔥"));
    QStringList found;
    for (int i : fire)
        found << emojiAt(catalog, i);
    EXPECT_TRUE(found.contains(QStringLiteral("🚒"))); // fire engine
    EXPECT_TRUE(catalog.search(QString()).empty());
    EXPECT_TRUE(catalog.search(QStringLiteral("zzzqqq")).empty());
}

TEST(EmojiCatalog, ReadsTheGeneratedFormat)
{
    // A G line opens a category. An E line adds an emoji to it, with tab-separated text, name,
    // keywords split by | and tones split by spaces. A line of another kind is skipped without
    // ending the parse.
    const auto catalog = EmojiCatalog::parse(QStringLiteral("G\tOne\nE\ta\tletter a\tfirst|letter\t\n"
                                                            "E\tb\tletter b\tsecond\tb1 b2\nG\tTwo\n"
                                                            "E\tc\tletter c\t\tc1 c2 c3 c4 c5\nbroken line\n"));
    ASSERT_EQ(catalog.categories().size(), 2u);
    // Indexes run on across categories: a and b are 0 and 1 in One, and c is 2 in Two.
    EXPECT_EQ(catalog.categories()[0].emojis, (std::vector<int>{0, 1}));
    EXPECT_EQ(catalog.categories()[1].emojis, (std::vector<int>{2}));
    // Only a full set of five tones counts.
    EXPECT_TRUE(catalog.all()[1].skinTones.isEmpty());
    EXPECT_EQ(catalog.all()[2].skinTones.size(), 5);
    EXPECT_EQ(catalog.search(QStringLiteral("letter")), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(catalog.search(QStringLiteral("first")), (std::vector<int>{0}));
}

TEST(EmojiRecents, KeepsTheNewest28AcrossRuns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        // The inner block ends the first settings object, so its values are written out before the
        // second one loads them, as in a new run.
        QSettings settings(path, QSettings::IniFormat);
        // Remembering 0 to 29 leaves the newest 28, from 29 down to 2, and drops 0 and 1.
        // Remembering 5 again moves it to the front without a second copy, so the list begins 5,
        // 29 and still has 28 entries.
        for (int i = 0; i < 30; ++i)
            EmojiRecents::remember(QString::number(i), &settings);
        EmojiRecents::remember(QStringLiteral("5"), &settings);
    }
    QSettings again(path, QSettings::IniFormat);
    const QStringList list = EmojiRecents::load(&again);
    ASSERT_EQ(list.size(), EmojiRecents::kLimit);
    EXPECT_EQ(list.front(), QStringLiteral("5"));
    EXPECT_EQ(list.at(1), QStringLiteral("29"));
    EXPECT_EQ(list.count(QStringLiteral("5")), 1);
    EXPECT_FALSE(list.contains(QStringLiteral("1")));
    EXPECT_EQ(EmojiRecents::withEmoji(list, QString()), list);
}
