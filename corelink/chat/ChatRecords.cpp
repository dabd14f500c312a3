/*
 * Hashes message segments and media content from the same fields that their equality compares, so
 * equal values hash alike.
 */
#include "corelink/chat/MediaContent.h"
#include "corelink/chat/MessageSegment.h"

#include <functional>

namespace pellum::corelink::chat {

namespace {

std::size_t optionalHash(const std::optional<std::string>& value)
{
    return value ? std::hash<std::string>{}(*value) : 0x5bd1e995u;
}

} // namespace

std::size_t MessageSegment::hash() const
{
    // In a plain run both optionals are absent and their equal constants cancel, leaving the
    // text's hash.
    return std::hash<std::string>{}(text) ^ optionalHash(mentionUserId) ^ optionalHash(linkHref);
}

std::size_t MediaContent::hash() const
{
    return std::hash<std::string>{}(url) ^ optionalHash(infoJson) ^ optionalHash(fileJson);
}

} // namespace pellum::corelink::chat
