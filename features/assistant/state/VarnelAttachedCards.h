#pragma once

#include "features/assistant/state/AssistantTexts.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace pellum::chat {
enum class ChatContentType;
class ChatEvent;
class ChatModelContext;
struct MediaDownload;
} // namespace pellum::chat

namespace pellum::assistant {

//! \brief What the card of one chat message attached to the assistant shows, by the
//! message's content type. A value; the card is identified by `eventId`.
struct VarnelAttachedCard
{
    Q_GADGET
    QML_VALUE_TYPE(varnelAttachedCard)
    Q_PROPERTY(QString eventId MEMBER eventId)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool showsText MEMBER showsText)
    Q_PROPERTY(QString senderName MEMBER senderName)
    Q_PROPERTY(QString senderAvatarUrl MEMBER senderAvatarUrl)
    Q_PROPERTY(QVariantMap senderAvatarHeaders MEMBER senderAvatarHeaders)
    Q_PROPERTY(QString contentUri MEMBER contentUri)
    Q_PROPERTY(QString fileName MEMBER fileName)

public:
    QString eventId;
    //! "image", "audio", "file", "video" or "other" (text, location and the rest).
    QString kind;
    //! The icon of the leading tile; empty for images (their thumbnail) and for "other".
    QString icon;
    //! The caption, the voice note's label, the file's name or the message's text.
    QString label;
    //! Whether the full card shows its text column (an image only with a caption).
    bool showsText = true;
    //! The sender's name as a room member, else as stored on the message, else the user id.
    QString senderName;
    QString senderAvatarUrl;
    QVariantMap senderAvatarHeaders;
    //! The picture of an image: its content URI and file name.
    QString contentUri;
    QString fileName;

    bool operator==(const VarnelAttachedCard&) const = default;
};

//! The card of \a event. \a context gives the sender's avatar picture; without one, the
//! card shows initials.
VarnelAttachedCard varnelAttachedCardOf(const chat::ChatEvent& event, const AssistantTexts& texts,
                                                        const chat::ChatModelContext* context);

//! Whether the input's strip gives a message of \a type a card: text, image, audio, file,
//! video and location do; any other (a sticker, an emote) takes no space there.
bool varnelStripHasCard(chat::ChatContentType type);

//! The voice note's label: \a label, then " · m:ss" of the duration when \a durationMs is
//! above 0 (minutes neither padded nor limited).
QString varnelVoiceNoteLabel(const QString& label, std::optional<qint64> durationMs);

//! The request headers of \a download as an avatar's `imageHeaders`.
QVariantMap varnelImageHeaders(const chat::MediaDownload& download);

//! The PDF icon for exactly "application/pdf", else the document icon.
QString varnelDocumentIcon(const std::optional<QString>& mimeType);

} // namespace pellum::assistant
