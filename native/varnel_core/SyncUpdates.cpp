/*
 * Encodes each update as an i32 tag from 0 to 4 followed by its fields, without names or types, so
 * the reader must know the same tags and field order.
 */
#include "native/varnel_core/SyncUpdates.h"

#include "native/varnel_core/CoreWire.h"

namespace varnel::updates {

namespace {

std::vector<uint8_t> roomAndEvent(int32_t tag, const std::string& roomId, const std::string& eventId)
{
    Writer w;
    w.i32(tag);
    w.str(roomId);
    w.str(eventId);
    return std::move(w.data());
}

std::vector<uint8_t> bare(int32_t tag)
{
    Writer w;
    w.i32(tag);
    return std::move(w.data());
}

} // namespace

std::vector<uint8_t> initialized()
{
    return bare(0);
}

// The count goes ahead of the ids so that the reader knows where the list ends; no rooms gives tag
// 1 and count 0.
std::vector<uint8_t> rooms(const std::vector<std::string>& roomIds)
{
    Writer w;
    w.i32(1);
    w.i32(static_cast<int32_t>(roomIds.size()));
    for (const auto& id : roomIds)
        w.str(id);
    return std::move(w.data());
}

std::vector<uint8_t> event(const std::string& roomId, const std::string& eventId)
{
    return roomAndEvent(2, roomId, eventId);
}

std::vector<uint8_t> bridges()
{
    return bare(3);
}

std::vector<uint8_t> incoming(const std::string& roomId, const std::string& eventId)
{
    return roomAndEvent(4, roomId, eventId);
}

} // namespace varnel::updates
