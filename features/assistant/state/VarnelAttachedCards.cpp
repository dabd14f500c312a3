/*
 * Builds the card shown for a chat message attached to the assistant. The message's content type
 * picks the kind, icon and label, and the sender's name and avatar are then filled in the same way
 * for every type. The remaining functions are small rules for labels, icons, headers and which
 * types get a card in the strip; they hold no state.
 */
#include "features/assistant/state/VarnelAttachedCards.h"

#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/chat/models/ChatModelContext.h"
#include "services/chat/models/ChatRoomMember.h"

namespace pellum::assistant {

namespace {

QString fileNameOf(const chat::ChatEvent& event)
{
    // A message without media info and one whose info has no file name both give an empty string,
    // which callers treat as "use the generic label".
    return event.mediaInfo() ? event.mediaInfo()->fileName().value_or(QString()) : QString();
}

//! The picture a card shows of an image: its thumbnail when the sender made one.
QString pictureOf(const chat::ChatEvent& event)
{
    // A thumbnail counts only as an mxc content URI. With any other value the image's own URL is
    // tried under the same rule, and an empty result means there is no picture to show.
    if (const auto* image = dynamic_cast<const chat::ChatImageInfo*>(event.mediaInfo().get()))
        if (image->thumbnailUrl() && image->thumbnailUrl()->startsWith(QLatin1String("mxc://")))
            return *image->thumbnailUrl();
    const QString uri = event.mediaUrl().value_or(QString());
    return uri.startsWith(QLatin1String("mxc://")) ? uri : QString();
}

} // namespace

QVariantMap varnelImageHeaders(const chat::MediaDownload& download)
{
    QVariantMap headers;
    for (const auto& [name, value] : download.headers)
        headers.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return headers;
}

QString varnelVoiceNoteLabel(const QString& label, std::optional<qint64> durationMs)
{
    if (!durationMs || *durationMs <= 0)
        return label;
    // Whole seconds, rounded down: 65900 ms gives 65 and so "1:05", and 3725000 ms gives "62:05".
    // A duration of 500 ms passes the check above and shows as "0:00".
    const qint64 seconds = *durationMs / 1000;
    return label + QStringLiteral(" · ") + QString::number(seconds / 60) + QLatin1Char(':') +
           QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString varnelDocumentIcon(const std::optional<QString>& mimeType)
{
    // The comparison is exact, so a type with different letter case or added parameters gets the
    // document icon.
    return mimeType && *mimeType == QLatin1String("application/pdf") ? QStringLiteral("picture_as_pdf")
                                                                      : QStringLiteral("description");
}

bool varnelStripHasCard(chat::ChatContentType type)
{
    using chat::ChatContentType;
    // Text and location get a card here although varnelAttachedCardOf has no case for them and
    // gives them the kind "other".
    switch (type) {
    case ChatContentType::text:
    case ChatContentType::image:
    case ChatContentType::audio:
    case ChatContentType::file:
    case ChatContentType::video:
    case ChatContentType::location:
        return true;
    default:
        return false;
    }
}

VarnelAttachedCard varnelAttachedCardOf(const chat::ChatEvent& event, const AssistantTexts& texts,
                                        const chat::ChatModelContext* context)
{
    using chat::ChatContentType;
    VarnelAttachedCard card;
    card.eventId = event.id();
    switch (event.contentType()) {
    case ChatContentType::image:
        card.kind = QStringLiteral("image");
        card.label = event.plainText();
        // The only case that changes this flag; the other kinds keep its default of true.
        card.showsText = event.hasCaption();
        card.contentUri = pictureOf(event);
        card.fileName = fileNameOf(event);
        break;
    case ChatContentType::audio: {
        card.kind = QStringLiteral("audio");
        card.icon = QStringLiteral("mic");
        // Stays empty when the media info is not audio info, and the label then carries no time.
        std::optional<qint64> duration;
        if (const auto* audio = dynamic_cast<const chat::ChatAudioInfo*>(event.mediaInfo().get()))
            duration = audio->duration();
        card.label = varnelVoiceNoteLabel(texts.t(QStringLiteral("varnel.attachment.voice_note")), duration);
        break;
    }
    case ChatContentType::file: {
        card.kind = QStringLiteral("file");
        // Without media info there is no type to compare, which leads to the document icon.
        card.icon = varnelDocumentIcon(event.mediaInfo() ? event.mediaInfo()->mimetype() : std::nullopt);
        const QString name = fileNameOf(event);
        card.label = name.isEmpty() ? texts.t(QStringLiteral("varnel.attachment.document")) : name;
        break;
    }
    case ChatContentType::video: {
        card.kind = QStringLiteral("video");
        card.icon = QStringLiteral("videocam");
        const QString name = fileNameOf(event);
        card.label = name.isEmpty() ? texts.t(QStringLiteral("varnel.attachment.video")) : name;
        break;
    }
    default:
        // The icon stays empty here, and the label is the message's plain text.
        card.kind = QStringLiteral("other");
        card.label = event.plainText();
        break;
    }

    const chat::ChatRoomMemberPtr& member = event.senderMember();
    std::optional<QString> name = member ? member->displayName() : std::nullopt;
    // An empty member name counts as missing. If the name stored on the message is missing or
    // empty too, the sender's id is used.
    if (!name || name->isEmpty())
        name = event.senderName();
    card.senderName = name && !name->isEmpty() ? *name : event.senderId();
    // Both are needed to resolve the avatar. Otherwise the URL and headers stay empty together.
    if (member && context)
        if (const std::optional<chat::MediaDownload> avatar = member->avatarUri(*context)) {
            // The URL and headers come from the same download, so keep them paired when changing
            // either.
            card.senderAvatarUrl = avatar->url.toString();
            card.senderAvatarHeaders = varnelImageHeaders(*avatar);
        }
    return card;
}

} // namespace pellum::assistant
