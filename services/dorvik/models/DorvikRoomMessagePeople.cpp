/*
 * Works out the people and the plain text behind an event: sender name and phone, caption,
 * mentions and the reaction summary. Each answer comes from a chain of sources tried in a fixed
 * order, the first usable one winning. The results are raw text, and the code that writes the
 * markup has to escape them. Names, mentions and contact uids all lean on phone numbers, which may
 * be found in the user id itself.
 */
#include "services/dorvik/models/DorvikRoomMessage.h"

#include "services/contact/service/ContactService.h"
#include "services/contact/utils/PhoneText.h"
#include "services/dorvik/models/DorvikRoomMessage_p.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

#include <algorithm>
#include <utility>

namespace pellum::dorvik {

namespace room_message {

QString withoutForwardNotice(QString text)
{
    // U+21B7 and the word, only at the very start of the text.
    static const QRegularExpression forwardNotice(QStringLiteral("^\\s*\u21B7 Forwarded\\s*"));
    // The blanks on both sides belong to the match, so "  ↷ Forwarded  Hello" becomes "Hello". The
    // same words further on in the text stay.
    const QRegularExpressionMatch m = forwardNotice.match(text);
    if (m.hasMatch())
        text.remove(m.capturedStart(), m.capturedLength());
    return text;
}

QString bodyOf(const chat::ChatEvent& event)
{
    // The flag is checked first, so a message that merely begins with those words keeps them
    // unless it is marked as forwarded.
    return event.isForwarded() ? withoutForwardNotice(event.content()) : event.content();
}

QString fileNameOf(const chat::ChatEvent& event)
{
    const auto& info = event.mediaInfo();
    return info && info->fileName() ? *info->fileName() : QStringLiteral("unnamed");
}

std::optional<QString> captionAgainst(const chat::ChatEvent& event, const std::optional<QString>& fileName)
{
    const QString text = bodyOf(event).trimmed();
    // Only the body is trimmed, and the comparison is exact, case included. Without a file name
    // just the empty check applies.
    if (text.isEmpty() || (fileName && text == *fileName))
        return std::nullopt;
    return text;
}

//! The permalink host of the Matrix ecosystem, its dots literal.
const QRegularExpression& htmlMention()
{
    // Capture 1 is the user id, its at sign plain or as %40, and it ends before a question mark:
    // "%40ann:srv?via=x" gives "%40ann:srv". Capture 2 is the link's inner HTML, which may hold
    // tags.
    static const QRegularExpression pattern(QStringLiteral(
        "<a[^>]*href=\"https?://matrix\\.to/#/((?:@|%40)[^\"?]+)[^\"]*\"[^>]*>(.*?)</a>"));
    return pattern;
}

const QRegularExpression& markdownMention()
{
    // The captures are the other way round from htmlMention(): 1 is the label and 2 the id. Angle
    // brackets around the address are optional and stay out of the id.
    static const QRegularExpression pattern(QStringLiteral(
        "\\[([^\\]]*)\\]\\(<?https?://matrix\\.to/#/((?:@|%40)[^)>?\\s]+)[^)>\\s]*>?\\)"));
    return pattern;
}

std::optional<QString> contactUidFor(const std::optional<QString>& phone, const contact::ContactService* contacts)
{
    if (!phone || !contacts)
        return std::nullopt;
    if (auto contact = contacts->contactByPhone(*phone))
        return contact->uid;
    return std::nullopt;
}

} // namespace room_message

QString DorvikRoomMessage::nameOf(const chat::ChatEvent& event)
{
    if (const auto& member = event.senderMember()) {
        if (auto name = member->displayName())
            return *name;
    }
    // A sender name of blanks counts as missing, and the search goes on to the phone.
    if (event.senderName()) {
        const QString name = event.senderName()->trimmed();
        if (!name.isEmpty())
            return name;
    }
    if (auto phone = phoneOf(event))
        return *phone;
    return event.senderId();
}

// Does not call nameOf(), which falls back on this method; doing so would make the two recurse.
std::optional<QString> DorvikRoomMessage::phoneOf(const chat::ChatEvent& event)
{
    const auto& member = event.senderMember();
    if (member && member->identifiers()) {
        for (const chat::ChatMemberIdentifier& id : *member->identifiers()) {
            // The stored value is returned without being normalised, and it wins over any number
            // found in a name or id.
            if (id.scheme == QLatin1String("tel"))
                return id.value;
        }
    }
    // The sender name is consulted only when there is no display name at all. A display name that
    // is not a number leads on to the sender id, not to the sender name.
    std::optional<QString> shown = member ? member->displayName() : std::nullopt;
    if (!shown)
        shown = event.senderName();
    if (shown) {
        const QString trimmed = shown->trimmed();
        if (!trimmed.isEmpty()) {
            if (auto number = contact::PhoneText::asNumber(trimmed))
                return number;
        }
    }
    return contact::PhoneText::inMatrixId(event.senderId());
}

std::optional<QString> DorvikRoomMessage::captionOf(const chat::ChatEvent& event)
{
    if (event.contentType() == chat::ChatContentType::audio)
        return std::nullopt;
    // fileNameOf() stands in "unnamed" for a missing name, so a body of just "unnamed" is no
    // caption here, though ownText() returns it.
    return room_message::captionAgainst(event, room_message::fileNameOf(event));
}

std::optional<QString> DorvikRoomMessage::ownText(const chat::ChatEvent& event)
{
    const auto& info = event.mediaInfo();
    return room_message::captionAgainst(event, info ? info->fileName() : std::nullopt);
}

// Works in two passes: the first gathers ids with their labels from three sources, the second
// resolves each id to a name, phone and contact.
std::vector<DorvikRoomMessage::Mention> DorvikRoomMessage::mentionsOf(const chat::ChatEvent& event,
                                                                      const QString& userId,
                                                                      const contact::ContactService* contacts)
{
    std::vector<std::pair<QString, QString>> labels; // in order of first appearance
    const auto add = [&labels](const QString& rawId, const QString& text) {
        // Decoding makes "%40ann:srv" from a link and "@ann:srv" from the mention list the same
        // key, so the person is listed once.
        const QString id = QUrl::fromPercentEncoding(rawId.toUtf8());
        static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
        // Inner tags go first, then the blanks, then one leading at sign: "<b>@Ann</b>" gives
        // "Ann".
        QString label = QString(text).remove(tag).trimmed();
        if (label.startsWith(u'@'))
            label.remove(0, 1);
        // A known id keeps its place and its label; a new label is taken only while the stored one
        // is empty.
        auto it = std::find_if(labels.begin(), labels.end(), [&id](const auto& entry) { return entry.first == id; });
        if (it == labels.end())
            labels.emplace_back(id, label);
        else if (it->second.isEmpty())
            it->second = label;
    };
    // The mention list has no labels, so its ids enter with empty ones that the links below can
    // fill. Going first, it also sets the order.
    for (const QString& id : event.mentions())
        add(id, QString());
    for (auto it = room_message::htmlMention().globalMatch(event.formattedBody().value_or(QString())); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        add(m.captured(1), m.captured(2));
    }
    for (auto it = room_message::markdownMention().globalMatch(event.content()); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        add(m.captured(2), m.captured(1));
    }
    std::vector<Mention> mentions;
    mentions.reserve(labels.size());
    for (const auto& [id, label] : labels) {
        Mention mention;
        mention.phone = contact::PhoneText::inMatrixId(id);
        if (!label.isEmpty()) {
            mention.name = label;
        } else if (mention.phone) {
            mention.name = *mention.phone;
        } else {
            // Last resort, the part before the colon without its at sign: "@ann:srv" gives "ann".
            QString local = id.section(u':', 0, 0);
            if (const qsizetype at = local.indexOf(u'@'); at >= 0)
                local.remove(at, 1);
            mention.name = local;
        }
        mention.contactUid = room_message::contactUidFor(mention.phone, contacts);
        mention.isUser = id == userId;
        mentions.push_back(std::move(mention));
    }
    return mentions;
}

std::optional<QString> DorvikRoomMessage::reactionsOf(const std::optional<QList<chat::ChatReaction>>& reactions,
                                                      const QString& userId)
{
    if (!reactions || reactions->isEmpty())
        return std::nullopt;
    // Kept apart from the keys because a key may be blank after trimming, and the user's reaction
    // must still be reported.
    bool userReacted = false;
    QString ownKeys;
    // Groups stay in order of first appearance. The pointers refer into the caller's list, which
    // is not changed during the call.
    std::vector<std::pair<QString, std::vector<const chat::ChatReaction*>>> bySender;
    for (const chat::ChatReaction& reaction : *reactions) {
        if (reaction.senderId == userId) {
            userReacted = true;
            ownKeys += reaction.key.trimmed();
            continue;
        }
        auto it = std::find_if(bySender.begin(), bySender.end(),
                               [&reaction](const auto& group) { return group.first == reaction.senderId; });
        if (it == bySender.end())
            bySender.push_back({reaction.senderId, {&reaction}});
        else
            it->second.push_back(&reaction);
    }
    QStringList parts;
    if (userReacted)
        parts.append(QStringLiteral("you ") + ownKeys);
    constexpr std::size_t kSendersNamed = 10;
    // The user is not counted among the ten. From eleven other senders on, names give way to
    // counts per key.
    if (bySender.size() > kSendersNamed) {
        std::vector<std::pair<QString, int>> byKey; // in order of first appearance
        for (const chat::ChatReaction& reaction : *reactions) {
            if (reaction.senderId == userId)
                continue;
            const QString key = reaction.key.trimmed();
            auto it = std::find_if(byKey.begin(), byKey.end(), [&key](const auto& entry) { return entry.first == key; });
            if (it == byKey.end())
                byKey.emplace_back(key, 1);
            else
                ++it->second;
        }
        // Being stable, the sort leaves keys with equal counts in order of first appearance.
        std::stable_sort(byKey.begin(), byKey.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        int rest = 0;
        // Three keys are shown and the others summed by reactions, not by keys: counts of 6, 3, 2,
        // 1 and 1 end in "+2 more".
        for (std::size_t i = 0; i < byKey.size(); ++i) {
            if (i < 3)
                parts.append(byKey[i].first + u'\u00D7' + QString::number(byKey[i].second));
            else
                rest += byKey[i].second;
        }
        if (rest > 0)
            parts.append(u'+' + QString::number(rest) + QStringLiteral(" more"));
    } else {
        for (const auto& [senderId, group] : bySender) {
            // A group is created together with its first reaction, so front() exists. That
            // reaction also supplies the name, with the sender id standing in when there is none.
            const auto& member = group.front()->senderMember;
            QString part = (member ? member->displayName() : std::nullopt).value_or(senderId) + u' ';
            for (const chat::ChatReaction* reaction : group)
                part += reaction->key.trimmed();
            parts.append(part);
        }
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace pellum::dorvik
