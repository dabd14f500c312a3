#pragma once

#include "core/async/Clock.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <list>
#include <optional>

namespace pellum::ui {

//! \brief Remembers, per media key, which local file holds the picture, or that it could
//! not be had.
//!
//! Insertion-ordered and bounded: the oldest entry leaves first, and an entry that is taken
//! moves to the newest end. A remembered file that has since been deleted, or a failure
//! older than `kFailureLifetime`, is dropped on lookup so the picture is resolved again.
class MediaResolutionCache
{
public:
    static constexpr std::size_t kCapacity = 300;
    static constexpr async::Clock::Duration kFailureLifetime = std::chrono::seconds(300);

    //! What a valid lookup found: a path, or none for a remembered failure.
    using Hit = std::optional<QString>;

    explicit MediaResolutionCache(std::size_t capacity = kCapacity);

    //! The valid entry for \a key (moved to the newest end), or nothing on a miss.
    std::optional<Hit> take(const QString& key);
    //! Stores \a path (none for a failure) as the newest entry for \a key.
    void store(const QString& key, const Hit& path);
    void remove(const QString& key);

    std::size_t size() const { return m_order.size(); }
    bool contains(const QString& key) const { return m_index.contains(key); }

private:
    struct Entry
    {
        QString key;
        Hit path;
        async::Clock::Duration storedAt;
    };

    std::size_t m_capacity;
    std::list<Entry> m_order;
    QHash<QString, std::list<Entry>::iterator> m_index;
};

} // namespace pellum::ui
