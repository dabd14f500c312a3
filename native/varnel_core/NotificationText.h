#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace varnel {

class Reader;

//! The words a notification may use, in wire order.
struct PushLabels
{
    std::string photo, voice, video, file, sticker, location, newMessage;
    static PushLabels read(Reader& r);
};

//! The renderNotification answer (an optional PushNotification) for \a eventId, read
//! from chat_events and chat_rooms through \a app: absent when the event is unknown or
//! the tables cannot be read; suppressed for the user's own messages.
std::vector<uint8_t> renderNotification(sqlite3* app, const std::string& eventId, const PushLabels& labels,
                                        const std::string& ownUserId);

} // namespace varnel
