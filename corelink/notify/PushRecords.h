#pragma once

#include <cstddef>
#include <string>

namespace pellum::corelink::notify {

//! \brief The English words the core may use in a notification text, in wire order.
struct PushLabels
{
    std::string photo;
    std::string voice;
    std::string video;
    std::string file;
    std::string sticker;
    std::string location;
    std::string newMessage;

    bool operator==(const PushLabels&) const = default;
    std::size_t hash() const;
};

//! \brief The text of one message notification; \c suppressed: show none at all.
struct PushNotification
{
    std::string title;
    std::string body;
    bool extraFlag = false;
    bool suppressed = false;

    bool operator==(const PushNotification&) const = default;
    std::size_t hash() const;
};

} // namespace pellum::corelink::notify
