/*
 * Keeps the recent-emoji list in the settings under one key. Remembering loads the stored list,
 * lets withEmoji move the emoji to the front and writes the result back.
 */
#include "features/chat/message_views/emoji/EmojiRecents.h"

#include <QtCore/QSettings>

namespace pellum::chatui {

namespace {

const QString kEmojiRecentsKey = QStringLiteral("chat/recentEmojis");

} // namespace

QStringList EmojiRecents::load(QSettings* settings)
{
    const QSettings defaults;
    const QSettings& store = settings ? *settings : defaults;
    QStringList list = store.value(kEmojiRecentsKey).toStringList();
    // Blanks and repeats go before the cut, so neither uses up one of the 28 places.
    list.removeAll(QString());
    list.removeDuplicates();
    return list.mid(0, kLimit);
}

QStringList EmojiRecents::remember(const QString& emoji, QSettings* settings)
{
    QSettings defaults;
    QSettings& store = settings ? *settings : defaults;
    const QStringList list = withEmoji(load(&store), emoji);
    store.setValue(kEmojiRecentsKey, list);
    return list;
}

QStringList EmojiRecents::withEmoji(QStringList recents, const QString& emoji)
{
    if (emoji.isEmpty())
        return recents;
    // An emoji already listed moves instead of appearing twice.
    recents.removeAll(emoji);
    recents.prepend(emoji);
    return recents.mid(0, kLimit);
}

} // namespace pellum::chatui
