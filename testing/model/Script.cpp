/*
 * Builds scripted answers, either directly from a status and a JSON body or by reading a script's
 * JSON form. The reader takes the status and headers first, then the body or pieces, then the
 * ending; the headers must come first because the default content type is added only when they
 * name none. Input it can't use ends in std::invalid_argument, raised by a check here or converted
 * from the JSON library's own exception.
 */
#include "testing/model/Script.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace pellum::model {

using Json = nlohmann::ordered_json;

Script Script::json(int status, const Json& body)
{
    Script s;
    s.status = status;
    s.whole = true;
    s.headers = {{"Content-Type", "application/json"}};
    s.body = body.dump();
    return s;
}

namespace script_local {

// Drops every character that isn't a hex digit, so bytes may be spaced out: "0d 0a" becomes "0d0a"
// and gives the two bytes 13 and 10. The filter also means std::stoi only ever sees valid digits.
std::string fromHex(const std::string& hex)
{
    std::string out;
    std::string digits;
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    if (digits.size() % 2 != 0)
        throw std::invalid_argument("\"hex\" needs two digits per byte");
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return out;
}

} // namespace script_local

Script Script::fromJson(const Json& value)
{
    if (!value.is_object())
        throw std::invalid_argument("a script is a JSON object");
    try {
        Script s;
        s.status = value.value("status", 200);
        s.headDelayMs = value.value("head_delay_ms", 0);
        // Headers may be an object or a list of [name, value] pairs; the list form can repeat a
        // name.
        if (value.contains("headers")) {
            const Json& h = value["headers"];
            if (h.is_object())
                for (const auto& [k, v] : h.items())
                    s.headers.emplace_back(k, v.get<std::string>());
            else
                for (const auto& pair : h)
                    s.headers.emplace_back(pair.at(0).get<std::string>(), pair.at(1).get<std::string>());
        }
        // Compares names without regard to case. The size check must come first, since std::equal
        // reads as many characters of name as k has.
        auto hasHeader = [&s](const std::string& name) {
            for (const auto& [k, v] : s.headers)
                if (k.size() == name.size()
                    && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
                    return true;
            return false;
        };
        if (value.contains("body")) {
            s.whole = true;
            const Json& b = value["body"];
            s.body = b.is_string() ? b.get<std::string>() : b.dump();
            if (!hasHeader("content-type"))
                s.headers.emplace_back("Content-Type", b.is_string() ? "text/plain" : "application/json");
        }
        if (value.contains("pieces")) {
            if (!hasHeader("content-type"))
                s.headers.emplace_back("Content-Type", "text/event-stream");
            // A plain string is a piece with no pause. In an object "hex" wins over "text", and
            // with neither the piece has no bytes.
            for (const auto& p : value["pieces"]) {
                Piece piece;
                if (p.is_string()) {
                    piece.bytes = p.get<std::string>();
                } else {
                    piece.bytes = p.contains("hex") ? script_local::fromHex(p["hex"].get<std::string>())
                                                    : p.value("text", std::string());
                    piece.delayMs = p.value("delay_ms", 0);
                }
                s.pieces.push_back(std::move(piece));
            }
        }
        const std::string end = value.value("end", std::string("end"));
        if (end == "abort")
            s.ending = Ending::abort;
        else if (end == "hang")
            s.ending = Ending::hang;
        else if (end != "end")
            throw std::invalid_argument("\"end\" is end, abort or hang");
        return s;
    } catch (const Json::exception& e) {
        throw std::invalid_argument(std::string("bad script: ") + e.what());
    }
}

} // namespace pellum::model
