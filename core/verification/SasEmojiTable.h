#pragma once

//! \file
//! The emoji table of the verification's short authentication string. No Qt, so that the
//! native core stand-in derives its emoji from the same table the program names them by.

#include <array>

namespace pellum::verification {

//! One emoji of the short authentication string (UTF-8) and its English name.
struct SasEmoji
{
    const char* emoji;
    const char* name;
};

//! The 64 emoji in table order (index 0 "Dog" to 63 "Pin"), each exactly as the table
//! writes it. Seven of them end with the variation selector U+FE0F: cloud, heart,
//! umbrella, pencil, scissors, telephone and aeroplane.
extern const std::array<SasEmoji, 64> kSasEmojis;

} // namespace pellum::verification
