#include "services/dorvik/varnel/VarnelMediaCache.h"

#include "core/logging/LogCategories.h"
#include "services/dorvik/data/DorvikMediaReadingDataAccess.h"

namespace pellum::dorvik::varnel {

VarnelMediaCache::VarnelMediaCache(Table table) : m_table(std::move(table)) {}

QString VarnelMediaCache::keyOf(const chat::ChatEvent& event)
{
    return event.mediaUrl().value_or(event.id());
}

std::optional<std::string> VarnelMediaCache::reading(const std::string& key) const
{
    const auto it = m_readings->find(key);
    return it == m_readings->end() ? std::nullopt : std::optional<std::string>(it->second);
}

Future<std::optional<QString>> VarnelMediaCache::get(chat::ChatEvent event)
{
    const std::string key = keyOf(event).toStdString();
    const std::shared_ptr<Readings> readings = m_readings;
    if (const auto held = readings->find(key); held != readings->end())
        co_return QString::fromStdString(held->second);
    DorvikMediaReadingDataAccess* table = m_table ? m_table() : nullptr;
    if (!table)
        co_return std::nullopt;
    std::optional<DorvikMediaReading> stored;
    try {
        Future<std::optional<DorvikMediaReading>> selecting = table->select(QString::fromStdString(key));
        stored = co_await selecting;
    } catch (...) {
        // An unreadable table only costs a new reading.
        co_return std::nullopt;
    }
    if (!stored || stored->content.trimmed().isEmpty())
        co_return std::nullopt;
    (*readings)[key] = stored->content.toStdString();
    co_return stored->content;
}

Future<void> VarnelMediaCache::remember(chat::ChatEvent event, MediaModality kind, QString reading)
{
    if (reading.trimmed().isEmpty())
        co_return;
    DorvikMediaReading row;
    row.mediaKey = keyOf(event);
    row.kind = kind;
    row.content = std::move(reading);
    row.eventId = event.id();
    row.roomId = event.roomId();
    (*m_readings)[row.mediaKey.toStdString()] = row.content.toStdString();
    DorvikMediaReadingDataAccess* table = m_table ? m_table() : nullptr;
    if (!table)
        co_return;
    try {
        Future<void> storing = table->insertIfAbsent(std::move(row));
        co_await storing;
    } catch (...) {
        // The reading still serves this conversation; it is only read again later.
        qCWarning(lcVarnel).noquote() << "VARNEL: keeping a media reading failed";
    }
}

} // namespace pellum::dorvik::varnel
