/*
 * Turns chat events into messages and the messages into prompt markup. fromChatEvents() drops null
 * events, sorts the rest by server time and builds each content from three parts: the content by
 * type, the places named and the text read from media. Sender details are looked up once per
 * sender and shared by that sender's messages within the call. The content is stored as finished
 * markup, while names, ids and reactions are stored raw and escaped only when elementAt() writes
 * the element. stitch() renders a whole batch with one time converter.
 */
#include "services/dorvik/models/DorvikRoomMessage.h"

#include "core/utils/FileSize.h"
#include "core/utils/HtmlEscape.h"
#include "core/utils/LocalTimes.h"
#include "services/chat/contact_cards/ContactCardReader.h"
#include "services/contact/service/ContactService.h"
#include "services/dorvik/models/DorvikRoomMessage_p.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <cmath>
#include <utility>

namespace pellum::dorvik {

namespace room_message {

using utils::escapeMarkupAttribute;
using utils::escapeMarkupText;

//! ` name="value"`, the value escaped.
QString attribute(const char* name, const QString& value)
{
    // The value is escaped here, so callers pass it raw; escaping it beforehand would show the
    // entities to the reader. The leading blank lets attributes be chained straight after a tag
    // name.
    return u' ' + QLatin1String(name) + QStringLiteral("=\"") + escapeMarkupAttribute(value) + u'"';
}

// Nothing is escaped here: the attributes must come from attribute(), and the text must already be
// escaped or be markup meant to stay.
QString element(const char* name, const QString& attributes, const QString& escapedText)
{
    const QLatin1String tag(name);
    return u'<' + tag + attributes + u'>' + escapedText + QStringLiteral("</") + tag + u'>';
}

QString selfClosing(const char* name, const QString& attributes)
{
    return u'<' + QLatin1String(name) + attributes + QStringLiteral("/>");
}

//! Milliseconds as whole seconds, halves away from zero, and the letter s ("12s").
QString wholeSeconds(std::int64_t milliseconds)
{
    // Dividing as double keeps the fraction for the rounding: 12500 gives "13s" and 499 gives
    // "0s".
    return QString::number(std::llround(double(milliseconds) / 1000.0)) + u's';
}

std::optional<std::int64_t> durationOf(const chat::ChatMediaInfo* info)
{
    if (!info)
        return std::nullopt;
    // The casts below are unchecked, so kind() is what decides which class the pointer is read as.
    if (info->kind() == chat::ChatMediaInfo::Kind::audio)
        return static_cast<const chat::ChatAudioInfo*>(info)->duration();
    if (info->kind() == chat::ChatMediaInfo::Kind::video)
        return static_cast<const chat::ChatVideoInfo*>(info)->duration();
    return std::nullopt;
}

// The caption is compared with the file name first, so a body that only repeats the name already
// written in the media element adds no second copy.
QString captionTag(const chat::ChatEvent& event)
{
    const std::optional<QString> caption = DorvikRoomMessage::captionOf(event);
    return caption ? element("caption", {}, escapeMarkupText(*caption)) : QString();
}

QString mimeAndSize(const chat::ChatMediaInfo* info)
{
    QString attributes;
    if (info && info->mimetype())
        attributes += attribute("mime", *info->mimetype());
    if (info && info->size())
        attributes += attribute("size", utils::formatFileSize(*info->size()));
    return attributes;
}

// A card without name, phones and emails still gives an empty contact_card tag, so the number of
// tags equals the number of cards. Several phones or emails share one attribute, separated by
// commas.
QString cardTags(const std::vector<chat::ContactCard>& cards)
{
    QString tags;
    for (const chat::ContactCard& card : cards) {
        QString attributes;
        if (card.name)
            attributes += attribute("name", *card.name);
        if (!card.phones.isEmpty())
            attributes += attribute("phone", card.phones.join(QStringLiteral(", ")));
        if (!card.emails.isEmpty())
            attributes += attribute("email", card.emails.join(QStringLiteral(", ")));
        tags += selfClosing("contact_card", attributes);
    }
    return tags;
}

// The tags follow the order of mentionsOf(), and name is the one attribute written for every
// mention; the others appear only when known or true.
QString mentionTags(const chat::ChatEvent& event, const QString& userId, const contact::ContactService* contacts)
{
    QString tags;
    for (const DorvikRoomMessage::Mention& mention : DorvikRoomMessage::mentionsOf(event, userId, contacts)) {
        QString attributes = attribute("name", mention.name);
        if (mention.phone)
            attributes += attribute("phone", *mention.phone);
        if (mention.contactUid)
            attributes += attribute("contact_uid", *mention.contactUid);
        if (mention.isUser)
            attributes += attribute("is_user", QStringLiteral("true"));
        tags += selfClosing("mention", attributes);
    }
    return tags;
}

//! The content by type; none for the types a model is not shown.
std::optional<QString> contentOf(const chat::ChatEvent& event, const QString& userId,
                                 const DorvikRoomMessage::Sources& sources)
{
    // May be null; durationOf() and mimeAndSize() then give no duration and no attributes, and the
    // element is still written.
    const chat::ChatMediaInfo* info = event.mediaInfo().get();
    // Escaped once for every branch, because element() puts it between the tags as it stands.
    const QString fileName = escapeMarkupText(fileNameOf(event));
    switch (event.contentType()) {
    case chat::ChatContentType::image: {
        const QString id = event.mediaUrl() ? attribute("id", *event.mediaUrl()) : QString();
        return element("image", id, fileName) + captionTag(event);
    }
    case chat::ChatContentType::audio: {
        const std::optional<std::int64_t> duration = durationOf(info);
        return element("voice_note", duration ? attribute("duration", wholeSeconds(*duration)) : QString(), fileName);
    }
    case chat::ChatContentType::file:
        if (chat::ContactCardReader::isCard(event)) {
            // Only cards already in the reader's cache are used, since rendering must not start a
            // read. An event not cached yet takes the file-name form below.
            if (sources.cards && sources.cards->isCached(event.id())) {
                const chat::ContactCards cards = sources.cards->cached(event);
                // A cached event that holds no cards writes no contact_card tag at all, only its
                // caption if it has one.
                return (cards ? cardTags(*cards) : QString()) + captionTag(event);
            }
            return element("contact_card", {}, fileName) + captionTag(event);
        }
        return element("document", mimeAndSize(info), fileName) + captionTag(event);
    case chat::ChatContentType::video: {
        QString attributes = mimeAndSize(info);
        if (const std::optional<std::int64_t> duration = durationOf(info))
            attributes += attribute("duration", wholeSeconds(*duration));
        return element("video", attributes, fileName) + captionTag(event);
    }
    case chat::ChatContentType::text:
        // The body is escaped before the mention tags are added; escaping the joined text would
        // turn those tags into plain text.
        return escapeMarkupText(bodyOf(event)) + mentionTags(event, userId, sources.contacts);
    // An empty string, not none: none would make fromChatEvents() drop the event, while here
    // placeTags() still supplies the location.
    case chat::ChatContentType::location: return QString();
    // None tells fromChatEvents() to leave the event out altogether.
    default: return std::nullopt;
    }
}

QString placeTags(const chat::ChatEvent& event, const DorvikRoomMessage::Sources& sources)
{
    const std::vector<location::GeoMention> places = location::GeoFinder::find(event, sources.shortLinks);
    QString tags;
    for (const location::GeoMention& place : places)
        tags += place.toTag();
    // A location event in which no place was found still has to show as one. Its trimmed content
    // becomes the label, and blank content gives a bare location tag.
    if (places.empty() && event.contentType() == chat::ChatContentType::location) {
        const QString label = event.content().trimmed();
        tags += selfClosing("location", label.isEmpty() ? QString() : attribute("label", label));
    }
    return tags;
}

QString readingTag(const chat::ChatEvent& event, const DorvikRoomMessage::Options& options)
{
    const chat::ChatContentType type = event.contentType();
    // Contact cards arrive as files but are written by contentOf() from the card cache, so they
    // are excluded here.
    const bool readable = type == chat::ChatContentType::image || type == chat::ChatContentType::audio
                          || (type == chat::ChatContentType::file && !chat::ContactCardReader::isCard(event));
    // An unset callback has to be caught before the call, as calling an empty std::function
    // throws.
    if (!options.expandMedia || !readable)
        return {};
    // No reading and a reading of blanks are treated alike: neither leaves an empty tag in the
    // prompt.
    const QString reading = options.expandMedia(event).value_or(QString()).trimmed();
    return reading.isEmpty() ? QString() : element("reading", {}, escapeMarkupText(reading));
}

// What one sender id resolves to, kept for the length of a single fromChatEvents() call.
struct SenderIdentity
{
    QString name;
    std::optional<QString> phone;
    std::optional<QString> contactUid;
};

} // namespace room_message

std::vector<DorvikRoomMessage> DorvikRoomMessage::fromChatEvents(const std::vector<chat::ChatEventPtr>& events,
                                                                 const QString& userId, const Sources& sources,
                                                                 const Options& options)
{
    std::vector<chat::ChatEventPtr> sorted;
    sorted.reserve(events.size());
    // Nulls go before the sort, whose comparison dereferences both events.
    std::copy_if(events.begin(), events.end(), std::back_inserter(sorted), [](const auto& e) { return e != nullptr; });
    // The sort is stable, so events with equal times keep their input order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a->serverTs() < b->serverTs(); });

    QHash<QString, room_message::SenderIdentity> senders;
    std::vector<DorvikRoomMessage> messages;
    messages.reserve(sorted.size());
    for (const chat::ChatEventPtr& event : sorted) {
        // Events without content are skipped before the sender lookup, so they never decide how a
        // sender is shown.
        std::optional<QString> content = room_message::contentOf(*event, userId, sources);
        if (!content)
            continue;
        DorvikRoomMessage message;
        // All three parts go in unescaped by this step; each has to arrive as finished markup.
        message.m_content = *content + room_message::placeTags(*event, sources) + room_message::readingTag(*event, options);
        // The sender's earliest rendered event settles name, phone and uid for the whole call,
        // across rooms. If the events carry "Ann" first and "Anna" later, both messages say "Ann".
        // This also saves a contact lookup per message.
        auto sender = senders.find(event->senderId());
        if (sender == senders.end()) {
            room_message::SenderIdentity identity{nameOf(*event), phoneOf(*event), std::nullopt};
            identity.contactUid = room_message::contactUidFor(identity.phone, sources.contacts);
            sender = senders.insert(event->senderId(), std::move(identity));
        }
        message.m_id = event->id();
        message.m_time = event->serverTs();
        message.m_senderName = sender->name;
        message.m_senderPhone = sender->phone;
        message.m_contactUid = sender->contactUid;
        message.m_isUser = event->senderId() == userId;
        if (options.includeRoom)
            message.m_room = event->roomId();
        message.m_replyTo = event->replyToEventId();
        message.m_isForwarded = event->isForwarded();
        message.m_reactions = reactionsOf(event->reactions(), userId);
        const auto readUntil = options.readUntil.constFind(event->roomId());
        // Only the user's own messages can be seen, and a room without a read time gives false.
        // The limit is inclusive: with a read time of 10:00 a message from 10:00 is seen and one
        // from 10:01 is not.
        message.m_seen = message.m_isUser && readUntil != options.readUntil.cend() && !(*readUntil < event->serverTs());
        messages.push_back(std::move(message));
    }
    return messages;
}

std::vector<DorvikRoomMessage> DorvikRoomMessage::fromChatEvents(const std::vector<chat::ChatEventPtr>& events,
                                                                 const QString& userId, const Sources& sources)
{
    // Default options mean no readings, no room ids and no seen marks.
    return fromChatEvents(events, userId, sources, Options{});
}

QString DorvikRoomMessage::toString() const
{
    return elementAt(m_time.toLocalTime());
}

QString DorvikRoomMessage::toString(const utils::LocalTimes& localTimes) const
{
    return elementAt(localTimes.of(m_time));
}

QString DorvikRoomMessage::elementAt(const QDateTime& localTime) const
{
    using room_message::attribute;
    // Room for the content and the markup around it, so that the text grows in one piece.
    QString text;
    text.reserve(m_content.size() + m_senderName.size() + 256);
    text += QStringLiteral("<chat_message") + attribute("id", m_id);
    if (m_room)
        text += attribute("room", *m_room);
    if (m_replyTo)
        text += attribute("reply_to", *m_replyTo);
    if (m_isForwarded)
        text += attribute("forwarded", QStringLiteral("true"));
    text += u'>';
    // The locale is fixed so that month names and AM/PM do not follow the machine's settings:
    // 14:05 on 3 March 2024 reads "3 Mar 2024 2:05 PM".
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    text += room_message::element("time", {}, english.toString(localTime, QStringLiteral("d MMM yyyy h:mm AP")));
    QString sender = attribute("name", m_senderName);
    if (m_senderPhone)
        sender += attribute("phone", *m_senderPhone);
    if (m_contactUid)
        sender += attribute("contact_uid", *m_contactUid);
    if (m_isUser)
        sender += attribute("is_user", QStringLiteral("true"));
    text += room_message::selfClosing("sender", sender);
    if (m_seen)
        text += QStringLiteral("<seen/>");
    text += QStringLiteral("<content>");
    // Added as it is, because fromChatEvents() stored finished markup; escaping it again would
    // destroy its inner tags.
    text += m_content;
    text += QStringLiteral("</content>");
    // Unlike the content, the reaction summary is kept raw and so is escaped here.
    if (m_reactions)
        text += room_message::element("reactions", {}, utils::escapeMarkupText(*m_reactions));
    text += QStringLiteral("</chat_message>");
    return text;
}

QString DorvikRoomMessage::stitch(const std::vector<DorvikRoomMessage>& messages)
{
    if (messages.empty())
        return QStringLiteral("No messages available as chat history.");
    QStringList texts;
    texts.reserve(qsizetype(messages.size()));
    const utils::LocalTimes localTimes;
    for (const DorvikRoomMessage& message : messages)
        texts.append(message.toString(localTimes));
    return texts.join(QStringLiteral("\n\n"));
}

} // namespace pellum::dorvik
