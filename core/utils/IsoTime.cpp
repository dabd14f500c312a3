/*
 * Converts between ISO-8601 text and UTC instants, and reads the wall clock. Parsing moves a small
 * cursor once from left to right, gives up at the first field that does not match, and applies the
 * offset last. Writing splits the instant into a day and a time of day. Clock readings add a
 * file-wide lead that is not zero only while a WallClockAhead has set one.
 */
#include "core/utils/IsoTime.h"

#include <cstdio>

namespace pellum::utils {

namespace {

using namespace std::chrono;

// A cursor over text it does not own, so the viewed characters must outlive it. A failed digits()
// may already have moved it, so callers stop instead of trying another form.
class Reader
{
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    // The NUL at the end matches no digit or separator, so the readers below need no bounds checks
    // of their own.
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    //! Exactly \a count digits.
    std::optional<int> digits(int count)
    {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = peek();
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
            ++m_pos;
        }
        return value;
    }
    //! One or more digits as microseconds, cut after six.
    std::optional<int> fraction()
    {
        int value = 0;
        int used = 0;
        while (peek() >= '0' && peek() <= '9') {
            // Further digits are consumed but not counted: ".1234567" gives 123456.
            if (used < 6) {
                value = value * 10 + (peek() - '0');
                ++used;
            }
            ++m_pos;
        }
        if (used == 0)
            return std::nullopt;
        // Scales a short fraction up: ".5" leaves 5 with one digit used, and five rounds make it
        // 500000.
        for (; used < 6; ++used)
            value *= 10;
        return value;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace

namespace {

seconds g_wallAhead{0};

} // namespace

Instant nowInstant()
{
    return floor<microseconds>(system_clock::now()) + g_wallAhead;
}

WallClockAhead::WallClockAhead(seconds ahead)
{
    g_wallAhead = ahead;
}

WallClockAhead::~WallClockAhead()
{
    // Goes back to zero, not to an earlier lead, which is why two instances must not overlap.
    g_wallAhead = seconds(0);
}

std::optional<Instant> parseIsoTime(std::string_view text)
{
    Reader r(text);
    const auto y = r.digits(4);
    if (!y || !r.take('-'))
        return std::nullopt;
    const auto mo = r.digits(2);
    if (!mo || !r.take('-'))
        return std::nullopt;
    const auto d = r.digits(2);
    if (!d)
        return std::nullopt;
    const year_month_day ymd{year(*y), month(unsigned(*mo)), day(unsigned(*d))};
    // Checks the day against the real calendar: 2024-02-29 passes, 2023-02-29 does not.
    if (!ymd.ok())
        return std::nullopt;
    int h = 0, mi = 0, s = 0, us = 0;
    // A date alone is accepted and means midnight UTC.
    if (!r.atEnd()) {
        if (!r.take('T') && !r.take('t') && !r.take(' '))
            return std::nullopt;
        const auto hh = r.digits(2);
        if (!hh || !r.take(':'))
            return std::nullopt;
        const auto mm = r.digits(2);
        if (!mm)
            return std::nullopt;
        h = *hh;
        mi = *mm;
        if (r.take(':')) {
            const auto ss = r.digits(2);
            if (!ss)
                return std::nullopt;
            s = *ss;
            if (r.take('.') || r.take(',')) {
                const auto f = r.fraction();
                if (!f)
                    return std::nullopt;
                us = *f;
            }
        }
    }
    // Hour 24 and second 60 are refused too.
    if (h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    minutes offset{0};
    if (r.take('Z') || r.take('z')) {
    } else if (r.peek() == '+' || r.peek() == '-') {
        const bool negative = r.peek() == '-';
        r.take(r.peek());
        const auto oh = r.digits(2);
        if (!oh)
            return std::nullopt;
        int om = 0;
        // The minutes may be missing, and the colon before them is optional.
        if (!r.atEnd()) {
            r.take(':');
            const auto m = r.digits(2);
            if (!m)
                return std::nullopt;
            om = *m;
        }
        if (*oh > 23 || om > 59)
            return std::nullopt;
        offset = minutes(*oh * 60 + om);
        if (negative)
            offset = -offset;
    }
    if (!r.atEnd())
        return std::nullopt;
    // The offset is how far local time is ahead of UTC, so it is subtracted: 09:30+02:00 becomes
    // 07:30Z.
    return Instant(sys_days(ymd)) + hours(h) + minutes(mi) + seconds(s) + microseconds(us) - offset;
}

std::string isoTimeText(Instant time)
{
    // floor rounds towards the past, so an instant before 1970 still gets a time of day that is
    // not negative: -1 microsecond is 23:59:59.999999 on 1969-12-31.
    const auto day = floor<days>(time);
    const year_month_day ymd(day);
    const hh_mm_ss<microseconds> tod(time - day);
    const auto micros = tod.subseconds().count();
    char buffer[48];
    int n = std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03d", int(ymd.year()),
                          unsigned(ymd.month()), unsigned(ymd.day()), int(tod.hours().count()),
                          int(tod.minutes().count()), int(tod.seconds().count()), int(micros / 1000));
    if (micros % 1000 != 0)
        n += std::snprintf(buffer + n, sizeof buffer - std::size_t(n), "%03d", int(micros % 1000));
    return std::string(buffer, std::size_t(n)) + 'Z';
}

} // namespace pellum::utils
