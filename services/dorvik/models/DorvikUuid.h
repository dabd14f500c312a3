#pragma once

#include <string>

namespace pellum::dorvik {

//! A random UUID (version 4), lower case, without braces.
std::string newUuidV4();

//! A time-ordered UUID (version 7): 48 bits of Unix milliseconds, then random bits; lower
//! case, without braces. Conversation ids sort by creation time.
std::string newUuidV7();

} // namespace pellum::dorvik
