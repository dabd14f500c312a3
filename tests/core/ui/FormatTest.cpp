/*
 * Checks the colours derived from a text and the text, number, currency and date formatting in
 * TextFormat. Parameterised suites hand each table row to one TEST_P body, while other tables are
 * looped over inside their test, with the row's name or input streamed into the failure message.
 * The date tests pass the current moment in explicitly, so their results do not depend on the day
 * they run. One of them also changes the time zone of the whole process, through a guard that puts
 * it back when the test body ends.
 */
#include "core/themes/StringColor.h"
#include "core/utils/TextFormat.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

using pellum::themes::StringColor;
using pellum::utils::TextFormat;

namespace {

struct ColorCase
{
    const char* text;
    QRgb color;
    QRgb fg;
};

class StringColorTest : public ::testing::TestWithParam<ColorCase>
{
};

// Whole rgba values are compared, so the alpha byte counts too: a right hue that is not opaque
// still fails.
TEST_P(StringColorTest, GivesTheNamesColourAndForeground)
{
    const ColorCase& c = GetParam();
    const StringColor color{QString::fromUtf8(c.text)};
    EXPECT_EQ(color.color().rgba(), c.color) << c.text;
    EXPECT_EQ(color.fg().rgba(), c.fg) << c.text;
    EXPECT_EQ(color.text(), QString::fromUtf8(c.text));
}

INSTANTIATE_TEST_SUITE_P(Cases, StringColorTest,
    ::testing::Values(
        ColorCase{"abc", 0xFFB8BEF4, 0xFF1E1E1E},
        ColorCase{"", 0xFFE59999, 0xFFFFFFFF}));

TEST(StringColor, IsStableAndStaysPastelForLongTexts)
{
    // Long texts overflow the 64-bit hash; the colour must still be a valid pastel.
    const QString name = QString(500, u'z') + QStringLiteral("Ünïcode");
    const QColor a = StringColor(name).color();
    EXPECT_EQ(a, StringColor(name).color());
    EXPECT_GE(a.hslSaturationF(), 0.55);
    EXPECT_GE(a.lightnessF(), 0.70);
    // Worked by hand: the channels B8, BE and F4 linearise to about 0.479, 0.515 and 0.905, and
    // weighted by 0.2126, 0.7152 and 0.0722 they sum to 0.535.
    EXPECT_NEAR(StringColor::relativeLuminance(QColor::fromRgba(0xFFB8BEF4)), 0.535, 0.002);
}

TEST(TextFormat, LeftUnitsNeverSplitsASurrogatePair)
{
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    struct Case
    {
        QString text;
        qsizetype limit;
        QString expected;
    };
    // "ab" plus the face is four units long. A limit of 3 would fall between the two halves of the
    // pair, so the cut moves back to 2 and drops the face, while a limit of 4 keeps it whole.
    const Case cases[] = {
        {QStringLiteral("abc"), 5, QStringLiteral("abc")},
        {QStringLiteral("abcdef"), 3, QStringLiteral("abc")},
        {QStringLiteral("ab") + face, 3, QStringLiteral("ab")},
        {QStringLiteral("ab") + face, 4, QStringLiteral("ab") + face},
        {QStringLiteral("ab") + face + QStringLiteral("c"), 4, QStringLiteral("ab") + face},
        {face, 1, QString()},
        {QStringLiteral("abc"), 0, QString()},
    };
    for (const Case& c : cases) {
        const QString cut = TextFormat::leftUnits(c.text, c.limit);
        EXPECT_EQ(cut, c.expected) << c.text.toStdString() << " @" << c.limit;
        EXPECT_EQ(cut.toUtf8(), c.expected.toUtf8());
        // The emptiness test has to come first: back() must not be called on an empty string, and
        // two of the rows expect one.
        EXPECT_FALSE(!cut.isEmpty() && cut.back().isHighSurrogate());
    }
}

TEST(TextFormat, CapitalizesTheFirstUnitOnly)
{
    EXPECT_EQ(TextFormat::toCapitalized(QString()), QString());
    EXPECT_EQ(TextFormat::toCapitalized(QStringLiteral("ä")), QStringLiteral("Ä"));
    // A digit has no upper-case form, and the letter after it must not be capitalised in its
    // place.
    EXPECT_EQ(TextFormat::toCapitalized(QStringLiteral("1st place")), QStringLiteral("1st place"));
    EXPECT_EQ(TextFormat::toCapitalized(QStringLiteral("hello World")), QStringLiteral("Hello World"));
}

struct NumberCase
{
    double value;
    // When false, small numbers stay ungrouped: 1234.5 gives "1234.5", but 12345.678 gives
    // "12,345.68".
    bool alwaysGroup;
    const char* country;
    const char* expected;
};

class FormatNumberTest : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(FormatNumberTest, FormatsTheNumber)
{
    const NumberCase& c = GetParam();
    EXPECT_EQ(TextFormat::formatNumber(c.value, c.alwaysGroup, QString::fromLatin1(c.country)).toStdString(), c.expected)
        << c.value;
}

// At most two decimals are kept, without padding zeros. Grouping is decided before rounding:
// 9999.999 comes out as "10000", with no separator. It goes by magnitude, so -20000 is grouped as
// well. A negative value that rounds to zero loses its sign, and the unknown country "XX" still
// gets comma grouping.
INSTANTIATE_TEST_SUITE_P(Cases, FormatNumberTest,
    ::testing::Values(
        NumberCase{1234.5, false, "US", "1234.5"},
        NumberCase{12345.678, false, "US", "12,345.68"},
        NumberCase{1234.5, true, "US", "1,234.5"},
        NumberCase{9999.999, false, "US", "10000"},
        NumberCase{-20000, false, "US", "-20,000"},
        NumberCase{0, true, "US", "0"},
        NumberCase{-0.0, false, "US", "0"},
        NumberCase{-0.001, false, "US", "0"},
        NumberCase{-12.5, false, "US", "-12.5"},
        NumberCase{1234567.1, true, "DE", "1.234.567,1"},
        NumberCase{3.14159, false, "DE", "3,14"},
        NumberCase{1234567, false, "XX", "1,234,567"},
        NumberCase{std::numeric_limits<double>::quiet_NaN(), false, "US", "NaN"}));

TEST(TextFormat, CurrencySymbolsComeFromTheLocalesThatUseTheCurrency)
{
    // The padded lower-case " usd " shows that the lookup ignores case and surrounding spaces.
    const std::pair<const char*, const char*> known[] = {{"EUR", "€"}, {" usd ", "$"}, {"GBP", "£"}, {"INR", "₹"}};
    for (const auto& [code, symbol] : known)
        EXPECT_TRUE(TextFormat::currencySymbols(QString::fromLatin1(code)).contains(QString::fromUtf8(symbol))) << code;
    EXPECT_FALSE(TextFormat::currencySymbols(QStringLiteral("EUR")).contains(QStringLiteral("$")));
    // The usual symbol comes first.
    const std::pair<const char*, const char*> usual[] = {{"EUR", "€"}, {"USD", "$"}, {"GBP", "£"}};
    // value(0) yields a null string for an empty list, so a code without symbols fails the
    // comparison instead of reading out of range.
    for (const auto& [code, symbol] : usual)
        EXPECT_EQ(TextFormat::currencySymbols(QString::fromLatin1(code)).value(0), QString::fromUtf8(symbol)) << code;
    EXPECT_TRUE(TextFormat::currencySymbols(QStringLiteral("XQZ")).isEmpty());
    EXPECT_TRUE(TextFormat::currencySymbols(QString()).isEmpty());
}

// Runs a body with the process time zone set to \a zone, restoring the previous one.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone)
    {
        // Copied into a string before setenv runs, because changing the variable may invalidate
        // the pointer getenv returned.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        // Makes the C library read TZ again; setting the variable alone need not change the zone
        // in use.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_old.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_old.c_str(), 1);
        tzset();
    }
    // A copy would restore the zone a second time, when its own life ends.
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::string m_old;
};

