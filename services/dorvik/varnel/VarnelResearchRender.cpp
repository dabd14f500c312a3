// How the design research shows chat messages to the model: one compact line a message,
// opening with the message's handle.
#include "services/dorvik/varnel/VarnelResearch.h"

#include "services/chat/contact_cards/ContactCardReader.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/dorvik/models/DorvikRoomMessage.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cmath>

namespace pellum::dorvik::varnel {

namespace research_render_local {

//! The longest body, reading and replied-to quote shown, in UTF-16 units.
constexpr int kBodyLimit = 600;
constexpr int kReadingLimit = 400;
constexpr int kQuoteLimit = 60;

//! \a text on one line: every line break, with the blanks around it, becomes " / ".
QString flattened(const QString& text)
{
    // The blanks class also matches line breaks, so a run of empty lines collapses into one mark:
    // "a", two empty lines and "b" give "a / b". Without this a message could start a line of its
    // own and pass for another message.
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n\\x{2028}\\x{2029}]+\\s*"));
    return QString(text).replace(breaks, QStringLiteral(" / "));
}

// The kinds whose cached reading is looked up. Videos and locations are left out, so readingsOf
// does not ask the cache about them.
bool isShownFile(chat::ChatContentType type)
{
    return type == chat::ChatContentType::image || type == chat::ChatContentType::audio
           || type == chat::ChatContentType::file;
}

} // namespace research_render_local

using namespace research_render_local;

QString VarnelResearch::cut(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    // The mark comes on top of the limit. With a limit of 60 and a high surrogate at index 59, the
    // end moves to 61 and the result holds 62 units with the "…".
    qsizetype end = limit;
    // An emoji or other character of two units at the cut is kept whole.
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        ++end;
    return text.left(end) + QStringLiteral("…");
}

QString VarnelResearch::day(const QDateTime& time) const
{
    const QDateTime now = m_ports.now ? m_ports.now() : QDateTime::currentDateTime();
    // Both years are taken in local time, so a message sent late on 31 December UTC can already
    // count as 1 January here. Comparing a UTC year with a local one would show or drop the year
    // wrongly around New Year.
    const QDateTime local = time.toLocalTime();
    // A fixed English locale keeps the month names the same whatever language the system uses.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(local, local.date().year() == now.toLocalTime().date().year() ? QStringLiteral("d MMM")
                                                                                           : QStringLiteral("d MMM yyyy"));
}

std::optional<QString> VarnelResearch::cardNames(const chat::ChatEvent& event) const
{
    if (!m_ports.cards)
        return std::nullopt;
    // None is passed on while the cards are not parsed, which lets body fall back to the file's
    // name.
    const chat::ContactCards cards = m_ports.cards(event);
    if (!cards)
        return std::nullopt;
    QStringList named;
    for (const chat::ContactCard& card : *cards) {
        QStringList parts;
        if (card.name && !card.name->trimmed().isEmpty())
            parts << nameOnOneLine(*card.name);
        for (const QString& phone : card.phones) {
            if (!phone.trimmed().isEmpty())
                parts << phone.trimmed();
        }
        // A card with neither a name nor a number adds nothing. A card with a name and two numbers
        // gives "Ana 111 222", and the next card follows after "; ".
        if (!parts.isEmpty())
            named << parts.join(QLatin1Char(' '));
    }
    return named.join(QStringLiteral("; "));
}

std::optional<QString> VarnelResearch::body(const chat::ChatEvent& event) const
{
    using chat::ChatContentType;
    const QString text = event.content().trimmed();
    const chat::ChatMediaInfoPtr& info = event.mediaInfo();
    // The media info may be null, as for a plain text, so it is tested before each use. The
    // caption check below spares the text kind because a text that reads just "unnamed" would
    // otherwise equal this fallback and vanish.
    const QString name = info && info->fileName() ? nameOnOneLine(*info->fileName()) : QStringLiteral("unnamed");
    const ChatContentType type = event.contentType();
    // A caption that only repeats the file's name says nothing.
    const QString words = !text.isEmpty() && (type == ChatContentType::text || text != name) ? cut(flattened(text), kBodyLimit)
                                                                                               : QString();
    QString tag;
    switch (type) {
    case ChatContentType::text:
        break;
    case ChatContentType::image:
        tag = QStringLiteral("[photo: ") + name + QLatin1Char(']');
        break;
    case ChatContentType::audio: {
        tag = QStringLiteral("[voice note");
        // The cast gives null for missing info or info of another kind, and the length is then
        // left out. A duration of 12600 becomes "13s".
        const auto* audio = dynamic_cast<const chat::ChatAudioInfo*>(info.get());
        if (audio && audio->duration())
            tag += QLatin1Char(' ') + QString::number(std::llround(double(*audio->duration()) / 1000.0)) + QLatin1Char('s');
        tag += QStringLiteral(": ") + name + QLatin1Char(']');
        break;
    }
    case ChatContentType::file:
        // Contact cards arrive with the file kind, so they must be told apart before the pdf or
        // file label is chosen.
        if (chat::ContactCardReader::isCard(event))
            tag = QStringLiteral("[contact card: ") + cardNames(event).value_or(name) + QLatin1Char(']');
        else
            tag = QStringLiteral("[")
                  + (info && info->mimetype() == QStringLiteral("application/pdf") ? QStringLiteral("pdf") : QStringLiteral("file"))
                  + QStringLiteral(": ") + name + QLatin1Char(']');
        break;
    case ChatContentType::video:
        tag = QStringLiteral("[video: ") + name + QLatin1Char(']');
        break;
    case ChatContentType::location:
        tag = QStringLiteral("[location pin") + (text.isEmpty() ? QString() : QStringLiteral(": ") + cut(text, kBodyLimit))
              + QLatin1Char(']');
        break;
    default:
        return std::nullopt;
    }
    // Only the text kind reaches this point without a tag, so a blank text shows nothing while a
    // file without a caption still shows its tag.
    if (tag.isEmpty() && words.isEmpty())
        return std::nullopt;
    if (tag.isEmpty())
        return words;
    return words.isEmpty() ? tag : tag + QLatin1Char(' ') + words;
}

