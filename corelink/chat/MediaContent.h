#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace pellum::corelink::chat {

//! \brief The already uploaded media of a message: its content URI and JSON descriptions.
struct MediaContent
{
    std::string url;
    std::optional<std::string> infoJson;
    std::optional<std::string> fileJson;

    bool operator==(const MediaContent&) const = default;
    //! The fields' hashes combined by exclusive or.
    std::size_t hash() const;
};

} // namespace pellum::corelink::chat