// The result is read in whatever zone is in force, so a ScopedTimeZone must exist before this is
// called and outlive the use of the value.
QDateTime local(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

struct DayCase
{
    const char* name;
    QDateTime time;
    QDateTime now;
    bool showTime;
    const char* expected;
};

TEST(TextFormat, HumanDatesAcrossTheYearChange)
{
    const QDateTime newYear = local(2027, 1, 1, 10, 0);
    // Neighbouring days win over the year: 31 December is "Yesterday" although the year differs.
    // Two days back the date is written out, with its year because that is not the current one,
    // whereas 5 March 2027 needs only "5 Mar".
    const DayCase cases[] = {
        {"31 December seen on 1 January", local(2026, 12, 31, 23, 0), newYear, false, "Yesterday"},
        {"30 December of last year", local(2026, 12, 30, 12, 0), newYear, false, "30 Dec 2026"},
        {"this morning", local(2027, 1, 1, 9, 5), newYear, false, "Today"},
        {"this morning with the time", local(2027, 1, 1, 9, 5), newYear, true, "Today 9:05 AM"},
        {"tomorrow evening", local(2027, 1, 2, 21, 30), newYear, true, "Tomorrow 9:30 PM"},
        {"a date of this year", local(2027, 3, 5, 12, 0), newYear, false, "5 Mar"},
        {"a date of another year", local(2023, 3, 5, 12, 0), newYear, false, "5 Mar 2023"},
    };
    // Fixed, so that the "9:05 AM" style does not follow the settings of the machine running the
    // test.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    for (const DayCase& c : cases)
        EXPECT_EQ(TextFormat::toHumanString(c.time, c.now, c.showTime, {}, us).toStdString(), c.expected) << c.name;
    // A locale that counts 24 hours writes the time of day its own way.
    EXPECT_EQ(TextFormat::toHumanString(local(2027, 1, 2, 21, 30), newYear, true, {}, QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("Tomorrow 21:30"));
}

TEST(TextFormat, HumanDatesCountCalendarDaysAcrossDaylightSaving)
{
    const ScopedTimeZone zone("Europe/Berlin");
    // Dividing elapsed time by 24 hours would fail here. The first row spans 23 h 15 min yet is
    // "Tomorrow", and the second spans 24 h 40 min yet is "Today".
    const DayCase cases[] = {
        // 29 March 2026 has 23 hours: 23:45 the next evening is less than a day away.
        {"spring forward, next evening", local(2026, 3, 29, 23, 45), local(2026, 3, 28, 23, 30), false, "Tomorrow"},
        // 25 October 2026 has 25 hours: from 00:10 to 23:50 is more than a day.
        {"fall back, same day", local(2026, 10, 25, 23, 50), local(2026, 10, 25, 0, 10), false, "Today"},
        {"fall back, seen the next morning", local(2026, 10, 25, 0, 10), local(2026, 10, 26, 0, 5), false, "Yesterday"},
    };
    for (const DayCase& c : cases) {
        ASSERT_TRUE(c.time.isValid()) << c.name;
        EXPECT_EQ(TextFormat::toHumanString(c.time, c.now).toStdString(), c.expected) << c.name;
    }
    // The zone really is in force: the spring day is an hour short.
    EXPECT_EQ(local(2026, 3, 29, 0, 0).secsTo(local(2026, 3, 30, 0, 0)), 23 * 3600);
}

TEST(TextFormat, HumanDatesUseTranslatedDayWords)
{
    // The words are given by position: today, yesterday, tomorrow.
    const pellum::utils::DayWords words{QStringLiteral("HEUTE"), QStringLiteral("GESTERN"), QStringLiteral("MORGEN")};
    const QDateTime now = local(2027, 6, 1, 12, 0);
    // The day word is lowered as well as capitalised: "HEUTE" becomes "Heute".
    EXPECT_EQ(TextFormat::toHumanString(now, now, false, words), QStringLiteral("Heute"));
    EXPECT_EQ(TextFormat::toHumanString(now.addDays(-1), now, false, words), QStringLiteral("Gestern"));
}

} // namespace
