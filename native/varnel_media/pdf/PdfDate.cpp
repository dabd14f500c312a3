/*
 * Turns the date text of a PDF into seconds since the Unix epoch and prints such seconds as ISO
 * text in UTC. Parsing moves one position through the text: the prefix, a required year, up to
 * five two-digit fields, then an optional zone. The fields become a day count plus a time of day,
 * and the zone offset is subtracted last. The functions share no state, and parse failures come
 * back as an empty optional.
 */
#include "native/varnel_media/pdf/PdfDate.h"

#include <ctime>

namespace varnel::pdf {
namespace {

// Moves `at` and sets `out` only after all `count` digits are read, so a failed call leaves both
// as they were.
bool readDigits(std::string_view text, size_t& at, size_t count, int& out)
{
    if (at + count > text.size())
        return false;
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    at += count;
    out = value;
    return true;
}

bool isDigit(std::string_view text, size_t at)
{
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day last. For 1970-01-01, y becomes 1969,
    // era 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 - 719468 gives 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

} // namespace

std::optional<int64_t> parsePdfDate(std::string_view text)
{
    if (text.substr(0, 2) != "D:")
        return std::nullopt;
    size_t at = 2;
    int year = 0;
    int fields[5] = {1, 1, 0, 0, 0}; // month, day, hour, minute, second
    if (!readDigits(text, at, 4, year))
        return std::nullopt;
    // The first non-digit ends the fields and the rest keep their defaults, so "D:2024" means
    // midnight on 1 January. A lone digit where two are needed fails the whole text.
    for (int& field : fields) {
        if (!isDigit(text, at))
            break;
        if (!readDigits(text, at, 2, field))
            return std::nullopt;
    }
    const auto [month, day, hour, minute, second] = fields;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    int64_t offset = 0;
    if (at < text.size()) {
        const char zone = text[at++];
        if (zone == 'Z') {
            // "Z" may still carry a zero offset ("Z00'00'"), which changes nothing.
        } else if (zone == '+' || zone == '-') {
            int zoneHours = 0;
            int zoneMinutes = 0;
            if (!readDigits(text, at, 2, zoneHours) || zoneHours > 23)
                return std::nullopt;
            if (at < text.size() && text[at] == '\'')
                ++at;
            if (isDigit(text, at) && (!readDigits(text, at, 2, zoneMinutes) || zoneMinutes > 59))
                return std::nullopt;
            if (at < text.size() && text[at] == '\'')
                ++at;
            if (at != text.size())
                return std::nullopt;
            // "+02'00'" gives 7200, so a local time of 12:00 becomes 10:00 UTC.
            offset = (zone == '+' ? 1 : -1) * (int64_t{zoneHours} * 3600 + zoneMinutes * 60);
        } else {
            return std::nullopt;
        }
    }
    const int64_t local = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400
        + hour * 3600 + minute * 60 + second;
    const int64_t utc = local - offset;
    if (utc <= 0)
        return std::nullopt;
    return utc;
}

std::string formatUtcDate(int64_t seconds)
{
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    char text[32];
    // gmtime_r fails when the year does not fit the tm field; the result is then an empty string.
    if (!gmtime_r(&time, &parts) || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0)
        return {};
    return text;
}

} // namespace varnel::pdf
