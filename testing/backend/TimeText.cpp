/*
 * Converts between microseconds since 1970 and timestamp text in UTC. format splits the count into
 * days and seconds and gets the date from civilFromDays; parse goes the other way through digits
 * and daysFromCivil. canonical chains parse and format to bring accepted spellings to one form.
 * now formats the system clock plus an offset shared by the whole process.
 */
#include "testing/backend/TimeText.h"

#include <atomic>
#include <chrono>
#include <cstdio>

namespace pellum::backend::timetext {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day at the very end: January and February
    // 2024 belong to 2023.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: -1
    // becomes -400 / 400 = -1, leaving year 399 of that era.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March. For 1 May the month index is 2, and (153 * 2 + 2) / 5 = 61, the days of
    // March and April.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Shifts day 0 from 0000-03-01 to 1970-01-01. That date gives era 4 and doe 135080, and 584388
    // + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days so that dividing by 365 stays within 0 to 399. The era's last day,
    // 146096, gives 145999 / 365 = 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool digits(const std::string& s, std::size_t pos, std::size_t n, int& out)
{
    // Checked before any character is read, so parse may ask for positions past the end of the
    // text.
    if (pos + n > s.size())
        return false;
    out = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

} // namespace

namespace {
std::atomic<std::int64_t> s_offsetMicros{0};
} // namespace

std::int64_t nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() + s_offsetMicros.load();
}

void setOffsetMicros(std::int64_t micros)
{
    s_offsetMicros = micros;
}

std::string format(std::int64_t micros)
{
    std::int64_t secs = micros / 1000000;
    std::int64_t frac = micros % 1000000;
    // The remainder of a negative count is negative, so times before 1970 borrow from the next
    // larger unit. For -1 the fraction becomes 999999 and the seconds -1, which then borrow a day:
    // 1969-12-31T23:59:59.999999.
    if (frac < 0) {
        frac += 1000000;
        --secs;
    }
    std::int64_t days = secs / 86400;
    std::int64_t rem = secs % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%06lld+00:00", static_cast<long long>(y), m,
                  d, static_cast<long long>(rem / 3600), static_cast<long long>(rem / 60 % 60),
                  static_cast<long long>(rem % 60), static_cast<long long>(frac));
    return buf;
}

std::string now()
{
    return format(nowMicros());
}

std::optional<std::int64_t> parse(const std::string& s)
{
    int y, mo, d, h = 0, mi = 0, se = 0;
    // The order matters: the length test must come before s[4] and s[7] are read.
    if (!digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-'
        || !digits(s, 8, 2, d))
        return std::nullopt;
    std::size_t pos = 10;
    if (pos < s.size() && (s[pos] == 'T' || s[pos] == ' ')) {
        if (!digits(s, pos + 1, 2, h) || s.size() < pos + 9 || s[pos + 3] != ':' || !digits(s, pos + 4, 2, mi)
            || s[pos + 6] != ':' || !digits(s, pos + 7, 2, se))
            return std::nullopt;
        pos += 9;
    }
    std::int64_t frac = 0;
    if (pos < s.size() && s[pos] == '.') {
        int n = 0;
        ++pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            // Digits past the sixth are dropped, not rounded, and short fractions are padded
            // below: ".5" gives 500000, ".1234567" gives 123456.
            if (n < 6)
                frac = frac * 10 + (s[pos] - '0');
            ++n;
            ++pos;
        }
        if (n == 0)
            return std::nullopt;
        for (int i = n; i < 6; ++i)
            frac *= 10;
    }
    std::int64_t offset = 0;
    if (pos < s.size()) {
        if (s[pos] == 'Z' && pos + 1 == s.size()) {
            pos = s.size();
        } else if ((s[pos] == '+' || s[pos] == '-') && s.size() == pos + 6 && s[pos + 3] == ':') {
            int oh, om;
            if (!digits(s, pos + 1, 2, oh) || !digits(s, pos + 4, 2, om))
                return std::nullopt;
            // Subtracted later to reach UTC: "+02:00" is 7200 seconds, so 12:00 there becomes
            // 10:00.
            offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
        } else {
            return std::nullopt;
        }
    }
    // A 60th second is let through for leap seconds and counts as the first second of the next
    // minute.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60)
        return std::nullopt;
    const std::int64_t secs = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400
        + h * 3600 + mi * 60 + se - offset;
    return secs * 1000000 + frac;
}

std::optional<std::string> canonical(const std::string& text)
{
    auto micros = parse(text);
    if (!micros)
        return std::nullopt;
    return format(*micros);
}

} // namespace pellum::backend::timetext
