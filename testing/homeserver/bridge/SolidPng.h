#pragma once

#include <cstdint>
#include <string>

namespace pellum::homeserver::bridge {

//! A \a width x \a height PNG of one colour: avatars, icons and photos of the simulated phones.
std::string solidPng(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

} // namespace pellum::homeserver::bridge
