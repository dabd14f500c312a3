#pragma once

#include "services/chat/models/ChatRoom.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <cstddef>
#include <functional>
#include <list>
#include <vector>

namespace pellum::chat {

//! \brief The hydrated rooms of the chat list, least recently used first.
//!
//! Every change of an entry (a new room, a room replaced by a different one, a removal) is
//! told to the change callback with the room's id, so the list redraws that one row; a room
//! put again unchanged tells nothing.
class RoomLruCache
{
public:
    using Changed = std::function<void(const QString& id)>;

    explicit RoomLruCache(std::size_t capacity = 300);

    void setOnChanged(Changed onChanged) { m_onChanged = std::move(onChanged); }

    std::size_t capacity() const { return m_capacity; }
    std::size_t size() const { return static_cast<std::size_t>(m_entries.size()); }
    //! Membership; leaves the order as it is.
    bool containsKey(const QString& id) const { return m_entries.contains(id); }
    //! Marks the entry most recently used; its room, or null when absent.
    const ChatRoom* access(const QString& id);
    //! The room without touching the order; null when absent.
    const ChatRoom* peek(const QString& id) const;
    //! Inserts \a room, or replaces the entry's room, as the most recently used.
    void put(const QString& id, ChatRoom room);
    //! Replaces the room of an entry that is present; does nothing otherwise.
    void update(const QString& id, ChatRoom room);
    //! While more than `capacity` entries are held, removes the least recently used ones
    //! outside \a keep; the entries in \a keep are never removed.
    void evictExcept(const QSet<QString>& keep);
    void removeWhere(const std::function<bool(const QString& id)>& test);
    void clear();
    //! The ids from least to most recently used.
    std::vector<QString> idsByUse() const;

private:
    struct Entry
    {
        std::list<QString>::iterator place;
        ChatRoom room;
    };

    void touch(Entry& entry);
    void remove(const QString& id);
    void changed(const QString& id) const;

    std::size_t m_capacity;
    std::list<QString> m_order;
    QHash<QString, Entry> m_entries;
    Changed m_onChanged;
};

} // namespace pellum::chat
