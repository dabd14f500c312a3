/*
 * Turns the events behind one message row into flat maps that QML views can bind to. media() walks
 * the item's events in order, and mediaOf() fills one map per event in two phases: first the
 * event's own values and neutral defaults, then whatever its media info offers. The kind of info
 * is found by dynamic_cast, and its values overwrite the defaults, so the two phases must keep
 * their order. A map is a snapshot: it holds copied values and does not follow later changes of
 * the event.
 */
#include "features/chat/message_views/MediaBubbleRules.h"
#include "features/chat/message_views/MessageItem.h"

#include "services/chat/models/ChatMediaInfo.h"

namespace pellum::chatui {

namespace {

// Works for any info class whose width() and height() are optionals. A missing side becomes 0, the
// same value as the default in the map.
template<typename Info>
void putPictureOf(QVariantMap& m, const Info& info)
{
    m.insert(QStringLiteral("width"), double(info.width().value_or(0)));
    m.insert(QStringLiteral("height"), double(info.height().value_or(0)));
}

// An info that is neither an image nor a video, or one that has no thumbnail URL, gives an empty
// string, so the key always holds a text.
QString thumbnailOf(const chat::ChatMediaInfo& info)
{
    if (const auto* image = dynamic_cast<const chat::ChatImageInfo*>(&info))
        return image->thumbnailUrl().value_or(QString());
    if (const auto* video = dynamic_cast<const chat::ChatVideoInfo*>(&info))
        return video->thumbnailUrl().value_or(QString());
    return {};
}

} // namespace

// Without an item the list is empty. The context is dereferenced for each event, so it must be set
// whenever the item has events.
QVariantList MessageItem::media() const
{
    QVariantList list;
    if (m_item)
        for (const auto& e : m_item->events())
            list << mediaOf(e, *m_context);
    return list;
}

QVariantMap MessageItem::mediaOf(const chat::ChatEvent& event, const chat::ChatModelContext& context)
{
    QVariantMap m;
    const QString uri = event.mediaUrl().value_or(QString());
    m.insert(QStringLiteral("eventId"), event.id());
    m.insert(QStringLiteral("time"), event.serverTs());
    m.insert(QStringLiteral("hasCaption"), event.hasCaption());
    m.insert(QStringLiteral("caption"), event.content());
    m.insert(QStringLiteral("plainText"), event.plainText());
    m.insert(QStringLiteral("pending"), event.sendStatus() == chat::ChatSendStatus::pending);
    m.insert(QStringLiteral("uploading"), uri.startsWith(QLatin1String("pending://")));
    m.insert(QStringLiteral("contentUri"), uri.startsWith(QLatin1String("mxc://")) ? uri : QString());
    // Only the program's own echoes carry a local file; ChatEvent keeps it inside the
    // program's folders.
    m.insert(QStringLiteral("localPath"), event.transactionId() ? event.localPath(context).value_or(QString()) : QString());
    m.insert(QStringLiteral("isVideo"), event.contentType() == chat::ChatContentType::video);
    m.insert(QStringLiteral("forwarded"), event.isForwarded());
    m.insert(QStringLiteral("reactions"), event.reactions() && !event.reactions()->isEmpty());
    m.insert(QStringLiteral("width"), 0.0);
    m.insert(QStringLiteral("height"), 0.0);
    m.insert(QStringLiteral("durationMs"), 0.0);
    // Latitude and longitude get no default, so a view must check this flag before it reads them.
    m.insert(QStringLiteral("hasCoordinates"), false);
    // The file's keys are there without an info block too (a message may carry none), so
    // that the views bind every one to a text or a number.
    m.insert(QStringLiteral("fileName"), QString());
    // -1 means the size is unknown, which keeps it apart from a real file of 0 bytes.
    m.insert(QStringLiteral("fileSize"), -1.0);
    m.insert(QStringLiteral("mimeType"), QString());
    m.insert(QStringLiteral("encrypted"), false);
    m.insert(QStringLiteral("thumbnailUri"), QString());
    m.insert(QStringLiteral("thumbnailName"), QString());
    const auto& info = event.mediaInfo();
    if (!info)
        return m;
    m.insert(QStringLiteral("fileName"), info->fileName().value_or(QString()));
    m.insert(QStringLiteral("fileSize"), info->size() ? double(*info->size()) : -1.0);
    m.insert(QStringLiteral("mimeType"), info->mimetype().value_or(QString()));
    // The mere presence of the file object marks the attachment as encrypted; its contents are not
    // looked at here.
    m.insert(QStringLiteral("encrypted"), info->file().has_value());
    m.insert(QStringLiteral("thumbnailUri"), thumbnailOf(*info));
    m.insert(QStringLiteral("thumbnailName"), QString());
    if (const auto* image = dynamic_cast<const chat::ChatImageInfo*>(info.get()))
        putPictureOf(m, *image);
    if (const auto* sticker = dynamic_cast<const chat::ChatStickerInfo*>(info.get()))
        putPictureOf(m, *sticker);
    if (const auto* video = dynamic_cast<const chat::ChatVideoInfo*>(info.get())) {
        putPictureOf(m, *video);
        m.insert(QStringLiteral("durationMs"), double(video->duration().value_or(0)));
    }
    if (const auto* audio = dynamic_cast<const chat::ChatAudioInfo*>(info.get())) {
        // Audio reports an unknown duration as -1, while a video without one reads 0.
        m.insert(QStringLiteral("durationMs"), audio->duration() ? double(*audio->duration()) : -1.0);
        QVariantList levels;
        if (audio->waveform())
            for (const auto level : *audio->waveform())
                levels << double(level);
        // Inserted even when there are no levels, so an audio info always yields a list; without
        // an audio info the key is absent.
        m.insert(QStringLiteral("waveform"), levels);
    }
    if (const auto* location = dynamic_cast<const chat::ChatLocationInfo*>(info.get())) {
        if (const auto at = MediaBubbleRules::coordinates(location)) {
            m.insert(QStringLiteral("hasCoordinates"), true);
            m.insert(QStringLiteral("latitude"), at->first);
            m.insert(QStringLiteral("longitude"), at->second);
        }
    }
    return m;
}

} // namespace pellum::chatui
