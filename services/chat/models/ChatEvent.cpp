/*
 * Builds chat events from stored rows and derives from them the texts, states and media references
 * that callers ask for. fromRow() fills a Fields value and hands it to the constructor, which
 * makes sure of a sender member; copyWith() goes the same way with a changed copy, so no method
 * here alters an existing event. Questions that depend on the session, such as ownership, local
 * files, downloads and encryption, take a ChatModelContext as argument. operator== and qHash()
 * cover the same fields and must be changed together.
 */
#include "services/chat/models/ChatEvent.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/chat/data/tables/ChatEventRow.h"
#include "services/chat/models/LenientJson_p.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>

namespace pellum::chat {

namespace {

// Whitespace as the markdown rules count it: the ASCII blanks and the Unicode space
// separators, line and paragraph separators and the byte-order mark.
#define PELLUM_WS "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"

const QRegularExpression& rx(const char* pattern)
{
    // Patterns are few and fixed; compiling each once keeps plainText cheap in lists.
    static thread_local std::map<const char*, QRegularExpression> s_cache;
    // The key is the address of the pattern, not its text, so callers must pass string literals; a
    // reused buffer would find the expression of its earlier content. Nodes of a std::map do not
    // move, so the returned reference stays valid as the cache grows.
    auto it = s_cache.find(pattern);
    if (it == s_cache.end())
        it = s_cache.emplace(pattern, QRegularExpression(QString::fromUtf8(pattern))).first;
    return it->second;
}

QString cleanedForClipboard(const QString& content)
{
    QString text = content;
    text.replace(QStringLiteral("<br/>"), QStringLiteral("\n"));
    text.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    // Trimming comes last so that breaks and blanks which were markup a moment ago go as well:
    // "<br>hi&nbsp;" gives "hi".
    return text.trimmed();
}

QString labelled(const QString& label, const QString& text)
{
    // Without a caption the label stands alone, with no trailing blank.
    return text.isEmpty() ? label : label + QLatin1Char(' ') + text;
}

std::size_t hashJson(const QJsonObject& object)
{
    // QJsonObject keeps its keys sorted, so the order in which they were inserted does not reach
    // the hash.
    return qHash(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

bool sameEvent(const ChatEventPtr& a, const ChatEventPtr& b)
{
    // Comparing the pointers first also settles the case of two empty ones.
    if (a == b)
        return true;
    // One empty side gives false before anything is dereferenced. Equal events compare their own
    // reply targets through this function, so the check follows the whole reply chain.
    return a && b && *a == *b;
}

ChatEvent::ChatEvent(Fields fields) : m(std::move(fields))
{
    // Reads the ids from the member because the parameter has already been moved from.
    if (!m.senderMember)
        m.senderMember = ChatRoomMember::placeholder(m.roomId, m.senderId);
}

ChatMediaInfoPtr ChatEvent::deserializeMediaInfo(ChatContentType type, const QJsonObject& json, const QString& what)
{
    return ChatMediaInfo::forContentType(type, json, what);
}

// Leaves reactions and replyToEvent empty; a caller that has them adds them with copyWith().
ChatEvent ChatEvent::fromRow(const ChatEventRow& row, ChatRoomMemberPtr member)
{
    if (!member) {
        qCInfo(lcChatModels).noquote() << logging::text("CHAT EVENTS: no member row for " + row.roomId.toStdString()
                                                        + ":" + row.senderId.toStdString() + ", using placeholder");
        member = ChatRoomMember::placeholder(row.roomId, row.senderId);
    }
    const QString where = QStringLiteral(" of event ") + row.id;
    Fields f;
    f.id = row.id;
    f.senderId = row.senderId;
    f.senderName = row.senderName;
    f.roomId = row.roomId;
    f.content = row.content;
    // Must be set before the media information is read below, since the content type picks the
    // class that reads it.
    f.contentType = chatContentTypeFromStorageString(row.contentType);
    f.matrixEventType = row.matrixEventType;
    f.serverTs = row.serverTs;
    f.transactionId = row.transactionId;
    f.sendStatus = row.sendStatus;
    f.sendError = row.sendError;
    f.replyToEventId = row.replyToId;
    f.isEdited = row.isEdited;
    f.editedTs = row.editedTs;
    f.isForwarded = row.isForwarded;
    f.mentions = row.mentions.value_or(QStringList());
    f.mediaUrl = row.mediaUrl;
    if (row.mediaInfo)
        f.mediaInfo = deserializeMediaInfo(f.contentType, *row.mediaInfo, QStringLiteral("media info") + where);
    // No list in the row stays none, while an empty list becomes an empty list; operator== tells
    // the two apart.
    if (row.linkPreviews) {
        f.linkPreviews.emplace();
        for (const auto& preview : *row.linkPreviews)
            f.linkPreviews->append(ChatLinkPreview::fromJson(preview, QStringLiteral("link preview") + where));
    }
    f.formattedBody = row.formattedBody;
    f.metadata = row.metadata.value_or(QJsonObject());
    f.senderMember = std::move(member);
    f.expirationTs = row.expirationTs;
    return ChatEvent(std::move(f));
}

// Starts from a full copy, so whatever Changes does not name, such as id or content, carries over.
// The copy shares the media, preview and member objects with the original, and those therefore
// still compare equal.
ChatEvent ChatEvent::copyWith(const Changes& c) const
{
    Fields f = m;
    if (c.contentType)
        f.contentType = *c.contentType;
    if (c.isForwarded)
        f.isForwarded = *c.isForwarded;
    if (c.metadata)
        f.metadata = *c.metadata;
    // Can set a list, even an empty one, but cannot take the field back to none.
    if (c.reactions)
        f.reactions = *c.reactions;
    if (c.replyToEvent)
        f.replyToEvent = *c.replyToEvent;
    // Assigning std::nullopt to the change empties the outer holder and so keeps the old error; an
    // inner std::optional<QString>() is what clears it.
    if (c.sendError)
        f.sendError = *c.sendError;
    if (c.sendStatus)
        f.sendStatus = *c.sendStatus;
    // A plain pointer without a holder: null means keep, so the member can be replaced but not
    // removed.
    if (c.senderMember)
        f.senderMember = c.senderMember;
    return ChatEvent(std::move(f));
}

QString ChatEvent::plainText() const
{
    // The steps run in this order, each over the result of the one before. Digits, signs
    // and points at a line start go with the list markers (so "4 + 4 = 8" reads "= 8"), and
    // underscores inside words pair up like emphasis: both are kept as they are, since
    // previews built from this text are what users have seen so far.
    QString text = m.content;
    // Fences go before inline code. The inline pattern would turn "```x```" into "``x``", which
    // the fence pattern no longer finds.
    text.replace(rx("```[\\s\\S]*?```"), QStringLiteral(" "));
    text.replace(rx("`([^`\\n]+)`"), QStringLiteral("\\1"));
    text.replace(rx("\\*([^*\\n]+)\\*"), QStringLiteral("\\1"));
    text.replace(rx("_([^_\\n]+)_"), QStringLiteral("\\1"));
    text.replace(rx("~([^~\\n]+)~"), QStringLiteral("\\1"));
    // Without the multiline option ^ matches only at the start of the text; the lookbehind adds
    // the other line starts. In "a\n- b" the "- " after the break goes, and the next step joins
    // the lines to "a b".
    text.replace(rx("(?:^|(?<=[\\n\\r\\x{2028}\\x{2029}]))[" PELLUM_WS "]*[>\\-*0-9+." PELLUM_WS "#]+"), QString());
    text.replace(rx("[" PELLUM_WS "]+"), QStringLiteral(" "));
    // Runs of blanks are single spaces by now, so removing one character at each end is enough.
    if (text.startsWith(QLatin1Char(' ')))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

QString ChatEvent::clipboardText() const
{
    const QString text = cleanedForClipboard(m.content);
    switch (m.contentType) {
    // The star marks an action, as in "* waves", and stays even when the text is empty.
    case ChatContentType::emote: return QStringLiteral("* ") + text;
    case ChatContentType::image: return labelled(QStringLiteral("\U0001F5BC [Image]"), text);
    case ChatContentType::sticker: return labelled(QStringLiteral("\U0001F5BC [Sticker]"), text);
    case ChatContentType::audio: return labelled(QStringLiteral("\U0001F3A4 [Audio]"), text);
    case ChatContentType::video: return labelled(QStringLiteral("\U0001F3A5 [Video]"), text);
    case ChatContentType::file: return labelled(QStringLiteral("\U0001F4C4 [File]"), text);
    case ChatContentType::location: return labelled(QStringLiteral("\U0001F4CD [Location]"), text);
    // Uses the raw content, without the break replacement and trimming the other kinds get.
    case ChatContentType::reaction: return QStringLiteral("[Reaction] ") + m.content;
    default: return text;
    }
}

bool ChatEvent::hasCaption() const
{
    if (plainText().isEmpty())
        return false;
    // A missing formatted body does not count against the caption, but one that is present and
    // blank does, even if the plain text has words.
    return !m.formattedBody || !m.formattedBody->trimmed().isEmpty();
}

bool ChatEvent::isFromCurrentUser(const ChatModelContext& context) const
{
    const auto user = context.currentUserId();
    // With nobody signed in the answer is false.
    return user && *user == m.senderId;
}

std::optional<QString> ChatEvent::localPath(const ChatModelContext& context) const
{
    const auto value = m.metadata.value(QStringLiteral("localPath"));
    // A missing key reads as undefined. That and an explicit null are the normal case of no local
    // file and are not logged, unlike a value of the wrong type.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString()) {
        detail::LenientJson(m.metadata, QStringLiteral("metadata of event ") + m.id).reject(QStringLiteral("localPath"), "a text");
        return std::nullopt;
    }
    // The context decides, and the path returned is the one it hands back, not the text from the
    // metadata.
    const auto accepted = context.acceptLocalPath(value.toString());
    if (!accepted)
        qCInfo(lcChatModels).noquote() << logging::text("CHAT EVENTS: local file of event " + m.id.toStdString()
                                                        + " is outside the program's folders; ignored");
    return accepted;
}

std::optional<MediaDownload> ChatEvent::mediaUri(const ChatModelContext& context) const
{
    return m.mediaUrl ? context.mediaDownload(*m.mediaUrl) : std::nullopt;
}

EncryptedState ChatEvent::encryptedState(const ChatModelContext& context) const
{
    // Readiness comes first: until encryption is up, the metadata flag is not looked at.
    if (!context.isEncryptionReady())
        return EncryptedState::encrypted;
    const auto pending = m.metadata.value(QStringLiteral("utd_pending"));
    // Only an explicit false means the keys are given up on. A missing flag, or one that is not a
    // boolean, still counts as decrypting.
    if (pending.isBool() && !pending.toBool())
        return EncryptedState::unavailable;
    return EncryptedState::decrypting;
}

QString ChatEvent::toString() const
{
    return QStringLiteral("ChatEvent(id: ") + m.id + QStringLiteral(", sender: ")
        + m.senderName.value_or(QStringLiteral("null")) + QStringLiteral(", content: ") + m.content
        + QLatin1Char(')');
}

// Because media information and previews compare by object, two events read separately from one
// row with media information are unequal. Use copyWith() on an existing event where equality has
// to survive.
bool ChatEvent::operator==(const ChatEvent& o) const
{
    const Fields& a = m;
    const Fields& b = o.m;
    return a.id == b.id && a.senderId == b.senderId && a.senderName == b.senderName && a.roomId == b.roomId
        && a.content == b.content && a.contentType == b.contentType && a.matrixEventType == b.matrixEventType
        && a.serverTs == b.serverTs && a.transactionId == b.transactionId && a.sendStatus == b.sendStatus
        && a.sendError == b.sendError && a.replyToEventId == b.replyToEventId && a.isEdited == b.isEdited
        && a.editedTs == b.editedTs && a.isForwarded == b.isForwarded && a.mentions == b.mentions
        && a.reactions == b.reactions && sameEvent(a.replyToEvent, b.replyToEvent) && a.mediaUrl == b.mediaUrl
        && a.mediaInfo == b.mediaInfo && a.linkPreviews == b.linkPreviews && a.formattedBody == b.formattedBody
        && a.metadata == b.metadata && a.senderMember == b.senderMember && a.expirationTs == b.expirationTs;
}

// Keeps to what operator== compares, so equal events hash alike. A none and an empty text give the
// same hash here, which is allowed because equality still separates them. Addresses of shared
// objects go in, so the value means nothing outside the running process and must not be stored.
std::size_t qHash(const ChatEvent& event, std::size_t seed)
{
    const auto& f = event.fields();
    auto ms = [](const std::optional<QDateTime>& t) { return t ? t->toMSecsSinceEpoch() : qint64(-1); };
    std::size_t h = qHashMulti(seed, f.id, f.senderId, f.senderName.value_or(QString()), f.roomId, f.content,
                               static_cast<int>(f.contentType), f.matrixEventType.value_or(QString()),
                               f.serverTs.toMSecsSinceEpoch(), f.transactionId.value_or(QString()),
                               static_cast<int>(f.sendStatus), f.sendError.value_or(QString()),
                               f.replyToEventId.value_or(QString()), f.isEdited, ms(f.editedTs));
    // Objects compared by identity enter by address; the reply target enters by value, which
    // hashes the whole reply chain.
    h = qHashMulti(h, f.isForwarded, f.mentions, f.reactions ? qHashRange(f.reactions->begin(), f.reactions->end()) : 0,
                   f.replyToEvent ? qHash(*f.replyToEvent) : 0, f.mediaUrl.value_or(QString()),
                   static_cast<const void*>(f.mediaInfo.get()), f.formattedBody.value_or(QString()),
                   hashJson(f.metadata), static_cast<const void*>(f.senderMember.get()), f.expirationTs.value_or(-1));
    if (f.linkPreviews)
        for (const auto& p : *f.linkPreviews)
            h = qHashMulti(h, static_cast<const void*>(p.get()));
    return h;
}

} // namespace pellum::chat
