/*
 * Mints random identifiers, checks the grammar of incoming ones and cuts them into localpart and
 * server. The checks only look at characters and lengths and answer true or false, so whether an
 * id exists is for the caller to find out. Room and event ids share one helper, while user ids go
 * through the stricter localpart alphabet, which the subject mapping also writes in.
 */
#include "testing/homeserver/MatrixIds.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace pellum::homeserver::ids {

namespace {

bool isLocalpartChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '=' || c == '-' || c == '/';
}

//! "sigil opaque : server" with an opaque part of printable characters without ':'.
bool isSigilled(std::string_view id, char sigil, bool withServer)
{
    if (id.size() < 2 || id.size() > 255 || id.front() != sigil)
        return false;
    const auto colon = id.find(':');
    // A colon at index 1 means an empty opaque part, so "!:host" fails. Without a server the colon
    // is not looked for, and "$a:b" passes as one opaque text.
    if (withServer && (colon == std::string_view::npos || colon == 1 || !isServerName(id.substr(colon + 1))))
        return false;
    const auto opaque = withServer ? id.substr(1, colon - 1) : id.substr(1);
    return isOpaque(opaque);
}

} // namespace

std::string make(char sigil, const std::string& server)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[24];
    // Anything but 1 means the buffer was not filled, so no id may be built from it.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("No random bytes");
    std::string id(1, sigil);
    // Each byte picks one character: 200 % 62 is 14, which gives 'O'.
    for (unsigned char b : bytes)
        id += alphabet[b % 62];
    if (!server.empty())
        id += ":" + server;
    return id;
}

bool isLocalpart(std::string_view localpart)
{
    if (localpart.empty() || localpart.size() > 200)
        return false;
    for (char c : localpart)
        if (!isLocalpartChar(c))
            return false;
    return true;
}

bool isServerName(std::string_view name)
{
    if (name.empty() || name.size() > 230)
        return false;
    // Colons and brackets let ports and IPv6 literals through; their placement is not checked.
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
                        || c == ':' || c == '[' || c == ']';
        if (!ok)
            return false;
    }
    return true;
}

bool isOpaque(std::string_view text, std::size_t maxLength)
{
    if (text.empty() || text.size() > maxLength)
        return false;
    // Unsigned, so UTF-8 bytes from 0x80 up pass while space, control characters and DEL are
    // refused.
    for (unsigned char c : text)
        if (c < 0x21 || c == 0x7f)
            return false;
    return true;
}

bool isUserId(std::string_view id)
{
    // The first colon splits the id, so in "@bob:host:8448" the server is "host:8448".
    const auto colon = id.find(':');
    return id.size() <= 255 && !id.empty() && id.front() == '@' && colon != std::string_view::npos
           && isLocalpart(id.substr(1, colon - 1)) && isServerName(id.substr(colon + 1));
}

bool isRoomId(std::string_view id)
{
    return isSigilled(id, '!', true);
}

bool isEventId(std::string_view id)
{
    return isSigilled(id, '$', false);
}

std::string serverOf(std::string_view id)
{
    const auto colon = id.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(id.substr(colon + 1));
}

std::string localpartOf(std::string_view userId)
{
    const auto colon = userId.find(':');
    return std::string(userId.substr(1, colon == std::string_view::npos ? std::string_view::npos : colon - 1));
}

std::string localpartFromSubject(std::string_view subject)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : subject) {
        // Capitals and '_' are handled before the general test, which would let '_' through
        // undoubled. "Ann_B c" becomes "_ann___b=20c".
        if (c >= 'A' && c <= 'Z') {
            out += '_';
            out += static_cast<char>(c - 'A' + 'a');
        } else if (c == '_') {
            out += "__";
        } else if (isLocalpartChar(static_cast<char>(c))) {
            out += static_cast<char>(c);
        } else {
            out += '=';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

} // namespace pellum::homeserver::ids
