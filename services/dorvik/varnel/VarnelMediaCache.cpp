/*
 * Keeps text readings of chat media in memory and, where a table is available, in storage. A
 * lookup tries the session map first, then the table, and copies a stored hit into the map. Table
 * failures are logged and swallowed, so callers see at most a missing reading. Running reads are
 * tracked separately by key and flight number. The coroutines hold the shared state themselves, so
 * they can finish after the cache object is gone.
 */
#include "services/dorvik/varnel/VarnelMediaCache.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "services/dorvik/data/DorvikMediaReadingDataAccess.h"

#include <QtCore/QDateTime>

namespace pellum::dorvik::varnel {

VarnelMediaCache::VarnelMediaCache(Table table) : m_table(std::move(table)) {}

QString VarnelMediaCache::keyOf(const chat::ChatEvent& event)
{
    return event.mediaUrl().value_or(event.id());
}

std::optional<QString> VarnelMediaCache::reading(const QString& key) const
{
    const auto it = m_state->readings.find(key);
    return it == m_state->readings.end() ? std::nullopt : std::optional<QString>(it->second);
}

Future<std::optional<QString>> VarnelMediaCache::get(chat::ChatEvent event)
{
    const QString key = keyOf(event);
    // Held by the coroutine frame, because the lookup below may resume after this cache was
    // destroyed; nothing after the wait goes through a member.
    const std::shared_ptr<State> state = m_state;
    if (const auto held = state->readings.find(key); held != state->readings.end())
        co_return held->second;
    // The table is asked for on each call, since the same cache may meet a closed store now and an
    // open one later.
    DorvikMediaReadingDataAccess* table = m_table ? m_table() : nullptr;
    if (!table)
        co_return std::nullopt;
    std::optional<DorvikMediaReading> stored;
    try {
        Future<std::optional<DorvikMediaReading>> selecting = table->select(key);
        stored = co_await selecting;
    } catch (...) {
        // An unreadable table only costs a new reading.
        qCWarning(lcVarnel).noquote() << "VarnelMediaCache: lookup failed for " + key + ": "
                                             + QString::fromStdString(errorText(std::current_exception()));
        co_return std::nullopt;
    }
    if (!stored)
        co_return std::nullopt;
    // A reading the session got meanwhile stays.
    const auto entered = state->readings.try_emplace(key, stored->content).first;
    co_return entered->second;
}

Future<void> VarnelMediaCache::put(chat::ChatEvent event, MediaModality kind, QString text, bool persist)
{
    DorvikMediaReading row;
    row.mediaKey = keyOf(event);
    row.kind = kind;
    row.content = std::move(text);
    row.eventId = event.id();
    row.roomId = event.roomId();
    row.createdAt = QDateTime::currentDateTime();
    // The session map is filled before the table is even looked up, so the reading is available at
    // once and also when nothing is persisted. The content is copied here because the row is moved
    // into the insert further down.
    m_state->readings.try_emplace(row.mediaKey, row.content);
    DorvikMediaReadingDataAccess* table = persist && m_table ? m_table() : nullptr;
    if (!table)
        co_return;
    // Copied out because the row has been moved away by the time a failure is logged.
    const QString key = row.mediaKey;
    try {
        Future<void> storing = table->insertIfAbsent(std::move(row));
        co_await storing;
    } catch (...) {
        // The reading still serves this session; it is only read again in a later one.
        qCWarning(lcVarnel).noquote() << "VarnelMediaCache: store failed for " + key + ": "
                                             + QString::fromStdString(errorText(std::current_exception()));
    }
}

Future<QString> VarnelMediaCache::singleFlight(const chat::ChatEvent& event, Reading reading)
{
    const QString key = keyOf(event);
    if (const auto running = m_state->inFlight.find(key); running != m_state->inFlight.end())
        return running->second.reading;
    // Flight numbers tell two reads of one key apart. If flight 1 is running, the session is
    // cleared and flight 2 starts for the same key, flight 1 ends, finds number 2 in the entry and
    // leaves it alone. The counter must therefore not restart when the session is cleared.
    const std::uint64_t id = ++m_state->flights;
    m_state->inFlight[key] = Flight{id, {}};
    Future<QString> flight = fly(m_state, key, id, std::move(reading));
    // A reading that ended at once has forgotten itself already.
    if (const auto entry = m_state->inFlight.find(key); entry != m_state->inFlight.end() && entry->second.id == id)
        entry->second.reading = flight;
    return flight;
}

Future<QString> VarnelMediaCache::fly(std::shared_ptr<State> state, QString key, std::uint64_t id, Reading reading)
{
    // The destructor runs on a normal end and on an exception alike, so a failed read does not
    // block later attempts at the same file.
    struct Forget
    {
        std::shared_ptr<State> state;
        QString key;
        std::uint64_t id;
        ~Forget()
        {
            // Only its own entry: the session may have been cleared and the file read anew.
            if (const auto entry = state->inFlight.find(key); entry != state->inFlight.end() && entry->second.id == id)
                state->inFlight.erase(entry);
        }
    } forget{state, key, id};
    Future<QString> running = reading();
    co_return co_await running;
}

void VarnelMediaCache::clearSession()
{
    m_state->readings.clear();
    m_state->inFlight.clear();
}

} // namespace pellum::dorvik::varnel
