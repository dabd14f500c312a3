#include "native/varnel_core/JsonSpans.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace varnel {

namespace {

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skipSpace(std::string_view text, std::size_t at)
{
    while (at < text.size() && isJsonSpace(text[at]))
        ++at;
    return at;
}

[[noreturn]] void broken()
{
    throw std::invalid_argument("a JSON object does not end where it should");
}

//! Past the string that starts (with its quote) at \a at.
std::size_t skipString(std::string_view text, std::size_t at)
{
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\')
            ++at;
        else if (text[at] == '"')
            return at + 1;
    }
    broken();
}

//! Past the value that starts at \a at.
std::size_t skipValue(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        broken();
    if (text[at] == '"')
        return skipString(text, at);
    if (text[at] != '{' && text[at] != '[') {
        while (at < text.size() && text[at] != ',' && text[at] != '}' && text[at] != ']' && !isJsonSpace(text[at]))
            ++at;
        return at;
    }
    int depth = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            at = skipString(text, at);
            continue;
        }
        if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && --depth == 0)
            return at + 1;
        ++at;
    }
    broken();
}

} // namespace

std::vector<JsonMember> objectMembers(std::string_view text)
{
    std::vector<JsonMember> members;
    std::size_t at = skipSpace(text, 0);
    if (at >= text.size() || text[at] != '{')
        return members;
    at = skipSpace(text, at + 1);
    if (at < text.size() && text[at] == '}')
        return members;
    for (;;) {
        if (at >= text.size() || text[at] != '"')
            broken();
        const auto keyEnd = skipString(text, at);
        const auto raw = text.substr(at + 1, keyEnd - at - 2);
        std::string key = raw.find('\\') == std::string_view::npos
                              ? std::string(raw)
                              : nlohmann::json::parse(text.substr(at, keyEnd - at)).get<std::string>();
        at = skipSpace(text, keyEnd);
        if (at >= text.size() || text[at] != ':')
            broken();
        at = skipSpace(text, at + 1);
        const auto valueEnd = skipValue(text, at);
        members.push_back({std::move(key), text.substr(at, valueEnd - at)});
        at = skipSpace(text, valueEnd);
        if (at < text.size() && text[at] == ',') {
            at = skipSpace(text, at + 1);
            continue;
        }
        if (at < text.size() && text[at] == '}')
            return members;
        broken();
    }
}

} // namespace varnel
