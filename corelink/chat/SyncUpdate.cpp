/*
 * Renders a sync update as text and hashes it, each by visiting the variant with its own function
 * object. Both function objects have an overload for each alternative and no catch-all, so an
 * added alternative does not compile until both handle it.
 */
#include "corelink/chat/SyncUpdate.h"

#include <functional>

namespace pellum::corelink::chat {

namespace {

std::string listText(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += items[i];
    }
    return out + "]";
}

std::size_t combine(std::size_t seed, std::size_t value)
{
    // The seed is shifted and the value is not, so order counts: the room lists [a, b] and [b, a]
    // are unequal and are mixed differently. Unsigned overflow simply wraps.
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

struct TextOf
{
    std::string operator()(const SyncUpdate_Initialized&) const { return "SyncUpdate.initialized()"; }
    std::string operator()(const SyncUpdate_Room& u) const
    {
        return "SyncUpdate.room(roomIds: " + listText(u.roomIds()) + ")";
    }
    std::string operator()(const SyncUpdate_Event& u) const
    {
        return "SyncUpdate.event(roomId: " + u.roomId + ", eventId: " + u.eventId + ")";
    }
    std::string operator()(const SyncUpdate_Bridges&) const { return "SyncUpdate.bridges()"; }
    std::string operator()(const SyncUpdate_Incoming& u) const
    {
        return "SyncUpdate.incoming(roomId: " + u.roomId + ", eventId: " + u.eventId + ")";
    }
};

struct FieldsHash
{
    std::hash<std::string> h;
    std::size_t operator()(const SyncUpdate_Initialized&) const { return 0; }
    std::size_t operator()(const SyncUpdate_Bridges&) const { return 0; }
    std::size_t operator()(const SyncUpdate_Room& u) const
    {
        std::size_t seed = 0;
        for (const auto& id : u.roomIds())
            seed = combine(seed, h(id));
        return seed;
    }
    std::size_t operator()(const SyncUpdate_Event& u) const { return combine(h(u.roomId), h(u.eventId)); }
    std::size_t operator()(const SyncUpdate_Incoming& u) const { return combine(h(u.roomId), h(u.eventId)); }
};

} // namespace

std::string toString(const SyncUpdate& update)
{
    return std::visit(TextOf{}, update);
}

std::size_t hashValue(const SyncUpdate& update)
{
    // The index separates alternatives whose fields hash alike: Initialized and Bridges both give
    // 0 but have indexes 0 and 3, and Event and Incoming with the same ids have 2 and 4.
    return combine(update.index(), std::visit(FieldsHash{}, update));
}

} // namespace pellum::corelink::chat
