#pragma once

#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/MessageActions.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <chrono>
#include <optional>

namespace pellum::chatui {

//! \brief What a reply snippet shows of the message it answers.
struct ReplyPreview
{
    //! The label view of the kind: "text", "image", "sticker", "audio", "video", "file",
    //! "location" or "encrypted".
    QString kind;
    //! The sender line is the translated "you": the replied message is the user's own.
    bool fromUser = false;
    //! The sender's display name capitalised, or "Unknown" (when not fromUser).
    QString sender;
    QString icon; //!< the small glyph before the label; empty for text
    QString text; //!< the label, when not textKey
    QString textKey; //!< a text key to translate instead of text ("chat.preview.photo")
    //! "image", "video", "sticker" or empty: the thumbnail slot at the end.
    QString thumbnail;
    //! The content URI of the thumbnail's file (mxc), may be empty; for a video only the
    //! sender's still, never the video itself.
    QString thumbnailUri;
    QString thumbnailLocalPath; //!< the file being sent, for pictures
};
ReplyPreview replyPreviewOf(const chat::ChatEvent& replied, const chat::ChatModelContext& context);

//! \brief The texts of a link-preview card.
struct LinkCard
{
    QString url;
    QString domain;
    QString displayUrl;
    QString title; //!< the trimmed title, else the display URL
    QString description; //!< trimmed
    //! The display URL line under the texts: only when the title or the description is set.
    bool showUrlLine = false;
};
LinkCard linkCardOf(const QString& url, const std::optional<QString>& title, const std::optional<QString>& description);
//! The domain line: the host without one leading "www.", else the URL as it is.
QString linkCardDomain(const QString& url);
//! What a tap on the card opens: the URL, with the secure web scheme put in front unless it
//! starts with "http://" or "https://"; none when it does not parse.
std::optional<QUrl> linkLaunchUrl(const QString& url);

//! \brief What the footline under an own message shows.
enum class FootlineEntry { none, sending, bridging, failed, seenAt, seenBy, delivered, sent };
QString toString(FootlineEntry entry);
struct FootlineInput
{
    bool isOwn = false;
    chat::ChatSendStatus status = chat::ChatSendStatus::pending;
    bool isMedia = false;
    bool isNewestOwn = false;
    bool hasSeenAt = false;
    int seenByCount = 0;
};
FootlineEntry footlineEntry(const FootlineInput& input);
//! The seen time: the time of day as \a locale writes it on \a now's day, \a yesterday the
//! day before, else "dd/MM/yy", all in local time.
QString formatSeenTime(const QDateTime& seenAt, const QDateTime& now, const QString& yesterday,
                       const QLocale& locale = QLocale());

//! \brief The phase of the sending line of a message the bridge has not confirmed yet.
struct BridgingPhase
{
    enum class Shows { nothing, sending, inBackground };
    Shows shows = Shows::nothing;
    //! When the phase changes next, from now; none once it no longer changes.
    std::optional<std::chrono::milliseconds> nextChange;
};
BridgingPhase bridgingPhase(std::chrono::milliseconds age);

//! The hover strip's buttons in order, those the actions allow: "askAi", "react",
//! "reply", and always "more".
QStringList hoverButtons(const chat::MessageActions& actions);

//! The nine quick reactions, the heart with its emoji variation selector.
QStringList quickReactions();
//! The trimmed keys of \a event's reactions sent by \a userId.
QStringList ownReactionKeys(const chat::ChatEvent& event, const std::optional<QString>& userId);
//! Whether the quick emoji \a emoji shows tinted: one of \a ownKeys.
bool isQuickReactionTinted(const QString& emoji, const QStringList& ownKeys);

//! \brief How the full emoji picker opens: a popover anchored at the bar on larger
//! screens, a bottom sheet on xs and sm (or without an anchor).
struct EmojiPickerLayout
{
    bool sheet = false;
    int columns = 7;
    int width = 340;
    int maxHeight = 380;
};
//! \a screenSize: 0 xs, 1 sm, 2 md, 3 lg, 4 xl.
EmojiPickerLayout emojiPickerLayout(int screenSize, bool hasAnchor);

} // namespace pellum::chatui
