#pragma once

#include "core/verification/SasEmojiTable.h"

#include <QtCore/QString>

#include <array>

namespace pellum::chat {

using verification::SasEmoji;

//! \brief The 64 emoji of the verification's short authentication string, in table order
//! (`verification::kSasEmojis`, which the native core stand-in derives its emoji from).
const std::array<SasEmoji, 64>& sasEmojis();

//! The English name of \a emoji, found as written or else with every U+FE0F left out on
//! both sides; empty for an emoji outside the table.
QString sasEmojiName(const QString& emoji);

} // namespace pellum::chat
