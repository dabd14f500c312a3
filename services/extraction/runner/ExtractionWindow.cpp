/*
 * Holds one room's messages, or only the plan for them, and groups such windows into chunks.
 * Loaded windows view a shared, unchanging message list through an offset and a length, so slices
 * copy no messages. Planned windows have no list and carry count, span and estimate as given.
 * Chunks derive their counts, rooms and collections from their windows on each call.
 */
#include "services/extraction/runner/ExtractionWindow.h"

#include <algorithm>
#include <map>

namespace pellum::extraction {

utils::Instant instantOf(const QDateTime& time)
{
    return utils::Instant(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

ExtractionWindow::ExtractionWindow(std::optional<QString> roomId, std::vector<collection::Collection> collections,
                                   std::vector<chat::ChatEvent> events, bool isGroup)
    : m_roomId(std::move(roomId))
    , m_collections(std::move(collections))
    , m_store(std::make_shared<const std::vector<chat::ChatEvent>>(std::move(events)))
    , m_length(m_store->size())
    , m_isGroup(isGroup)
{
    // Runs once the list and length are set; the length is read from m_store, which is declared
    // before it and so initialised first.
    spanMessages();
}

void ExtractionWindow::spanMessages()
{
    const auto in = events();
    m_messageCount = static_cast<std::int64_t>(in.size());
    m_from.reset();
    m_fromEventId.reset();
    m_to.reset();
    m_toEventId.reset();
    if (!in.empty()) {
        // First and last are taken by position, not by comparing times, so the messages must come
        // oldest first or the span is wrong.
        m_from = instantOf(in.front().serverTs());
        m_fromEventId = in.front().id();
        m_to = instantOf(in.back().serverTs());
        m_toEventId = in.back().id();
    }
}

std::span<const chat::ChatEvent> ExtractionWindow::events() const
{
    if (!m_store)
        return {};
    return std::span<const chat::ChatEvent>(*m_store).subspan(m_offset, m_length);
}

ExtractionWindow ExtractionWindow::slice(std::size_t offset, std::size_t length) const
{
    ExtractionWindow piece;
    piece.m_roomId = m_roomId;
    piece.m_collections = m_collections;
    piece.m_isGroup = m_isGroup;
    piece.m_store = m_store;
    // The offset counts from this window's start, not from the shared list. For a window at 10
    // with length 50, slice(40, 20) gives offset 50 and length 10; slice(60, 5) gives an empty
    // piece at 60. Clipping the offset in the next line also keeps the unsigned subtraction from
    // wrapping. A noted size is not passed on, since it belongs to the whole window.
    piece.m_offset = m_offset + std::min(offset, m_length);
    piece.m_length = std::min(length, m_length - std::min(offset, m_length));
    piece.spanMessages();
    return piece;
}

ExtractionWindow ExtractionWindow::planned(Planned planned)
{
    // The list stays null and the length 0, which together with a count above 0 is how
    // needsReading tells this form from a loaded window.
    ExtractionWindow window;
    window.m_roomId = std::move(planned.roomId);
    window.m_collections = std::move(planned.collections);
    window.m_isGroup = planned.isGroup;
    window.m_messageCount = planned.messageCount;
    window.m_from = planned.from;
    window.m_to = planned.to;
    window.m_fromEventId = std::move(planned.fromEventId);
    window.m_toEventId = std::move(planned.toEventId);
    window.m_estimate = planned.estimate;
    return window;
}

ExtractionWindow ExtractionWindow::copyWith(std::vector<chat::ChatEvent> events) const
{
    // The new window gets its own list and takes its count and span from it; estimate and noted
    // size are not carried over.
    return ExtractionWindow(m_roomId, m_collections, std::move(events), m_isGroup);
}

std::optional<std::int64_t> ExtractionWindow::loadedSize(const collection::MediaPolicy& policy) const
{
    if (m_loadedSize && m_loadedSize->first == policy)
        return m_loadedSize->second;
    return std::nullopt;
}

void ExtractionWindow::noteLoadedSize(const collection::MediaPolicy& policy, std::int64_t size)
{
    // Only one policy is remembered: noting a size for another replaces the first, and loadedSize
    // then gives none for it.
    m_loadedSize.emplace(policy, size);
}

bool ExtractionWindow::needsReading() const
{
    // A loaded window without messages has a count of 0 and so does not need reading.
    return m_roomId.has_value() && m_length == 0 && m_messageCount > 0;
}

QString ExtractionWindow::toString() const
{
    return QStringLiteral("ExtractionWindow(") + m_roomId.value_or(QStringLiteral("messages")) + QStringLiteral(", ")
           + QString::number(m_messageCount) + QStringLiteral(" messages")
           + (needsReading() ? QStringLiteral(", planned") : QString()) + QStringLiteral(")");
}

std::vector<collection::Collection> distinctCollections(const std::vector<collection::Collection>& collections)
{
    std::vector<collection::Collection> out;
    std::map<QString, std::size_t> position;
    for (const auto& c : collections) {
        // The place offered is the one the next push would fill, and emplace ignores it if the uid
        // is known. For A1, B1, A2, where A1 and A2 share a uid, the result is A2, B1.
        const auto [it, fresh] = position.emplace(c.uid(), out.size());
        if (fresh)
            out.push_back(c);
        else
            out[it->second] = c;
    }
    return out;
}

std::int64_t ExtractionChunk::messageCount() const
{
    std::int64_t sum = 0;
    for (const auto& w : m_windows)
        sum += w.messageCount();
    return sum;
}

std::vector<chat::ChatEvent> ExtractionChunk::events() const
{
    std::vector<chat::ChatEvent> out;
    // Planned windows add nothing here, so the list can be shorter than messageCount.
    for (const auto& w : m_windows)
        out.insert(out.end(), w.events().begin(), w.events().end());
    return out;
}

std::vector<collection::Collection> ExtractionChunk::collections() const
{
    std::vector<collection::Collection> all;
    for (const auto& w : m_windows)
        all.insert(all.end(), w.collections().begin(), w.collections().end());
    return distinctCollections(all);
}

std::set<QString> ExtractionChunk::roomIds() const
{
    std::set<QString> out;
    for (const auto& w : m_windows) {
        if (w.roomId())
            out.insert(*w.roomId());
    }
    return out;
}

ExtractionChunk ExtractionChunk::without(const std::set<QString>& rooms) const
{
    std::vector<ExtractionWindow> kept;
    std::copy_if(m_windows.begin(), m_windows.end(), std::back_inserter(kept),
                 [&](const ExtractionWindow& w) { return !w.roomId() || !rooms.contains(*w.roomId()); });
    return ExtractionChunk(std::move(kept));
}

QString ExtractionChunk::toString() const
{
    return QStringLiteral("ExtractionChunk(%1 windows, %2 messages)").arg(m_windows.size()).arg(messageCount());
}

} // namespace pellum::extraction
