#include "services/chat/models/SasEmojis.h"

namespace pellum::chat {

namespace {

constexpr QChar kVariationSelector(0xFE0F);

QString withoutSelector(QString text)
{
    return text.remove(kVariationSelector);
}

} // namespace

const std::array<SasEmoji, 64>& sasEmojis()
{
    return verification::kSasEmojis;
}

QString sasEmojiName(const QString& emoji)
{
    const auto& table = sasEmojis();
    for (const auto& entry : table)
        if (emoji == QString::fromUtf8(entry.emoji))
            return QString::fromLatin1(entry.name);
    // Keyboards and fonts add or drop the variation selector; compare without it.
    const QString bare = withoutSelector(emoji);
    for (const auto& entry : table)
        if (bare == withoutSelector(QString::fromUtf8(entry.emoji)))
            return QString::fromLatin1(entry.name);
    return {};
}

} // namespace pellum::chat
