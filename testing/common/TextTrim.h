#pragma once

#include <string>

namespace pellum::standin {

//! \a text without the spaces, tabs and line breaks at either end.
inline std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace pellum::standin
