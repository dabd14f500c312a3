#pragma once

namespace pellum::chatui {

//! The picker's emoji table, generated at build time by make_emoji_table.py (its format is
//! described there): one UTF-8 line each.
extern const char* const kEmojiTableLines[];
extern const int kEmojiTableLineCount;

} // namespace pellum::chatui
