#pragma once

#include <string>

namespace pellum::corelink::crypto {

//! \brief How the program keeps a recovery key the core handed out or the user typed.
class RecoveryKey
{
public:
    //! Only the letters and digits (ASCII) of \a text.
    static std::string lettersAndDigits(const std::string& text);
    //! Twelve groups of four joined by single spaces when \a key holds exactly 48 letters
    //! and digits; otherwise \a key exactly as it came.
    static std::string formatForStorage(const std::string& key);
    //! The letters and digits of a key the user typed; ArgumentError "Key cannot be empty"
    //! when none remain, so the core is never asked with nothing.
    static std::string fromUserInput(const std::string& typed);
    //! What logs and text forms show instead of a key.
    static constexpr const char* kRedacted = "<redacted>";
};

} // namespace pellum::corelink::crypto
