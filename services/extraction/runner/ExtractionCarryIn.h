#pragma once

#include "core/async/Future.h"
#include "core/utils/IsoTime.h"
#include "services/chat/models/ChatEvent.h"
#include "services/extraction/models/ExtractionCoverage.h"
#include "services/extraction/models/ExtractionReportItems.h"
#include "services/extraction/models/ExtractionRoomState.h"
#include "services/extraction/runner/ExtractionWindow.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace pellum::chat {
class ChatEventDataAccess;
}

namespace pellum::extraction {

class ExtractionCoverageDataAccess;
class ExtractionRoomStateDataAccess;

//! \brief One room of a chunk: its windows in order and its collections once each by uid.
struct ChunkRoom
{
    QString room;
    std::vector<ExtractionWindow> windows;
    std::vector<collection::Collection> collections;

    //! The windows' messages, window after window.
    std::vector<chat::ChatEvent> events() const;
};
//! The windows of \a chunk that have a room, by room in order of first appearance.
std::vector<ChunkRoom> chunkRooms(const ExtractionChunk& chunk);
//! \a lines joined by line breaks, under "### <room>" when \a headed (a chunk of two or
//! more rooms).
QString roomSection(const QString& room, const QStringList& lines, bool headed);

//! \brief What earlier stretches of a chunk's chats left behind, told to the model so it
//! neither drafts a thing twice nor misses one begun before this stretch; and the one
//! rule by which extraction prompts and stored summaries are cut.
//!
//! The lookups are ports so the text can be built over any store; `build` is the same
//! over the local extraction tables. Failures of the lookups are not caught.
struct ExtractionCarryIn
{
    //! The longest summary, digest or report text kept.
    static constexpr int kTextCap = 1200;
    //! The longest field value shown.
    static constexpr int kValueCap = 200;
    //! The most open items of one room state that are told or carried.
    static constexpr std::size_t kOpenItems = 10;

    //! The nearest done segment of (room, collection uid) ending at or before the time
    //! (the flag is "before"), or none.
    using AdjacentLookup = std::function<Future<std::optional<ExtractionCoverage>>(
        const QString& room, const QString& collection, utils::Instant moment, bool before)>;
    //! The room state of (room, collection uid), or none.
    using RoomStateLookup
        = std::function<Future<std::optional<ExtractionRoomState>>(const QString& room, const QString& collection)>;
    //! The stored messages of a room with the given ids (missing ones left out).
    using EventFetch
        = std::function<Future<std::vector<chat::ChatEvent>>(const QString& room, const std::vector<QString>& ids)>;

    //! The adjacent-segment lookup over the local coverage table of \a workspace.
    static AdjacentLookup adjacentIn(ExtractionCoverageDataAccess& coverage, QString workspace);
    //! The event fetch over the local chat store (`getEventsByIds`).
    static EventFetch eventsIn(chat::ChatEventDataAccess& events);
    //! The room-state lookup over the local room-state table.
    static RoomStateLookup statesIn(ExtractionRoomStateDataAccess& states);

    //! \a text trimmed; none for a missing or empty text. A longer text than \a maximum
    //! code units is cut to them (never after the first half of a surrogate pair), back
    //! to its last space when that lies past half the maximum, and ended with "…".
    static std::optional<QString> cap(const std::optional<QString>& text, int maximum);

    //! "## WHAT CAME BEFORE" with a section per room of \a chunk (headed "### <room>"
    //! when the chunk has two or more rooms): the stretch just before each window, what
    //! each chat is like and the items begun there and not finished. Empty when no room
    //! has anything to say.
    static Future<QString> assemble(AdjacentLookup adjacent, ExtractionChunk chunk, RoomStateLookup states);
    //! `assemble` where \a adjacent answers none at once for the \a setAside rooms, whose
    //! stretch just before was not read.
    static Future<QString> build(AdjacentLookup adjacent, ExtractionChunk chunk, RoomStateLookup states,
                                 std::set<QString> setAside);

    //! The stored messages the open items of the chunk's room states name (the last
    //! kOpenItems of each), the chunk's own messages left out, room after room. A failing
    //! fetch adds nothing for its room; a failing room-state lookup fails the call.
    static Future<std::vector<chat::ChatEvent>> carriedEventsFrom(ExtractionChunk chunk, EventFetch fetch,
                                                                  RoomStateLookup states);

    //! The last kOpenItems of \a items.
    static std::vector<ExtractionOpenItem> lastOpenItems(const std::vector<ExtractionOpenItem>& items);
};

} // namespace pellum::extraction
