/*
 * Pairs a list in age order with a hash of iterators into it, so lookup, renewal and eviction need
 * no search; both must change together.
 */
#include "core/ui/MediaResolutionCache.h"

#include <QtCore/QFileInfo>

namespace pellum::ui {

MediaResolutionCache::MediaResolutionCache(std::size_t capacity)
    : m_capacity(capacity)
{
}

std::optional<MediaResolutionCache::Hit> MediaResolutionCache::take(const QString& key)
{
    const auto found = m_index.find(key);
    if (found == m_index.end())
        return std::nullopt;
    // The entry leaves both containers first and returns only if valid. It keeps its storedAt, so
    // reading a failure does not prolong it.
    Entry entry = std::move(*found.value());
    m_order.erase(found.value());
    m_index.erase(found);
    bool valid = false;
    if (entry.path)
        valid = QFileInfo(*entry.path).isFile();
    else
        valid = async::Clock::now() - entry.storedAt <= kFailureLifetime;
    if (!valid)
        return std::nullopt;
    Hit hit = entry.path;
    m_order.push_back(std::move(entry));
    m_index.insert(key, std::prev(m_order.end()));
    return hit;
}

void MediaResolutionCache::store(const QString& key, const Hit& path)
{
    // Removing first prevents two list entries for one key.
    remove(key);
    m_order.push_back(Entry{key, path, async::Clock::now()});
    m_index.insert(key, std::prev(m_order.end()));
    while (m_order.size() > m_capacity) {
        // The index goes first, because the key is read from the list node.
        m_index.remove(m_order.front().key);
        m_order.pop_front();
    }
}

void MediaResolutionCache::remove(const QString& key)
{
    const auto found = m_index.find(key);
    if (found == m_index.end())
        return;
    m_order.erase(found.value());
    m_index.erase(found);
}

} // namespace pellum::ui
