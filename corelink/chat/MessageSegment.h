#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace pellum::corelink::chat {

//! \brief One run of a message body: plain, a mention or a link (never both).
struct MessageSegment
{
    std::string text;
    std::optional<std::string> mentionUserId;
    std::optional<std::string> linkHref;

    bool operator==(const MessageSegment&) const = default;
    //! The fields' hashes combined by exclusive or.
    std::size_t hash() const;
};

} // namespace pellum::corelink::chat
