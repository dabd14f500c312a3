#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace pellum::corelink::chat {

//! The core's sync and encryption are up.
struct SyncUpdate_Initialized
{
    bool operator==(const SyncUpdate_Initialized&) const = default;
};

//! The rows of these rooms changed in the application database.
class SyncUpdate_Room
{
public:
    explicit SyncUpdate_Room(std::vector<std::string> roomIds) : m_roomIds(std::move(roomIds)) {}
    const std::vector<std::string>& roomIds() const { return m_roomIds; }
    bool operator==(const SyncUpdate_Room&) const = default;

private:
    std::vector<std::string> m_roomIds;
};

//! An event row was written or changed.
struct SyncUpdate_Event
{
    std::string roomId;
    std::string eventId;
    bool operator==(const SyncUpdate_Event&) const = default;
};

//! The bridge rows changed.
struct SyncUpdate_Bridges
{
    bool operator==(const SyncUpdate_Bridges&) const = default;
};

//! A new incoming message.
struct SyncUpdate_Incoming
{
    std::string roomId;
    std::string eventId;
    bool operator==(const SyncUpdate_Incoming&) const = default;
};

//! \brief An item of the core's sync stream; the index of each alternative is its wire tag.
using SyncUpdate = std::variant<SyncUpdate_Initialized, SyncUpdate_Room, SyncUpdate_Event, SyncUpdate_Bridges,
                                SyncUpdate_Incoming>;

//! "SyncUpdate.initialized()", "SyncUpdate.room(roomIds: [a, b])", ...
std::string toString(const SyncUpdate& update);
//! Combines the variant with its fields.
std::size_t hashValue(const SyncUpdate& update);

} // namespace pellum::corelink::chat
