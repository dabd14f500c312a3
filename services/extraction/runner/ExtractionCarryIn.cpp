/*
 * Builds the text that tells the model what earlier stretches of a chunk's chats left behind, and
 * collects the older messages that unfinished items point to. Both paths group the windows by room
 * with chunkRooms, then await the given lookups one after another, so the output follows room and
 * collection order. Both take open items through lastOpenItems, so the items told and the messages
 * carried match. The lookups from adjacentIn, eventsIn and statesIn hold references to their
 * tables, which must outlive them.
 */
#include "services/extraction/runner/ExtractionCarryIn.h"

#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"
#include "services/extraction/data/tables/ExtractionRoomStateDataAccess.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <utility>

namespace pellum::extraction {

namespace {

bool isBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

//! The summary of the latest done stretch ending at or before the window's start, over
//! its collections; an equal end keeps the first found.
Future<std::optional<QString>> adjacentSummary(const ExtractionCarryIn::AdjacentLookup& lookup, const QString& room,
                                               const ExtractionWindow& window)
{
    if (!window.from())
        co_return std::nullopt;
    std::optional<ExtractionCoverage> kept;
    for (const auto& c : window.collections()) {
        Future<std::optional<ExtractionCoverage>> asked = lookup(room, c.uid(), *window.from(), true);
        std::optional<ExtractionCoverage> segment = co_await asked;
        // A segment without a summary is passed over before the ends are compared, so it cannot
        // hide an older one with something to say: if one collection's segment ends at 11:00 with
        // a blank summary and another's at 10:00 with text, the 10:00 text is told.
        if (!segment || isBlank(segment->summary()))
            continue;
        if (!kept || segment->toTs() > kept->toTs())
            kept = std::move(segment);
    }
    if (!kept)
        co_return std::nullopt;
    co_return ExtractionCarryIn::cap(kept->summary(), ExtractionCarryIn::kTextCap);
}

QString openItemLine(const QString& collectionName, const ExtractionOpenItem& item)
{
    QString line = QStringLiteral("- ") + collectionName + QStringLiteral(" — started but unfinished: ") + item.summary;
    if (!item.messageIds.empty()) {
        QStringList ids(item.messageIds.begin(), item.messageIds.end());
        line += QStringLiteral(" (seen in ") + ids.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    return line;
}

} // namespace

std::vector<chat::ChatEvent> ChunkRoom::events() const
{
    std::vector<chat::ChatEvent> out;
    for (const auto& window : windows)
        out.insert(out.end(), window.events().begin(), window.events().end());
    return out;
}

QString roomSection(const QString& room, const QStringList& lines, bool headed)
{
    const QString body = lines.join(QLatin1Char('\n'));
    return headed ? QStringLiteral("### ") + room + QLatin1Char('\n') + body : body;
}

// The vector keeps rooms in order of first appearance, which a map sorted by id would lose.
// Windows in the room order A, B, A give two entries, the first holding both A windows.
std::vector<ChunkRoom> chunkRooms(const ExtractionChunk& chunk)
{
    std::vector<ChunkRoom> rooms;
    for (const auto& window : chunk.windows()) {
        if (!window.roomId())
            continue;
        auto it = std::find_if(rooms.begin(), rooms.end(), [&](const ChunkRoom& r) { return r.room == *window.roomId(); });
        if (it == rooms.end())
            it = rooms.insert(rooms.end(), ChunkRoom{*window.roomId(), {}, {}});
        it->windows.push_back(window);
        for (const auto& c : window.collections()) {
            const bool known = std::any_of(it->collections.begin(), it->collections.end(),
                                           [&](const collection::Collection& k) { return k.uid() == c.uid(); });
            if (!known)
                it->collections.push_back(c);
        }
    }
    return rooms;
}

// The returned function owns its copy of the workspace but refers to the table. It also reorders
// the arguments for adjacentSegment; several are plain QStrings, so a swap would still compile.
ExtractionCarryIn::AdjacentLookup ExtractionCarryIn::adjacentIn(ExtractionCoverageDataAccess& coverage, QString workspace)
{
    return [&coverage, workspace = std::move(workspace)](const QString& room, const QString& collection,
                                                         utils::Instant moment, bool before) {
        return coverage.adjacentSegment(before, moment, collection, workspace, room);
    };
}

ExtractionCarryIn::EventFetch ExtractionCarryIn::eventsIn(chat::ChatEventDataAccess& events)
{
    return [&events](const QString& room, const std::vector<QString>& ids) {
        return events.getEventsByIds(room, QStringList(ids.begin(), ids.end()));
    };
}

ExtractionCarryIn::RoomStateLookup ExtractionCarryIn::statesIn(ExtractionRoomStateDataAccess& states)
{
    return [&states](const QString& room, const QString& collection) { return states.forPair(room, collection); };
}

// The ellipsis is added after the cut, so a result can be one unit longer than maximum. With a
// maximum of 12, "alpha beta gamma" is first cut to "alpha beta g"; its last space is at index 10,
// past 6, so the result is "alpha beta…". With the last space at index 6 or lower, the word is
// broken rather than half the text lost.
std::optional<QString> ExtractionCarryIn::cap(const std::optional<QString>& text, int maximum)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.size() <= maximum)
        return trimmed;
    // The clamp matters because QString::left returns the whole string for a negative length.
    QString cut = trimmed.left(std::max(maximum, 0));
    // A high surrogate at the end has lost its other half, and keeping it would leave invalid
    // UTF-16.
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    const qsizetype space = cut.lastIndexOf(QLatin1Char(' '));
    if (space > maximum / 2)
        cut.truncate(space);
    return cut + QChar(0x2026);
}

