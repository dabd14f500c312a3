/*
 * Picks day and minute patterns for a region from ICU's locale data, then writes instants with
 * them in the local time zone. dateFormats gives the pattern pair, and a DateTexts made from it
 * builds its two formatters once and reuses them for each text. The formatters run in GMT, and the
 * local offset is added to the instant before they see it. Where ICU cannot build a formatter, Qt
 * writes the same pattern instead.
 */
#include "services/collection/export/ExportDates.h"

#include <QtCore/QDateTime>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cstring>

namespace pellum::collection::recordexport {

namespace export_dates_local {

// Needs an exact match in ICU's own list, because icu::Locale also accepts names it has no data
// for and quietly falls back to a parent locale. Without this check an unknown region would get
// generic English patterns, not the "yyyy-MM-dd" ones.
bool localeAvailable(const std::string& name)
{
    int32_t count = 0;
    const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
    for (int32_t i = 0; i < count; ++i)
        if (name == locales[i].getName())
            return true;
    return false;
}

QString toQString(const icu::UnicodeString& text)
{
    // Both libraries hold UTF-16, so the units are copied as they are; the length counts units,
    // not characters.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::UnicodeString toIcu(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

std::unique_ptr<icu::SimpleDateFormat> formatOf(const QString& pattern, const icu::Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), locale, status);
    if (U_FAILURE(status))
        return nullptr;
    // Instants are handed over as their local wall time, so the format itself reads GMT.
    format->adoptTimeZone(icu::TimeZone::createTimeZone("GMT"));
    return format;
}

} // namespace export_dates_local

DatePatterns dateFormats(const QString& region)
{
    using namespace export_dates_local;
    const std::string name = "en_" + region.toUpper().toStdString();
    if (region.isEmpty() || !localeAvailable(name))
        return {};
    // ICU calls do nothing once the status holds a failure, so a single check after both
    // getBestPattern calls covers them.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(name.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return {};
    const icu::UnicodeString date = generator->getBestPattern(icu::UnicodeString("yMd"), status);
    const icu::UnicodeString time = generator->getBestPattern(icu::UnicodeString("Hm"), status);
    if (U_FAILURE(status) || date.isEmpty() || time.isEmpty())
        return {};
    DatePatterns patterns;
    patterns.locale = QString::fromStdString(name);
    patterns.date = toQString(date);
    // Joined with one blank, whatever the locale's own rule for combining date and time: "dd/MM/y"
    // and "HH:mm" give "dd/MM/y HH:mm".
    patterns.dateTime = patterns.date + QLatin1Char(' ') + toQString(time);
    return patterns;
}

// Keeps the ICU types out of the header. The pattern texts stay beside the formatters because the
// Qt path needs them when a formatter is null.
struct DateTexts::Formats
{
    std::unique_ptr<icu::SimpleDateFormat> date;
    std::unique_ptr<icu::SimpleDateFormat> dateTime;
    QString datePattern;
    QString dateTimePattern;
};

DateTexts::DateTexts(const DatePatterns& patterns) : m_formats(std::make_unique<Formats>())
{
    using namespace export_dates_local;
    // The temporary std::string lives to the end of this declaration, long enough for the Locale
    // to copy the name.
    const icu::Locale locale(patterns.locale.isEmpty() ? "en" : patterns.locale.toStdString().c_str());
    m_formats->date = formatOf(patterns.date, locale);
    m_formats->dateTime = formatOf(patterns.dateTime, locale);
    m_formats->datePattern = patterns.date;
    m_formats->dateTimePattern = patterns.dateTime;
}

// Defaulted here, where Formats is complete, as unique_ptr needs that to delete it. A moved-from
// DateTexts has no formats and must be assigned to before it writes a text again.
DateTexts::~DateTexts() = default;
DateTexts::DateTexts(DateTexts&&) noexcept = default;
DateTexts& DateTexts::operator=(DateTexts&&) noexcept = default;

namespace export_dates_local {

QString format(const icu::SimpleDateFormat* format, const QString& pattern, utils::Instant time)
{
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // The offset is the one in force at this instant, so summer and winter times each get their
    // own.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    // Qt has its own pattern letters, but the default patterns mean the same in both.
    if (!format)
        return local.toString(pattern);
    icu::UnicodeString out;
    // UDate counts milliseconds and the offset is in seconds. At two hours east, instant 0 becomes
    // 7,200,000, which the GMT formatter writes as 02:00.
    format->format(UDate(ms) + UDate(local.offsetFromUtc()) * 1000.0, out);
    return toQString(out);
}

} // namespace export_dates_local

QString DateTexts::date(utils::Instant time) const
{
    return export_dates_local::format(m_formats->date.get(), m_formats->datePattern, time);
}

QString DateTexts::dateTime(utils::Instant time) const
{
    return export_dates_local::format(m_formats->dateTime.get(), m_formats->dateTimePattern, time);
}

} // namespace pellum::collection::recordexport
