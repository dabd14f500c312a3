/*
 * Holds chat rooms in a hash by id, beside a list of the ids ordered by use. Each hash entry
 * stores the position of its id in the list, so a lookup can move an entry to the recent end
 * without a search. Both containers must change together. Nothing is evicted on insertion: the
 * cache may outgrow its capacity until evictExcept runs.
 */
#include "features/chat/chat_list/RoomLruCache.h"

namespace pellum::chat {

RoomLruCache::RoomLruCache(std::size_t capacity) : m_capacity(capacity) {}

const ChatRoom* RoomLruCache::access(const QString& id)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return nullptr;
    // The returned pointer leads into the hash, so use it before the next change of the cache.
    touch(*it);
    return &it->room;
}

const ChatRoom* RoomLruCache::peek(const QString& id) const
{
    const auto it = m_entries.constFind(id);
    return it == m_entries.cend() ? nullptr : &it->room;
}

void RoomLruCache::put(const QString& id, ChatRoom room)
{
    const auto it = m_entries.find(id);
    if (it != m_entries.end()) {
        // The entry becomes the most recent even when the room turns out equal and no change is
        // told.
        touch(*it);
        if (it->room == room)
            return;
        it->room = std::move(room);
    } else {
        // The id goes into the list first, so that the new entry can store its position.
        m_order.push_back(id);
        m_entries.insert(id, Entry{std::prev(m_order.end()), std::move(room)});
    }
    changed(id);
}

void RoomLruCache::update(const QString& id, ChatRoom room)
{
    if (m_entries.contains(id))
        put(id, std::move(room));
}

void RoomLruCache::evictExcept(const QSet<QString>& keep)
{
    auto it = m_order.begin();
    while (m_entries.size() > static_cast<qsizetype>(m_capacity) && it != m_order.end()) {
        const QString id = *it;
        // Step on before the removal, which erases the node the iterator stood on. With capacity 2
        // and four entries whose oldest is in keep, the second and third go; if keep covers
        // everything, the loop ends with the cache still over capacity.
        ++it;
        if (!keep.contains(id))
            remove(id);
    }
}

void RoomLruCache::removeWhere(const std::function<bool(const QString& id)>& test)
{
    // Collected first, because removing inside the loop would erase the list node being visited.
    std::vector<QString> doomed;
    for (const auto& id : m_order) {
        if (test(id))
            doomed.push_back(id);
    }
    for (const auto& id : doomed)
        remove(id);
}

void RoomLruCache::clear()
{
    // The ids are saved so that the callbacks run once both containers are empty.
    const std::vector<QString> all = idsByUse();
    m_order.clear();
    m_entries.clear();
    for (const auto& id : all)
        changed(id);
}

std::vector<QString> RoomLruCache::idsByUse() const
{
    return {m_order.begin(), m_order.end()};
}

void RoomLruCache::touch(Entry& entry)
{
    // splice moves the node without invalidating its iterator, so the stored place stays right.
    m_order.splice(m_order.end(), m_order, entry.place);
}

// The id is still read after its list node is erased, so callers pass a copy and never a reference
// into m_order.
void RoomLruCache::remove(const QString& id)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    m_order.erase(it->place);
    m_entries.erase(it);
    changed(id);
}

void RoomLruCache::changed(const QString& id) const
{
    if (m_onChanged)
        m_onChanged(id);
}

} // namespace pellum::chat
