#include "services/chat/models/SasEmojis.h"

namespace pellum::chat {

namespace {

constexpr QChar kVariationSelector(0xFE0F);

QString withoutSelector(QString text)
{
    return text.remove(kVariationSelector);
}

} // namespace

// The emoji of the short authentication string, by their index in the verification's
// emoji table, exactly as that table writes them.
const std::array<SasEmoji, 64>& sasEmojis()
{
    static const std::array<SasEmoji, 64> table = {{
        {u8"\U0001F436", "Dog"}, // 0 🐶
        {u8"\U0001F431", "Cat"}, // 1 🐱
        {u8"\U0001F981", "Lion"}, // 2 🦁
        {u8"\U0001F40E", "Horse"}, // 3 🐎
        {u8"\U0001F984", "Unicorn"}, // 4 🦄
        {u8"\U0001F437", "Pig"}, // 5 🐷
        {u8"\U0001F418", "Elephant"}, // 6 🐘
        {u8"\U0001F430", "Rabbit"}, // 7 🐰
        {u8"\U0001F43C", "Panda"}, // 8 🐼
        {u8"\U0001F413", "Rooster"}, // 9 🐓
        {u8"\U0001F427", "Penguin"}, // 10 🐧
        {u8"\U0001F422", "Turtle"}, // 11 🐢
        {u8"\U0001F41F", "Fish"}, // 12 🐟
        {u8"\U0001F419", "Octopus"}, // 13 🐙
        {u8"\U0001F98B", "Butterfly"}, // 14 🦋
        {u8"\U0001F337", "Flower"}, // 15 🌷
        {u8"\U0001F333", "Tree"}, // 16 🌳
        {u8"\U0001F335", "Cactus"}, // 17 🌵
        {u8"\U0001F344", "Mushroom"}, // 18 🍄
        {u8"\U0001F30F", "Globe"}, // 19 🌏
        {u8"\U0001F319", "Moon"}, // 20 🌙
        {u8"\U00002601\U0000FE0F", "Cloud"}, // 21 ☁️
        {u8"\U0001F525", "Fire"}, // 22 🔥
        {u8"\U0001F34C", "Banana"}, // 23 🍌
        {u8"\U0001F34E", "Apple"}, // 24 🍎
        {u8"\U0001F353", "Strawberry"}, // 25 🍓
        {u8"\U0001F33D", "Corn"}, // 26 🌽
        {u8"\U0001F355", "Pizza"}, // 27 🍕
        {u8"\U0001F382", "Cake"}, // 28 🎂
        {u8"\U00002764\U0000FE0F", "Heart"}, // 29 ❤️
        {u8"\U0001F600", "Smiley"}, // 30 😀
        {u8"\U0001F916", "Robot"}, // 31 🤖
        {u8"\U0001F3A9", "Hat"}, // 32 🎩
        {u8"\U0001F453", "Glasses"}, // 33 👓
        {u8"\U0001F527", "Spanner"}, // 34 🔧
        {u8"\U0001F385", "Santa"}, // 35 🎅
        {u8"\U0001F44D", "Thumbs Up"}, // 36 👍
        {u8"\U00002602\U0000FE0F", "Umbrella"}, // 37 ☂️
        {u8"\U0000231B", "Hourglass"}, // 38 ⌛
        {u8"\U000023F0", "Clock"}, // 39 ⏰
        {u8"\U0001F381", "Gift"}, // 40 🎁
        {u8"\U0001F4A1", "Light Bulb"}, // 41 💡
        {u8"\U0001F4D5", "Book"}, // 42 📕
        {u8"\U0000270F\U0000FE0F", "Pencil"}, // 43 ✏️
        {u8"\U0001F4CE", "Paperclip"}, // 44 📎
        {u8"\U00002702\U0000FE0F", "Scissors"}, // 45 ✂️
        {u8"\U0001F512", "Lock"}, // 46 🔒
        {u8"\U0001F511", "Key"}, // 47 🔑
        {u8"\U0001F528", "Hammer"}, // 48 🔨
        {u8"\U0000260E\U0000FE0F", "Telephone"}, // 49 ☎️
        {u8"\U0001F3C1", "Flag"}, // 50 🏁
        {u8"\U0001F682", "Train"}, // 51 🚂
        {u8"\U0001F6B2", "Bicycle"}, // 52 🚲
        {u8"\U00002708\U0000FE0F", "Aeroplane"}, // 53 ✈️
        {u8"\U0001F680", "Rocket"}, // 54 🚀
        {u8"\U0001F3C6", "Trophy"}, // 55 🏆
        {u8"\U000026BD", "Ball"}, // 56 ⚽
        {u8"\U0001F3B8", "Guitar"}, // 57 🎸
        {u8"\U0001F3BA", "Trumpet"}, // 58 🎺
        {u8"\U0001F514", "Bell"}, // 59 🔔
        {u8"\U00002693", "Anchor"}, // 60 ⚓
        {u8"\U0001F3A7", "Headphones"}, // 61 🎧
        {u8"\U0001F4C1", "Folder"}, // 62 📁
        {u8"\U0001F4CC", "Pin"}, // 63 📌
    }};
    return table;
}

QString sasEmojiName(const QString& emoji)
{
    const auto& table = sasEmojis();
    for (const auto& entry : table)
        if (emoji == QString::fromUtf8(reinterpret_cast<const char*>(entry.emoji)))
            return QString::fromLatin1(entry.name);
    // Keyboards and fonts add or drop the variation selector; compare without it.
    const QString bare = withoutSelector(emoji);
    for (const auto& entry : table)
        if (bare == withoutSelector(QString::fromUtf8(reinterpret_cast<const char*>(entry.emoji))))
            return QString::fromLatin1(entry.name);
    return {};
}

} // namespace pellum::chat
