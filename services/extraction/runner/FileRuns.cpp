/*
 * Finds stretches of consecutive uncaptioned files from one sender and ties them to that sender's
 * nearest describing message on either side. runs() yields index ranges, description() searches
 * outward from the two ends of a range, and parts() and gap() turn timestamps into the wording of
 * a note. find() does this room by room and keeps the finished notes by first file id, which
 * noteBefore() looks up. beside() answers the reverse question, which runs a given message
 * describes, and besideForDrafts() converts that answer to standard strings. Events must already
 * be in time order, because nothing here sorts them.
 */
#include "services/extraction/runner/FileRuns.h"

#include "core/utils/HtmlEscape.h"
#include "services/chat/contact_cards/ContactCardReader.h"
#include "services/dorvik/models/DorvikRoomMessage.h"
#include "services/extraction/runner/ReadChats.h"

#include <QtCore/QStringList>

namespace pellum::extraction {

using chat::ChatContentType;
using chat::ChatEvent;

namespace {

// The same test builds the runs and skips files in the search for a description, so a file cannot
// be both a member of a run and the message that describes one.
bool uncaptionedFile(const ChatEvent& event)
{
    return FileRuns::isFile(event) && !dorvik::DorvikRoomMessage::captionOf(event);
}

//! The sender's nearest message from \a from in the direction of \a step that describes
//! files: a text, or a captioned file that is no voice note. Other senders' messages and
//! the sender's other events are passed over.
std::optional<std::size_t> description(std::span<const ChatEvent> events, std::ptrdiff_t from, const QString& sender,
                                       std::ptrdiff_t step)
{
    // The signed index lets a caller start one step outside the list: a run at index 0 gives from
    // = -1, and a run that reaches the end gives from = size. In both cases the body does not run
    // and the answer is none.
    for (std::ptrdiff_t i = from; i >= 0 && i < static_cast<std::ptrdiff_t>(events.size()); i += step) {
        const ChatEvent& event = events[static_cast<std::size_t>(i)];
        // Skipping the sender's other uncaptioned files lets a search cross a neighbouring run.
        // With a text from A, a photo from A, a text from B and a photo from A, both photos find
        // the same text from A.
        if (event.senderId() != sender || uncaptionedFile(event))
            continue;
        if (event.contentType() == ChatContentType::text)
            return static_cast<std::size_t>(i);
        if (FileRuns::isFile(event) && event.contentType() != ChatContentType::audio
            && dorvik::DorvikRoomMessage::captionOf(event))
            return static_cast<std::size_t>(i);
    }
    return std::nullopt;
}

// Writes the value as it is, so text that comes from a message or a person must be escaped by the
// caller, as find() does for names and ids.
QString attribute(const char* name, const QString& value)
{
    return QLatin1Char(' ') + QLatin1String(name) + QStringLiteral("=\"") + value + QLatin1Char('"');
}

// When the earlier time lies after the later one, the distance counts as zero, which gap() words
// as "under a minute".
std::chrono::milliseconds between(const QDateTime& earlier, const QDateTime& later)
{
    return std::chrono::milliseconds(std::max<qint64>(0, earlier.msecsTo(later)));
}

} // namespace

bool FileRuns::isFile(const ChatEvent& event)
{
    switch (event.contentType()) {
    case ChatContentType::image:
    case ChatContentType::video:
    case ChatContentType::audio:
        return true;
    case ChatContentType::file:
        // A contact card has the file content type but does not count as a file, so a card between
        // two photos ends the run just as a text would.
        return !chat::ContactCardReader::isCard(event);
    default:
        return false;
    }
}

std::vector<std::pair<std::size_t, std::size_t>> FileRuns::runs(std::span<const ChatEvent> events)
{
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t i = 0;
    while (i < events.size()) {
        if (!uncaptionedFile(events[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        const QString& sender = events[i].senderId();
        // The condition holds at once for the event at start, so i moves on and a range has at
        // least one file. Photos from A, A and B followed by a text give [0, 2) and [2, 3): a
        // change of sender closes one range, and the next opens at that same event.
        while (i < events.size() && uncaptionedFile(events[i]) && events[i].senderId() == sender)
            ++i;
        out.emplace_back(start, i);
    }
    return out;
}

std::vector<FileRuns::Part> FileRuns::parts(std::span<const ChatEvent> files)
{
    std::vector<Part> out;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The distance is taken from the file just before, not from the part's first file: files
        // at 0 s, 50 s and 100 s stay in one part, while 0 s, 50 s and 110 s split before the
        // third. Index 0 opens a part unconditionally, which makes out.back() valid below.
        const bool opens = i == 0 || files[i - 1].serverTs().msecsTo(files[i].serverTs()) >= 60 * 1000;
        if (opens)
            out.push_back({ReadChats::formatTime(files[i].serverTs()), {}});
        out.back().ids.push_back(files[i].id());
    }
    return out;
}

QString FileRuns::gap(std::chrono::milliseconds duration)
{
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(duration).count();
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(duration).count();
    if (minutes < 1)
        return QStringLiteral("under a minute");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" min");
    // 90 minutes gives hours = 1 and rest = 30, so "1 h 30 min"; exactly 120 minutes leaves rest
    // at 0 and reads "2 h".
    if (hours <= 47) {
        QString text = QString::number(hours) + QStringLiteral(" h");
        if (const auto rest = minutes - 60 * hours; rest != 0)
            text += QLatin1Char(' ') + QString::number(rest) + QStringLiteral(" min");
        return text;
    }
    // Reached from 48 hours on, so the count is at least 2 and the plural fits. Part days are
    // dropped: 71 hours reads "2 days".
    return QString::number(hours / 24) + QStringLiteral(" days");
}

FileRuns FileRuns::find(std::span<const ChatEvent> events, const KnownSources& known)
{
    // Rooms are separated first because a chunk can interleave them: a message from another room
    // must neither break a run nor be taken for its description.
    std::vector<std::pair<QString, std::vector<ChatEvent>>> rooms;
    for (const auto& event : events) {
        auto room = std::find_if(rooms.begin(), rooms.end(), [&](const auto& r) { return r.first == event.roomId(); });
        if (room == rooms.end())
            room = rooms.insert(rooms.end(), {event.roomId(), {}});
        room->second.push_back(event);
    }

    FileRuns found;
    for (const auto& [room, roomEvents] : rooms) {
        const std::span<const ChatEvent> list(roomEvents);
        for (const auto& [start, end] : runs(list)) {
            const ChatEvent& first = list[start];
            const ChatEvent& last = list[end - 1];
            const QString& sender = first.senderId();

            std::optional<std::pair<QString, QDateTime>> predecessor;
            // A description inside the chunk wins over the known source. A known source with the
            // same time as the run's first file is refused too, since the comparison is strict.
            if (const auto before = description(list, static_cast<std::ptrdiff_t>(start) - 1, sender, -1))
                predecessor = {list[*before].id(), list[*before].serverTs()};
            else if (const auto source = known.find({room, sender});
                     source != known.end() && source->second.at < first.serverTs())
                predecessor = {source->second.id, source->second.at};
            // end is one past the run, so the search begins at the first event after it. This side
            // has no fallback: when the chunk holds no later description, the note has neither
            // precedes nor gap_after.
            const auto successor = description(list, static_cast<std::ptrdiff_t>(end), sender, +1);

            QString note = QStringLiteral("<file_run")
                           + attribute("from", utils::escapeMarkupAttribute(dorvik::DorvikRoomMessage::nameOf(first)))
                           + attribute("count", QString::number(end - start));
            if (predecessor) {
                note += attribute("follows", utils::escapeMarkupAttribute(predecessor->first));
                note += attribute("gap_before", gap(between(predecessor->second, first.serverTs())));
            }
            if (successor) {
                note += attribute("precedes", utils::escapeMarkupAttribute(list[*successor].id()));
                note += attribute("gap_after", gap(between(last.serverTs(), list[*successor].serverTs())));
            }
            const std::vector<Part> split = parts(list.subspan(start, end - start));
            // A run in one part gets no parts attribute. Two files and a third sent minutes later
            // give two entries, "2 at" the first time and "1 at" the second.
            if (split.size() >= 2) {
                QStringList written;
                for (const auto& part : split)
                    written.append(QString::number(part.ids.size()) + QStringLiteral(" at ") + part.at);
                note += attribute("parts", written.join(QStringLiteral(", ")));
            }
            // The tag is closed here, after the optional attributes. If a first file's id occurs
            // again, the later run's note replaces the earlier one.
            found.m_notes.insert_or_assign(first.id(), note + QStringLiteral("/>"));
        }
    }
    return found;
}

std::vector<FileRuns::Beside> FileRuns::beside(std::span<const ChatEvent> events, const QString& eventId)
{
    std::vector<Beside> out;
    for (const auto& [start, end] : runs(events)) {
        const QString& sender = events[start].senderId();
        // These are the same two searches find() makes, so over the same events a run is reported
        // for the message its note names. Known sources play no part here.
        const auto before = description(events, static_cast<std::ptrdiff_t>(start) - 1, sender, -1);
        const auto after = description(events, static_cast<std::ptrdiff_t>(end), sender, +1);
        const bool follows = before && events[*before].id() == eventId;
        const bool precedes = after && events[*after].id() == eventId;
        if (!follows && !precedes)
            continue;
        const QString from = dorvik::DorvikRoomMessage::nameOf(events[start]);
        const std::vector<Part> split = parts(events.subspan(start, end - start));
        // A text between two runs of its sender is reported through both: first the earlier run
        // with before = true, then the later one with before = false.
        if (follows)
            out.push_back({false, from, split});
        if (precedes)
            out.push_back({true, from, split});
    }
    return out;
}

std::vector<dorvik::FileRun> FileRuns::besideForDrafts(const std::vector<chat::ChatEventPtr>& events,
                                                       const QString& eventId)
{
    std::vector<ChatEvent> held;
    held.reserve(events.size());
    // Null entries are dropped before the search, so they neither end a run nor shift the indexes
    // beside() works with.
    for (const auto& event : events)
        if (event)
            held.push_back(*event);
    std::vector<dorvik::FileRun> out;
    for (const Beside& run : beside(held, eventId)) {
        dorvik::FileRun drafted{run.before, run.from.toStdString(), {}};
        for (const Part& part : run.parts) {
            dorvik::FileRun::Part made{part.at.toStdString(), {}};
            for (const QString& id : part.ids)
                made.ids.push_back(id.toStdString());
            drafted.parts.push_back(std::move(made));
        }
        out.push_back(std::move(drafted));
    }
    return out;
}

std::optional<QString> FileRuns::noteBefore(const QString& eventId) const
{
    const auto it = m_notes.find(eventId);
    if (it == m_notes.end())
        return std::nullopt;
    return it->second;
}

} // namespace pellum::extraction
