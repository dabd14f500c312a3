/*
 * Turns a room and its latest event or reaction into the strings and marks of a chat list row.
 * preview puts the line together: statusMark judges the delivery state, whoIs names the sender,
 * and contentSpan gives the icon and text of the event or of the message reacted to. The functions
 * hold no state between calls; the clock, locale, session context and translated texts come in as
 * arguments.
 */
#include "features/chat/presentation/RoomTileFormat.h"

#include "core/utils/TextFormat.h"
#include "features/chat/presentation/ChatTexts.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/models/MxcUri.h"

#include <QtCore/QRegularExpression>

namespace pellum::chat::RoomTileFormat {

namespace {

const QString kUnknown = QStringLiteral("Unknown");

bool isDirect(const ChatRoom& room)
{
    return room.type() == QStringLiteral("direct");
}

//! The icon, then one space and the text when there is one.
PreviewSpan iconAndText(const char* icon, const QString& text)
{
    return {QString::fromLatin1(icon), text.isEmpty() ? QString() : QStringLiteral(" ") + text};
}

// Empty for an event without audio info or without a duration. The value is cut to whole seconds,
// so 65432 gives 65 and " (1:05)". Minutes are not split into hours: 3600000 reads " (60:00)". The
// leading space separates it from the icon.
QString audioDuration(const ChatEvent& event)
{
    const auto* audio = dynamic_cast<const ChatAudioInfo*>(event.mediaInfo().get());
    if (!audio || !audio->duration())
        return {};
    const std::int64_t seconds = *audio->duration() / 1000;
    return QStringLiteral(" (%1:%2)").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

//! Who a preview names: the compact member name, else the user id, else "Unknown".
QString whoIs(const ChatRoomMemberPtr& member, const QString& userId)
{
    if (const auto name = compactName(member ? member->displayName() : std::nullopt))
        return *name;
    return userId.isEmpty() ? kUnknown : userId;
}

} // namespace

QString title(const ChatRoom& room, const ChatTexts& texts)
{
    const QString name = room.displayName();
    // The trim only decides the case; a name that has text is returned with its outer spaces.
    return name.trimmed().isEmpty() ? texts.t(QStringLiteral("chat.new_chat")) : name;
}

QString avatarColorKey(const ChatRoom& room)
{
    const QString name = room.displayName();
    return name.isEmpty() ? room.id() : name;
}

QString timeText(const QDateTime& time, const QDateTime& now, const QLocale& locale)
{
    const QDate today = now.date();
    const QDate day = time.date();
    if (day == today)
        return utils::TextFormat::timeOfDay(time.time(), locale);
    // The previous calendar date, not midnight minus 24 hours: on the day the clocks
    // change, the two differ by an hour.
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
    // Whole elapsed days, with the rest cut off: 6 days and 23 hours gives 6 and still shows the
    // weekday, while exactly 7 days gives 7 and shows the date. Beyond a week a weekday alone
    // would be ambiguous.
    if (time.msecsTo(now) / kDayMs > 6)
        return locale.toString(day, QLocale::ShortFormat);
    return locale.toString(day, QStringLiteral("ddd"));
}

QString unreadText(std::int64_t count)
{
    if (count <= 0)
        return {};
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

std::optional<QString> compactName(const std::optional<QString>& name)
{
    if (!name)
        return std::nullopt;
    // Static, so the pattern is compiled once and not for every row.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList words = name->trimmed().split(blanks, Qt::SkipEmptyParts);
    // "Front  Desk Team" splits into three words and comes out as "Front Desk"; a single word
    // stays as it is.
    while (words.size() > 2)
        words.removeLast();
    return words.join(QLatin1Char(' '));
}

PreviewSpan contentSpan(const ChatEvent& event, const ChatModelContext& context, const ChatTexts& texts)
{
    const QString text = event.plainText().trimmed();
    switch (event.contentType()) {
    case ChatContentType::image: return iconAndText("photo_camera", text);
    case ChatContentType::file: return iconAndText("attach_file", text);
    case ChatContentType::audio: return {QStringLiteral("mic"), audioDuration(event) + text};
    case ChatContentType::video: return iconAndText("videocam", text);
    case ChatContentType::sticker: return iconAndText("sentiment_satisfied", text);
    case ChatContentType::location: return iconAndText("location_on", text);
    case ChatContentType::encrypted:
        switch (event.encryptedState(context)) {
        case EncryptedState::encrypted:
            return {QStringLiteral("lock"), QStringLiteral(" ") + texts.t(QStringLiteral("chat.preview.encrypted"))};
        case EncryptedState::decrypting:
            return {QStringLiteral("schedule"),
                    QStringLiteral(" ") + texts.t(QStringLiteral("chat.preview.decrypting"))};
        case EncryptedState::unavailable:
            return {QStringLiteral("block"),
                    QStringLiteral(" ") + texts.t(QStringLiteral("chat.preview.unavailable"))};
        }
        // Reached only by a state outside the three above, each of which returns.
        return {};
    case ChatContentType::text:
    case ChatContentType::emote:
    case ChatContentType::notice:
    case ChatContentType::actionNotice:
    case ChatContentType::reaction:
    case ChatContentType::other: break;
    }
    // Only the kinds without an icon fall back to the "new message" text. A picture without a
    // caption returned earlier, with its icon and an empty text.
    return {QString(), text.isEmpty() ? texts.t(QStringLiteral("chat.preview.new_message")) : text};
}

StatusMark statusMark(const ChatRoom& room, const std::optional<QString>& userId)
{
    const auto& latest = room.latestEvent();
    if (!userId || room.lastMessageSender() != userId || !latest)
        return StatusMark::none;
    const auto status = latest->sendStatus();
    // The send states are tested before the read time, so a read time later than an unsent
    // message's own time cannot show that message as read.
    if (status == ChatSendStatus::pending || status == ChatSendStatus::bridging)
        return StatusMark::pending;
    if (status == ChatSendStatus::failed)
        return StatusMark::failed;
    const auto& readTs = room.fields().readTs;
    // The bound is inclusive: with a read time of 2000, messages stamped 1500 and 2000 are read,
    // and one stamped 2001 goes on to the tests below.
    if (readTs && latest->serverTs() <= *readTs)
        return StatusMark::read;
    // In any room that is not direct, a delivered message falls through to the single tick of
    // sent.
    if (isDirect(room) && status == ChatSendStatus::delivered)
        return StatusMark::delivered;
    return StatusMark::sent;
}

RoomPreview preview(const ChatRoom& room, const ChatModelContext& context, const ChatTexts& texts)
{
    const std::optional<QString> userId = context.currentUserId();
    RoomPreview out;
    // Set before the branches, so a reaction line carries the mark of the latest message too.
    out.mark = statusMark(room, userId);
    const auto& fields = room.fields();
    // A reaction wins over the latest event, which is shown only when the room has no latest
    // reaction.
    if (fields.latestReaction) {
        const ChatReaction& reaction = *fields.latestReaction;
        if (!isDirect(room))
            out.lead = whoIs(reaction.senderMember, reaction.senderId) + QLatin1Char(' ');
        // The lead ends with the opening quote and the trail holds the closing one, so the quoted
        // icon and text stay separate fields. Outside direct rooms the reacting member's name
        // comes first.
        out.lead += texts.t(QStringLiteral("chat.preview.reacted")) + QLatin1Char(' ') + reaction.key +
                    QLatin1Char(' ') + texts.t(QStringLiteral("chat.preview.reacted_to")) + QStringLiteral(" \"");
        // The target can be absent; the quotes then enclose the "new message" text without an
        // icon.
        PreviewSpan span = fields.latestReactionTarget
                               ? contentSpan(*fields.latestReactionTarget, context, texts)
                               : PreviewSpan{QString(), texts.t(QStringLiteral("chat.preview.new_message"))};
        out.icon = span.icon;
        out.text = span.text;
        out.trail = QStringLiteral("\"");
        return out;
    }
    if (const auto& event = fields.latestEvent) {
        if (!isDirect(room)) {
            // With nobody signed in no event counts as own, and the sender is named like any other
            // member. Direct rooms get no lead at all.
            const bool own = userId && event->senderId() == *userId;
            out.lead = (own ? texts.t(QStringLiteral("chat.you")) : whoIs(event->senderMember(), event->senderId())) +
                       QStringLiteral(": ");
        }
        PreviewSpan span = contentSpan(*event, context, texts);
        out.icon = span.icon;
        out.text = span.text;
        return out;
    }
    out.text = texts.t(QStringLiteral("chat.no_messages_yet"));
    return out;
}

QString statusIcon(StatusMark mark)
{
    switch (mark) {
    case StatusMark::none: return {};
    case StatusMark::pending: return QStringLiteral("schedule");
    case StatusMark::failed: return QStringLiteral("error_outline");
    case StatusMark::read:
    // Read and delivered share this glyph, so a caller has to tell them apart by the mark itself.
    case StatusMark::delivered: return QStringLiteral("done_all");
    case StatusMark::sent: return QStringLiteral("done");
    }
    return {};
}

QString avatarUrl(const std::optional<MediaDownload>& download)
{
    return download ? download->url.toString() : QString();
}

QVariantMap avatarHeaders(const std::optional<MediaDownload>& download)
{
    QVariantMap headers;
    if (download)
        for (const auto& [name, value] : download->headers)
            headers.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return headers;
}

} // namespace pellum::chat::RoomTileFormat

namespace pellum::chat {

// The mark is left out. A lead of "You: ", the icon "mic" and the text " (0:07)" give "You: [mic]
// (0:07)".
QString RoomPreview::plain() const
{
    return lead + (icon.isEmpty() ? QString() : QStringLiteral("[") + icon + QStringLiteral("]")) + text + trail;
}

} // namespace pellum::chat