VarnelRendered VarnelResearch::render(std::vector<chat::ChatEvent> events, const VarnelResearchRoom& room,
                                      const std::map<QString, QString>& readings, bool dated)
{
    const QString me = m_ports.userId ? m_ports.userId() : QString();
    // The timeline's own order, so messages of one time keep the order pages go on in.
    std::stable_sort(events.begin(), events.end(), [](const chat::ChatEvent& a, const chat::ChatEvent& b) {
        return a.serverTs() != b.serverTs() ? a.serverTs() < b.serverTs() : a.id() < b.id();
    });
    VarnelRendered out;
    QStringList lines;
    std::optional<QString> lastDay;
    for (const chat::ChatEvent& event : events) {
        // The body is tested before a handle is asked for, so a message that is skipped neither
        // uses up a handle nor opens a day line.
        const std::optional<QString> shown = body(event);
        if (!shown)
            continue;
        const QString handle = messageHandle(event);
        const QString when = day(event.serverTs());
        // An unset last day differs from every string, so the first message shown always gets its
        // day line.
        if (!dated && when != lastDay) {
            lines << QStringLiteral("── ") + when;
            lastDay = when;
        }
        QString sender;
        // The test for an empty id keeps a message without a sender id from counting as the user's
        // own when the user is unknown. The user comes first, then "them" for a one-to-one chat;
        // only groups go on to names, with the member's display name preferred over the event's
        // sender name.
        if (!me.isEmpty() && event.senderId() == me)
            sender = QStringLiteral("me");
        else if (!room.group)
            sender = QStringLiteral("them");
        else if (const std::optional<QString> member = event.senderMember() ? event.senderMember()->displayName() : std::nullopt;
                 member && !member->trimmed().isEmpty())
            sender = nameOnOneLine(*member);
        else if (event.senderName() && !event.senderName()->trimmed().isEmpty())
            sender = nameOnOneLine(*event.senderName());
        else
            sender = QStringLiteral("someone");
        QString line = handle + QLatin1Char(' ') + sender;
        if (event.replyToEventId()) {
            // The handle is looked up and not made, so a reply does not hand out a handle for a
            // message that was never shown. Going oldest first lets a reply find the handle of a
            // message shown earlier in the same list.
            if (const auto known = m_handleOfMessage.find(*event.replyToEventId()); known != m_handleOfMessage.end()) {
                line += QStringLiteral(" ↩ ") + known->second;
            } else {
                // A replied-to message that is not at hand, or that has nothing to show, is quoted
                // as "an earlier message". Its body is already on one line, and is cut again to
                // the shorter quote limit.
                const std::optional<QString> quoted = event.replyToEvent() ? body(*event.replyToEvent()) : std::nullopt;
                line += QStringLiteral(" ↩ \"") + cut(quoted.value_or(QStringLiteral("an earlier message")), kQuoteLimit)
                        + QLatin1Char('"');
            }
        }
        // With dated set, a line reads like "m14 Ana · 5 Mar: hello", so it keeps its day when it
        // stands among messages of other days.
        if (dated)
            line += QStringLiteral(" · ") + when;
        line += QStringLiteral(": ") + *shown;
        // Line breaks are replaced before the cut, so the limit counts the text as shown, marks
        // included.
        if (const auto reading = readings.find(event.id()); reading != readings.end())
            line += QStringLiteral(" · read: \"") + cut(flattened(reading->second), kReadingLimit) + QLatin1Char('"');
        if (const std::optional<QString> reactions = DorvikRoomMessage::reactionsOf(event.reactions(), me))
            line += QStringLiteral(" · ") + *reactions;
        lines << line;
        // Counts messages, not lines, so day lines do not add to it. With nothing shown the count
        // stays 0 and both handles stay none.
        ++out.count;
        if (!out.first)
            out.first = handle;
        out.last = handle;
    }
    QString text = lines.join(QLatin1Char('\n'));
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    out.text = text;
    return out;
}

// The events are taken by value because the coroutine goes on using them after it suspends, when a
// caller's list could be gone.
Future<std::map<QString, QString>> VarnelResearch::readingsOf(std::vector<chat::ChatEvent> events) const
{
    std::map<QString, QString> out;
    if (!m_ports.cachedReading)
        co_return out;
    for (const chat::ChatEvent& event : events) {
        if (!isShownFile(event.contentType()))
            continue;
        // The lookups run one after another. A file without a cached reading gets no entry, and
        // render then leaves out the "read:" part.
        Future<std::optional<QString>> reading = m_ports.cachedReading(event);
        if (const std::optional<QString> text = co_await reading)
            out[event.id()] = *text;
    }
    co_return out;
}

} // namespace pellum::dorvik::varnel