// Items at the end of the list win: of 12, those at index 2 to 11 are kept. The size check must
// come first, since stepping back ten from the end of a shorter list would leave the vector.
std::vector<ExtractionOpenItem> ExtractionCarryIn::lastOpenItems(const std::vector<ExtractionOpenItem>& items)
{
    if (items.size() <= kOpenItems)
        return items;
    return {items.end() - static_cast<std::ptrdiff_t>(kOpenItems), items.end()};
}

Future<QString> ExtractionCarryIn::assemble(AdjacentLookup adjacent, ExtractionChunk chunk, RoomStateLookup states)
{
    const std::vector<ChunkRoom> rooms = chunkRooms(chunk);
    QStringList sections;
    for (const auto& room : rooms) {
        QStringList lines;

        QStringList summaries;
        for (const auto& window : room.windows) {
            Future<std::optional<QString>> asked = adjacentSummary(adjacent, room.room, window);
            const std::optional<QString> summary = co_await asked;
            // Windows of one room may find the same earlier segment, so an identical summary is
            // told once per room.
            if (summary && !summaries.contains(*summary)) {
                summaries.append(*summary);
                lines.append(QStringLiteral("- The stretch just before this one: ") + *summary);
            }
        }

        // Both lists are filled in one pass, so each state is looked up once while the digest
        // lines still come out ahead of the open items.
        std::vector<std::pair<collection::Collection, std::optional<ExtractionRoomState>>> roomStates;
        std::vector<std::pair<collection::Collection, std::optional<QString>>> digests;
        for (const auto& c : room.collections) {
            Future<std::optional<ExtractionRoomState>> asked = states(room.room, c.uid());
            std::optional<ExtractionRoomState> state = co_await asked;
            digests.emplace_back(c, state ? cap(state->digest(), kTextCap) : std::nullopt);
            roomStates.emplace_back(c, std::move(state));
        }
        // A digest shared by the room's collections is told once, without a collection name. A
        // missing optional is unequal to a present one, so a digest on one collection and none on
        // another gives the named form.
        const bool oneDigest
            = !digests.empty() && digests.front().second
              && std::all_of(digests.begin(), digests.end(), [&](const auto& d) { return d.second == digests.front().second; });
        if (oneDigest) {
            lines.append(QStringLiteral("- What this chat is like: ") + *digests.front().second);
        } else {
            for (const auto& [c, digest] : digests)
                if (digest)
                    lines.append(QStringLiteral("- ") + c.name() + QStringLiteral(" — what this chat is like: ") + *digest);
        }

        for (const auto& [c, state] : roomStates)
            if (state)
                for (const auto& item : lastOpenItems(state->openItems()))
                    lines.append(openItemLine(c.name(), item));

        // The heading depends on the rooms in the chunk, not on the sections written, so a lone
        // section of a two-room chunk still names its room.
        if (!lines.isEmpty())
            sections.append(roomSection(room.room, lines, rooms.size() >= 2));
    }
    if (sections.isEmpty())
        co_return QString();
    co_return QStringLiteral("## WHAT CAME BEFORE\nFrom earlier stretches of these chats. Use it so you do not draft "
                             "the same thing twice, and so something begun earlier and finished here is drafted once, "
                             "with both stretches named.\n\n")
        + sections.join(QStringLiteral("\n\n"));
}

// A room set aside loses its line about the stretch just before but keeps its digest and open
// items, since the room-state lookup is passed on unchanged.
Future<QString> ExtractionCarryIn::build(AdjacentLookup adjacent, ExtractionChunk chunk, RoomStateLookup states,
                                         std::set<QString> setAside)
{
    AdjacentLookup skipping = [adjacent = std::move(adjacent), setAside = std::move(setAside)](
                                  const QString& room, const QString& collection, utils::Instant moment,
                                  bool before) -> Future<std::optional<ExtractionCoverage>> {
        if (setAside.contains(room))
            return Future<std::optional<ExtractionCoverage>>::ready(std::optional<ExtractionCoverage>{});
        return adjacent(room, collection, moment, before);
    };
    return assemble(std::move(skipping), std::move(chunk), std::move(states));
}

Future<std::vector<chat::ChatEvent>> ExtractionCarryIn::carriedEventsFrom(ExtractionChunk chunk, EventFetch fetch,
                                                                          RoomStateLookup states)
{
    // Ids the chunk already holds; fetching them again would hand the same message over twice.
    std::set<QString> own;
    for (const auto& window : chunk.windows())
        if (window.roomId())
            for (const auto& event : window.events())
                own.insert(event.id());

    std::vector<chat::ChatEvent> carried;
    for (const auto& room : chunkRooms(chunk)) {
        std::vector<QString> ids;
        for (const auto& c : room.collections) {
            Future<std::optional<ExtractionRoomState>> asked = states(room.room, c.uid());
            const std::optional<ExtractionRoomState> state = co_await asked;
            if (!state)
                continue;
            for (const auto& item : lastOpenItems(state->openItems()))
                for (const auto& id : item.messageIds)
                    if (!own.contains(id) && std::find(ids.begin(), ids.end(), id) == ids.end())
                        ids.push_back(id);
        }
        if (ids.empty())
            continue;
        // The try covers the call as well as the await, so a fetch that throws before returning a
        // future is handled like one that fails later.
        try {
            Future<std::vector<chat::ChatEvent>> fetched = fetch(room.room, ids);
            std::vector<chat::ChatEvent> events = co_await fetched;
            carried.insert(carried.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
        } catch (...) {
            // A room whose messages cannot be read carries none; the step goes on without them.
        }
    }
    co_return carried;
}

} // namespace pellum::extraction
