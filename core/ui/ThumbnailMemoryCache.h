#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace pellum::ui {

//! \brief The bytes of the most recently used thumbnails, least recently used leaving first.
class ThumbnailMemoryCache
{
public:
    static constexpr int kCapacity = 10;

    explicit ThumbnailMemoryCache(int capacity = kCapacity) : m_capacity(capacity) {}

    //! The bytes for \a key, which becomes the most recently used.
    std::optional<QByteArray> take(const QString& key);
    //! A present key only moves to the most recently used end; its bytes are kept.
    void put(const QString& key, const QByteArray& bytes);
    bool contains(const QString& key) const { return m_bytes.contains(key); }
    int size() const { return int(m_order.size()); }
    void clear();

private:
    void touch(const QString& key);

    int m_capacity;
    QStringList m_order; //!< least recently used first
    QHash<QString, QByteArray> m_bytes;
};

} // namespace pellum::ui
