#pragma once

// The encoded SyncUpdate variants the sync stream carries.

#include <cstdint>
#include <string>
#include <vector>

namespace varnel::updates {

std::vector<uint8_t> initialized();
std::vector<uint8_t> rooms(const std::vector<std::string>& roomIds);
std::vector<uint8_t> event(const std::string& roomId, const std::string& eventId);
std::vector<uint8_t> bridges();
std::vector<uint8_t> incoming(const std::string& roomId, const std::string& eventId);

} // namespace varnel::updates
