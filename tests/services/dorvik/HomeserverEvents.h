#pragma once

#include "services/chat/models/ChatEvent.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace pellum::test {
class SignedInHomeserver;
}

namespace pellum::dorvik::test {

//! The smallest valid PNG: one transparent pixel.
extern const std::string kOnePixelPng;

//! The text under \a key, empty when there is none.
std::string textAt(const nlohmann::json& object, const char* key);

//! The chat event the store would hold for one timeline event of the client API, the
//! sender named by \a names (user id to display name). A content flag "is_forwarded"
//! stands for the forward mark a bridge gives a forwarded message.
chat::ChatEventPtr chatEventOf(const nlohmann::json& event, const std::map<std::string, std::string>& names);

//! The message and sticker events of a room's timeline as ann reads it, oldest first; the
//! display names of its member events go into \a names.
std::vector<nlohmann::json> roomTimeline(pellum::test::SignedInHomeserver& server, const std::string& roomId,
                                         std::map<std::string, std::string>& names);

} // namespace pellum::dorvik::test
