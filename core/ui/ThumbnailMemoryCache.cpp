/*
 * Pairs a hash of bytes with a list of keys in order of use: reading or storing moves a key to the
 * end, and eviction takes from the front.
 */
#include "core/ui/ThumbnailMemoryCache.h"

namespace pellum::ui {

void ThumbnailMemoryCache::touch(const QString& key)
{
    m_order.removeOne(key);
    m_order.append(key);
}

std::optional<QByteArray> ThumbnailMemoryCache::take(const QString& key)
{
    const auto it = m_bytes.constFind(key);
    if (it == m_bytes.cend())
        return std::nullopt;
    touch(key);
    return *it;
}

void ThumbnailMemoryCache::put(const QString& key, const QByteArray& bytes)
{
    // Appending a present key again would list it twice and upset the count that drives eviction.
    if (m_bytes.contains(key))
        return touch(key);
    m_bytes.insert(key, bytes);
    m_order.append(key);
    while (m_order.size() > m_capacity)
        m_bytes.remove(m_order.takeFirst());
}

void ThumbnailMemoryCache::clear()
{
    m_order.clear();
    m_bytes.clear();
}

} // namespace pellum::ui
