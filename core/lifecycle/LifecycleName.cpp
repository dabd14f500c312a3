/*
 * Builds the display name in one pass over the characters, then trims the ends.
 */
#include "core/lifecycle/LifecycleName.h"

#include <cctype>

namespace pellum::lifecycle {

std::string lifecycleName(std::string_view className)
{
    std::string out;
    // Enough for the worst case, a space before each letter: "ABC" becomes " A B C", six
    // characters.
    out.reserve(className.size() * 2);
    for (char c : className) {
        if (std::isupper(static_cast<unsigned char>(c)))
            out.push_back(' ');
        out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    const auto begin = out.find_first_not_of(" \t\n\r");
    if (begin == std::string::npos)
        return {};
    const auto end = out.find_last_not_of(" \t\n\r");
    return out.substr(begin, end - begin + 1);
}

} // namespace pellum::lifecycle
