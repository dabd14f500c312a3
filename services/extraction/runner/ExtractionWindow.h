#pragma once

#include "core/utils/IsoTime.h"
#include "services/chat/models/ChatEvent.h"
#include "services/collection/models/Collection.h"

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <span>
#include <vector>

namespace pellum::extraction {

//! \brief A run of one room's messages, oldest first, read for the same collections.
//!
//! Two forms exist. A loaded window holds its messages: its count, first and last times
//! and ids come from them and it has no estimate. A planned window holds none: a room, a
//! positive count, the span within which those messages lie and a size estimate, so that
//! planning and packing never load messages. A window without a room is never leased,
//! resolved again, loaded or given coverage.
class ExtractionWindow
{
public:
    //! What a planned window is made of.
    struct Planned
    {
        QString roomId{};
        std::vector<collection::Collection> collections{};
        bool isGroup = false;
        std::int64_t messageCount = 0;
        //! The span within which the messages lie; a window with messages and no span
        //! is refused where it would be read.
        std::optional<utils::Instant> from{};
        std::optional<utils::Instant> to{};
        std::optional<QString> fromEventId{};
        std::optional<QString> toEventId{};
        std::int64_t estimate = 0;
    };

    //! A loaded window of \a events (oldest first).
    ExtractionWindow(std::optional<QString> roomId, std::vector<collection::Collection> collections,
                     std::vector<chat::ChatEvent> events, bool isGroup = false);
    static ExtractionWindow planned(Planned planned);

    //! A loaded window of \a events with this window's room, collections and group flag.
    ExtractionWindow copyWith(std::vector<chat::ChatEvent> events) const;
    //! The loaded window of this window's messages \a offset .. \a offset + \a length
    //! (clipped to them), with its room, collections and group flag. It shares the
    //! messages instead of copying them: cutting a long window copies none.
    ExtractionWindow slice(std::size_t offset, std::size_t length) const;

    //! A planned window: a room, no messages and a count above 0.
    bool needsReading() const;

    const std::optional<QString>& roomId() const { return m_roomId; }
    const std::vector<collection::Collection>& collections() const { return m_collections; }
    //! The messages, oldest first; valid while this window or a slice of it lives.
    std::span<const chat::ChatEvent> events() const;
    bool isGroup() const { return m_isGroup; }
    std::int64_t messageCount() const { return m_messageCount; }
    const std::optional<utils::Instant>& from() const { return m_from; }
    const std::optional<QString>& fromEventId() const { return m_fromEventId; }
    const std::optional<utils::Instant>& to() const { return m_to; }
    const std::optional<QString>& toEventId() const { return m_toEventId; }
    const std::optional<std::int64_t>& estimate() const { return m_estimate; }
    //! What ChunkBudget::estimate gives for the loaded messages under \a policy, when it
    //! was noted for that policy; none otherwise.
    std::optional<std::int64_t> loadedSize(const collection::MediaPolicy& policy) const;
    //! Notes \a size as what ChunkBudget::estimate gives for the loaded messages under
    //! \a policy, so that packing does not count them again.
    void noteLoadedSize(const collection::MediaPolicy& policy, std::int64_t size);

    //! "ExtractionWindow(<room or "messages">, <count> messages[, planned])".
    QString toString() const;

private:
    ExtractionWindow() = default;
    //! Takes count, first and last from the messages in view.
    void spanMessages();

    std::optional<QString> m_roomId;
    std::vector<collection::Collection> m_collections;
    //! Shared by a window and its slices, never changed once made.
    std::shared_ptr<const std::vector<chat::ChatEvent>> m_store;
    std::size_t m_offset = 0;
    std::size_t m_length = 0;
    bool m_isGroup = false;
    std::int64_t m_messageCount = 0;
    std::optional<utils::Instant> m_from;
    std::optional<QString> m_fromEventId;
    std::optional<utils::Instant> m_to;
    std::optional<QString> m_toEventId;
    std::optional<std::int64_t> m_estimate;
    std::optional<std::pair<collection::MediaPolicy, std::int64_t>> m_loadedSize;
};

//! \brief The windows one model conversation reads, in order.
class ExtractionChunk
{
public:
    explicit ExtractionChunk(std::vector<ExtractionWindow> windows) : m_windows(std::move(windows)) {}

    const std::vector<ExtractionWindow>& windows() const { return m_windows; }
    //! The sum of the windows' counts (planned windows count what they will hold).
    std::int64_t messageCount() const;
    //! Every window's messages, window after window.
    std::vector<chat::ChatEvent> events() const;
    //! The windows' collections once each by uid, in order of first appearance; where a
    //! uid repeats, the later window's object takes the first one's place.
    std::vector<collection::Collection> collections() const;
    //! The windows' rooms; windows without a room add none.
    std::set<QString> roomIds() const;
    //! The windows whose room is not among \a rooms; windows without a room stay.
    ExtractionChunk without(const std::set<QString>& rooms) const;

    //! "ExtractionChunk(<windows> windows, <messages> messages)".
    QString toString() const;

private:
    std::vector<ExtractionWindow> m_windows;
};

//! \a collections once each by uid, in order of first appearance, a later object with a
//! repeated uid taking the earlier one's place.
std::vector<collection::Collection> distinctCollections(const std::vector<collection::Collection>& collections);

//! The instant of a message time (milliseconds).
utils::Instant instantOf(const QDateTime& time);

} // namespace pellum::extraction
