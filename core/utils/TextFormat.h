#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

namespace pellum::utils {

//! The words for the three nearest days, already translated.
struct DayWords
{
    QString today = QStringLiteral("Today");
    QString yesterday = QStringLiteral("Yesterday");
    QString tomorrow = QStringLiteral("Tomorrow");
};

//! \brief Short texts for people: capitalised words, day-relative dates and record numbers.
class TextFormat
{
public:
    TextFormat() = delete;

    //! \a text with each `{}` filled by the next of \a args and each `{name}` by \a named, in
    //! one pass: an inserted value is never scanned again, so a name holding "{}" stays as it
    //! is. A placeholder without a value stays as written.
    static QString fillPlaceholders(const QString& text, const QStringList& args, const QVariantMap& named = {});

    //! \a text with its first UTF-16 unit upper-cased.
    static QString toCapitalized(const QString& text);

    //! The first \a limit UTF-16 units of \a text, one fewer where the cut would split a
    //! surrogate pair, so the result is always valid text; all of it when it is shorter.
    static QString leftUnits(const QString& text, qsizetype limit);

    //! "Today", "Yesterday", "Tomorrow", else "5 Mar" (with the year when it is not
    //! \a now's). Days are counted between calendar dates, never as 24-hour spans, so a
    //! daylight-saving change does not move a time to another day. With \a showTime the
    //! time of day follows (timeOfDay: "9:05 AM", or "09:05" in a 24-hour locale).
    static QString toHumanString(const QDateTime& time, const QDateTime& now, bool showTime = false,
                                 const DayWords& words = {}, const QLocale& locale = QLocale());

    //! The time of day in hours and minutes as \a locale writes its short time: "5:08 AM"
    //! where the locale counts 12 hours, "05:08" where it counts 24. Every time of day the
    //! chat screens show (list, bubble, read receipts) goes through this one function, so
    //! one instant reads the same everywhere.
    static QString timeOfDay(const QTime& time, const QLocale& locale = QLocale());

    //! Record numbers: "0.##" below 10,000 (unless \a alwaysGroup), else "#,##0.##", with
    //! the separators of English for \a countryCode (plain English when there is none).
    static QString formatNumber(double value, bool alwaysGroup, const QString& countryCode);

    //! The symbols the system's locales write for the currency with the ISO 4217 code
    //! \a isoCode (in any case), such as "$" and "US$" for "USD", the one most locales
    //! write first; empty for a code no locale uses. Read from the locale data once, then
    //! from memory.
    static const QStringList& currencySymbols(const QString& isoCode);
};

} // namespace pellum::utils
