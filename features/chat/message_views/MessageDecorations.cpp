/*
 * Computes the small parts around a message bubble: the reply preview, the link card, the
 * footline, the hover and reaction buttons and the emoji picker's layout. Each function derives
 * its result from its arguments and returns plain values, with texts given either ready to show or
 * as a key. The current time, or a message's age, is passed in and not read from a clock here.
 * ownReactionKeys and isQuickReactionTinted belong together: the first collects the keys that the
 * second looks up.
 */
#include "features/chat/message_views/MessageDecorations.h"

#include "core/net/UrlUtils.h"
#include "core/utils/TextFormat.h"
#include "features/chat/message_views/MessageMeta.h"
#include "features/chat/message_views/MimeIcon.h"

#include <QtCore/QLocale>

namespace pellum::chatui {

namespace {

using chat::ChatContentType;

QString replyMediaUri(const chat::ChatEvent& event, bool preferThumbnail)
{
    // Only image info is asked for a thumbnail. Other info, or an image without one, falls through
    // to the event's own media URL, and to an empty string when that is missing too.
    if (preferThumbnail && event.mediaInfo()) {
        if (const auto* image = dynamic_cast<const chat::ChatImageInfo*>(event.mediaInfo().get());
            image && image->thumbnailUrl())
            return *image->thumbnailUrl();
    }
    return event.mediaUrl().value_or(QString());
}

std::optional<std::int64_t> replyMediaDuration(const chat::ChatEvent& event)
{
    // A dynamic_cast of a null pointer gives null, so an event without media info needs no test of
    // its own and ends at the last return.
    if (const auto* audio = dynamic_cast<const chat::ChatAudioInfo*>(event.mediaInfo().get()))
        return audio->duration();
    if (const auto* video = dynamic_cast<const chat::ChatVideoInfo*>(event.mediaInfo().get()))
        return video->duration();
    return std::nullopt;
}

} // namespace

ReplyPreview replyPreviewOf(const chat::ChatEvent& replied, const chat::ChatModelContext& context)
{
    ReplyPreview p;
    p.fromUser = replied.isFromCurrentUser(context);
    // For the user's own message the sender stays unset, and fromUser tells the view so.
    if (!p.fromUser) {
        const auto& member = replied.senderMember();
        // Only the member's display name is used; the sender name stored in the event is not a
        // fallback here.
        p.sender = member && member->displayName() ? utils::TextFormat::toCapitalized(*member->displayName())
                                                   : QStringLiteral("Unknown");
    }
    // May be null, so each case below tests it before use.
    const auto& info = replied.mediaInfo();
    switch (replied.contentType()) {
    case ChatContentType::image:
        p.kind = QStringLiteral("image");
        p.icon = QStringLiteral("image");
        // A caption is literal text and goes into text; without one, textKey names the wording to
        // show instead.
        if (replied.hasCaption())
            p.text = replied.plainText();
        else
            p.textKey = QStringLiteral("chat.preview.photo");
        p.thumbnail = QStringLiteral("image");
        p.thumbnailUri = replyMediaUri(replied, true);
        p.thumbnailLocalPath = replied.localPath(context).value_or(QString());
        break;
    case ChatContentType::sticker:
        p.kind = QStringLiteral("sticker");
        p.icon = QStringLiteral("emoji_emotions");
        p.text = QStringLiteral("Sticker");
        p.thumbnail = QStringLiteral("sticker");
        // Stickers use their own media URL even when a thumbnail exists.
        p.thumbnailUri = replyMediaUri(replied, false);
        break;
    case ChatContentType::audio:
        p.kind = QStringLiteral("audio");
        p.icon = QStringLiteral("audiotrack");
        p.text = formatMediaDuration(replyMediaDuration(replied));
        break;
    case ChatContentType::video:
        p.kind = QStringLiteral("video");
        p.icon = QStringLiteral("videocam");
        p.text = formatMediaDuration(replyMediaDuration(replied));
        // The video view of the event makes the still; the file itself is no picture.
        p.thumbnail = QStringLiteral("video");
        // replyMediaUri would not do here, since it falls back to the event's media URL, which for
        // a video is the film itself. Without a thumbnail the URI stays unset.
        if (const auto* video = dynamic_cast<const chat::ChatVideoInfo*>(info.get()); video && video->thumbnailUrl())
            p.thumbnailUri = *video->thumbnailUrl();
        break;
    case ChatContentType::file: {
        p.kind = QStringLiteral("file");
        const QString mime = info && info->mimetype() ? *info->mimetype() : QString();
        // The contact card test comes first, since the general file icon rule would otherwise
        // decide. A missing MIME type reaches both as an empty string.
        p.icon = isContactCardMime(mime) ? QStringLiteral("contact_page") : fileMessageIcon(mime, true);
        p.text = info && info->fileName() ? *info->fileName() : QStringLiteral("File");
        break;
    }
    case ChatContentType::location:
        p.kind = QStringLiteral("location");
        p.icon = QStringLiteral("location_on");
        p.text = QStringLiteral("Location");
        break;
    case ChatContentType::encrypted:
        p.kind = QStringLiteral("encrypted");
        p.icon = QStringLiteral("lock_outline");
        p.textKey = QStringLiteral("chat.preview.encrypted");
        break;
    // Text, emotes, notices and unknown kinds share this branch and set no icon.
    default:
        p.kind = QStringLiteral("text");
        p.text = replied.plainText();
        break;
    }
    return p;
}

QString linkCardDomain(const QString& url)
{
    // When no domain can be found the whole URL stands in, so the card still has something to
    // show.
    QString domain = net::UrlUtils::getDomain(url).value_or(url);
    if (domain.startsWith(QLatin1String("www.")))
        domain.remove(0, 4);
    return domain;
}

LinkCard linkCardOf(const QString& url, const std::optional<QString>& title, const std::optional<QString>& description)
{
    LinkCard card;
    card.url = url;
    card.domain = linkCardDomain(url);
    card.displayUrl = net::UrlUtils::sanitizeForDisplay(url);
    const QString trimmedTitle = title.value_or(QString()).trimmed();
    card.description = description.value_or(QString()).trimmed();
    // A title of blanks counts as missing, and the address takes its place.
    card.title = trimmedTitle.isEmpty() ? card.displayUrl : trimmedTitle;
    // False only when title and description are both blank: the title is then the address already,
    // and a second line would repeat it.
    card.showUrlLine = !trimmedTitle.isEmpty() || !card.description.isEmpty();
    return card;
}

std::optional<QUrl> linkLaunchUrl(const QString& url)
{
    const QString withScheme = url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"))
                                   ? url
                                   : QStringLiteral("https://") + url;
    const QUrl parsed(withScheme, QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return std::nullopt;
    return parsed;
}

QString toString(FootlineEntry entry)
{
    switch (entry) {
    case FootlineEntry::none: return QStringLiteral("none");
    case FootlineEntry::sending: return QStringLiteral("sending");
    case FootlineEntry::bridging: return QStringLiteral("bridging");
    case FootlineEntry::failed: return QStringLiteral("failed");
    case FootlineEntry::seenAt: return QStringLiteral("seenAt");
    case FootlineEntry::seenBy: return QStringLiteral("seenBy");
    case FootlineEntry::delivered: return QStringLiteral("delivered");
    case FootlineEntry::sent: return QStringLiteral("sent");
    }
    return QStringLiteral("none");
}

// The checks run in order of precedence. Sending, bridging and failure can show under any own
// message, while the sent and seen states show only under the newest one. A newest message that is
// delivered, has no seen time and was seen by two gives seenBy, not delivered.
FootlineEntry footlineEntry(const FootlineInput& in)
{
    if (!in.isOwn)
        return FootlineEntry::none;
    switch (in.status) {
    // A pending media message gets no entry here, unlike pending text.
    case chat::ChatSendStatus::pending: return in.isMedia ? FootlineEntry::none : FootlineEntry::sending;
    case chat::ChatSendStatus::bridging: return FootlineEntry::bridging;
    case chat::ChatSendStatus::failed: return FootlineEntry::failed;
    case chat::ChatSendStatus::sent:
    case chat::ChatSendStatus::delivered:
        if (!in.isNewestOwn)
            return FootlineEntry::none;
        if (in.hasSeenAt)
            return FootlineEntry::seenAt;
        if (in.seenByCount > 0)
            return FootlineEntry::seenBy;
        return in.status == chat::ChatSendStatus::delivered ? FootlineEntry::delivered : FootlineEntry::sent;
    }
    return FootlineEntry::none;
}

QString formatSeenTime(const QDateTime& seenAt, const QDateTime& now, const QString& yesterday, const QLocale& locale)
{
    // Both times are made local before their dates are compared, so the day changes at the user's
    // midnight and not at UTC's.
    const QDateTime local = seenAt.toLocalTime();
    const QDate today = now.toLocalTime().date();
    if (local.date() == today)
        return utils::TextFormat::timeOfDay(local.time(), locale);
    // Goes by calendar day, not by elapsed hours: seen at 23:50 and viewed at 00:30 is already
    // yesterday.
    if (local.date() == today.addDays(-1))
        return yesterday;
    // Also reached by a date after today. The pattern is fixed and does not follow the locale.
    return local.toString(QStringLiteral("dd/MM/yy"));
}

// The second value is the wait until the next phase, so a caller can set one timer instead of
// polling. An age of 400 ms shows nothing and waits 1100 ms; exactly 1500 ms already shows sending
// and waits 8500 ms; from 10000 ms on there is no further change to wait for.
BridgingPhase bridgingPhase(std::chrono::milliseconds age)
{
    using namespace std::chrono_literals;
    if (age < 1500ms)
        return {BridgingPhase::Shows::nothing, 1500ms - age};
    if (age < 10000ms)
        return {BridgingPhase::Shows::sending, 10000ms - age};
    return {BridgingPhase::Shows::inBackground, std::nullopt};
}

// The list order is fixed, and "more" is present even when no other action is allowed. An album,
// which can neither be reacted nor replied to, gets at most "askAi" and "more".
QStringList hoverButtons(const chat::MessageActions& actions)
{
    QStringList buttons;
    if (actions.canAskAi)
        buttons << QStringLiteral("askAi");
    if (actions.canReact)
        buttons << QStringLiteral("react");
    if (actions.canReply)
        buttons << QStringLiteral("reply");
    buttons << QStringLiteral("more");
    return buttons;
}

QStringList quickReactions()
{
    // These strings are compared exactly in isQuickReactionTinted, so any change to their code
    // points, even an invisible variation selector, affects which ones match.
    return {QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("😂"), QStringLiteral("😮"), QStringLiteral("😢"),
            QStringLiteral("🙏"), QStringLiteral("👏"), QStringLiteral("🔥"), QStringLiteral("🎉")};
}

QStringList ownReactionKeys(const chat::ChatEvent& event, const std::optional<QString>& userId)
{
    QStringList keys;
    // A missing user id or reaction list means no own reactions, not an error.
    if (!userId || !event.reactions())
        return keys;
    for (const auto& reaction : *event.reactions())
        if (reaction.senderId == *userId)
            keys << reaction.key.trimmed();
    return keys;
}

bool isQuickReactionTinted(const QString& emoji, const QStringList& ownKeys)
{
    return ownKeys.contains(emoji);
}

EmojiPickerLayout emojiPickerLayout(int screenSize, bool hasAnchor)
{
    const bool mobile = screenSize <= 1;
    EmojiPickerLayout layout;
    // A wide screen with nothing to anchor to also gets the sheet, but keeps seven columns,
    // because columns depend on the screen size alone. Size 2 with an anchor gives no sheet and
    // seven columns; size 1 gives a sheet and eight.
    layout.sheet = mobile || !hasAnchor;
    layout.columns = mobile ? 8 : 7;
    return layout;
}

} // namespace pellum::chatui
