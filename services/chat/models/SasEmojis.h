#pragma once

#include <QtCore/QString>

#include <array>

namespace pellum::chat {

//! One emoji of the short authentication string and its English name.
struct SasEmoji
{
    const char8_t* emoji;
    const char* name;
};

//! \brief The 64 emoji of the verification's short authentication string, in table order
//! (index 0 "Dog" to 63 "Pin"). Seven of them end with the variation selector U+FE0F:
//! cloud, heart, umbrella, pencil, scissors, telephone and aeroplane.
const std::array<SasEmoji, 64>& sasEmojis();

//! The English name of \a emoji, found as written or else with every U+FE0F left out on
//! both sides; empty for an emoji outside the table.
QString sasEmojiName(const QString& emoji);

} // namespace pellum::chat
