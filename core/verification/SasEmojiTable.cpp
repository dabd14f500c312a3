/*
 * Defines the emoji table as constant data in which an entry's position is its number. The entries
 * point to string literals, so they stay valid for the whole run and nobody frees them. The header
 * has to be included here: its extern declaration gives the const array external linkage, without
 * which other source files could not link to it.
 */
#include "core/verification/SasEmojiTable.h"

namespace pellum::verification {

// The order is part of the data: moving a row changes which emoji an index stands for, and two
// sides with different orders would show different emoji for one value. One row fewer would still
// compile and leave null pointers at index 63. Cloud at 21 is two code points in six UTF-8 bytes,
// Hourglass at 38 one in three, so compare whole strings.
const std::array<SasEmoji, 64> kSasEmojis = {{
    {"\U0001F436", "Dog"}, // 0 🐶
    {"\U0001F431", "Cat"}, // 1 🐱
    {"\U0001F981", "Lion"}, // 2 🦁
    {"\U0001F40E", "Horse"}, // 3 🐎
    {"\U0001F984", "Unicorn"}, // 4 🦄
    {"\U0001F437", "Pig"}, // 5 🐷
    {"\U0001F418", "Elephant"}, // 6 🐘
    {"\U0001F430", "Rabbit"}, // 7 🐰
    {"\U0001F43C", "Panda"}, // 8 🐼
    {"\U0001F413", "Rooster"}, // 9 🐓
    {"\U0001F427", "Penguin"}, // 10 🐧
    {"\U0001F422", "Turtle"}, // 11 🐢
    {"\U0001F41F", "Fish"}, // 12 🐟
    {"\U0001F419", "Octopus"}, // 13 🐙
    {"\U0001F98B", "Butterfly"}, // 14 🦋
    {"\U0001F337", "Flower"}, // 15 🌷
    {"\U0001F333", "Tree"}, // 16 🌳
    {"\U0001F335", "Cactus"}, // 17 🌵
    {"\U0001F344", "Mushroom"}, // 18 🍄
    {"\U0001F30F", "Globe"}, // 19 🌏
    {"\U0001F319", "Moon"}, // 20 🌙
    {"\U00002601\U0000FE0F", "Cloud"}, // 21 ☁️
    {"\U0001F525", "Fire"}, // 22 🔥
    {"\U0001F34C", "Banana"}, // 23 🍌
    {"\U0001F34E", "Apple"}, // 24 🍎
    {"\U0001F353", "Strawberry"}, // 25 🍓
    {"\U0001F33D", "Corn"}, // 26 🌽
    {"\U0001F355", "Pizza"}, // 27 🍕
    {"\U0001F382", "Cake"}, // 28 🎂
    {"\U00002764\U0000FE0F", "Heart"}, // 29 ❤️
    {"\U0001F600", "Smiley"}, // 30 😀
    {"\U0001F916", "Robot"}, // 31 🤖
    {"\U0001F3A9", "Hat"}, // 32 🎩
    {"\U0001F453", "Glasses"}, // 33 👓
    {"\U0001F527", "Spanner"}, // 34 🔧
    {"\U0001F385", "Santa"}, // 35 🎅
    {"\U0001F44D", "Thumbs Up"}, // 36 👍
    {"\U00002602\U0000FE0F", "Umbrella"}, // 37 ☂️
    {"\U0000231B", "Hourglass"}, // 38 ⌛
    {"\U000023F0", "Clock"}, // 39 ⏰
    {"\U0001F381", "Gift"}, // 40 🎁
    {"\U0001F4A1", "Light Bulb"}, // 41 💡
    {"\U0001F4D5", "Book"}, // 42 📕
    {"\U0000270F\U0000FE0F", "Pencil"}, // 43 ✏️
    {"\U0001F4CE", "Paperclip"}, // 44 📎
    {"\U00002702\U0000FE0F", "Scissors"}, // 45 ✂️
    {"\U0001F512", "Lock"}, // 46 🔒
    {"\U0001F511", "Key"}, // 47 🔑
    {"\U0001F528", "Hammer"}, // 48 🔨
    {"\U0000260E\U0000FE0F", "Telephone"}, // 49 ☎️
    {"\U0001F3C1", "Flag"}, // 50 🏁
    {"\U0001F682", "Train"}, // 51 🚂
    {"\U0001F6B2", "Bicycle"}, // 52 🚲
    {"\U00002708\U0000FE0F", "Aeroplane"}, // 53 ✈️
    {"\U0001F680", "Rocket"}, // 54 🚀
    {"\U0001F3C6", "Trophy"}, // 55 🏆
    {"\U000026BD", "Ball"}, // 56 ⚽
    {"\U0001F3B8", "Guitar"}, // 57 🎸
    {"\U0001F3BA", "Trumpet"}, // 58 🎺
    {"\U0001F514", "Bell"}, // 59 🔔
    {"\U00002693", "Anchor"}, // 60 ⚓
    {"\U0001F3A7", "Headphones"}, // 61 🎧
    {"\U0001F4C1", "Folder"}, // 62 📁
    {"\U0001F4CC", "Pin"}, // 63 📌
}};

} // namespace pellum::verification
