/*
 * Turns values into short display texts: filled templates, cut strings, day-relative dates, times,
 * numbers and currency symbols. The functions are static and share no changing state; the lookup
 * data some of them keep is built on first use and then only read. toHumanString builds on
 * toCapitalized and timeOfDay, while formatNumber takes its separators from englishFor and places
 * them with grouped.
 */
#include "core/utils/TextFormat.h"

#include <QtCore/QHash>
#include <QtCore/QLocale>

#include <algorithm>
#include <cmath>

namespace pellum::utils {
namespace {

// QLocale may substitute another locale when it has no data for the requested pair, so the result
// is checked before use. An unknown code ends at US English.
QLocale englishFor(const QString& countryCode)
{
    const QLocale::Territory territory = QLocale::codeToTerritory(countryCode);
    if (territory != QLocale::AnyTerritory) {
        const QLocale locale(QLocale::English, territory);
        if (locale.language() == QLocale::English && locale.territory() == territory)
            return locale;
    }
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// Expects bare digits, without sign or fraction. A separator goes in wherever a multiple of three
// digits remains: "1234567" is split before the 2 and the 5, giving "1,234,567".
QString grouped(const QString& digits, const QString& separator)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits.at(i);
    }
    return out;
}

} // namespace

QString TextFormat::fillPlaceholders(const QString& text, const QStringList& args, const QVariantMap& named)
{
    QString out;
    out.reserve(text.size());
    int next = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('{')) {
            const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
            // indexOf gives -1 when no brace closes, which fails this test and leaves the "{" as
            // plain text.
            if (close > i) {
                const QString name = text.mid(i + 1, close - i - 1);
                if (name.isEmpty() && next < args.size()) {
                    out += args.at(next++);
                    i = close + 1;
                    continue;
                }
                if (!name.isEmpty() && named.contains(name)) {
                    out += named.value(name).toString();
                    i = close + 1;
                    continue;
                }
            }
        }
        // An unfilled "{" is copied alone and scanning resumes right after it, so in "{x {}" the
        // inner "{}" is still filled.
        out += c;
        ++i;
    }
    return out;
}

QString TextFormat::toCapitalized(const QString& text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

QString TextFormat::leftUnits(const QString& text, qsizetype limit)
{
    if (limit <= 0)
        return {};
    if (text.size() <= limit)
        return text;
    qsizetype end = limit;
    // With a limit of 3 and a pair in units 2 and 3, the cut moves to 2. Reading at(end) is in
    // range because the text is longer than the limit.
    if (text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    return text.left(end);
}

QString TextFormat::toHumanString(const QDateTime& time, const QDateTime& now, bool showTime, const DayWords& words,
                                  const QLocale& locale)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The date is read in the zone `time` already carries; only `now` is converted to local time.
    const QDate date = time.date();
    const QDate today = now.toLocalTime().date();
    const qint64 days = today.daysTo(date);
    QString text;
    if (days == 0) {
        text = words.today.toLower();
    } else if (days == -1) {
        text = words.yesterday.toLower();
    } else if (days == 1) {
        text = words.tomorrow.toLower();
    } else {
        // Month names are English whatever `locale` is; that argument affects the time of day
        // only.
        text = QString::number(date.day()) + u' ' + english.toString(date, QStringLiteral("MMM"));
        if (date.year() != today.year())
            text += u' ' + QString::number(date.year());
    }
    text = toCapitalized(text);
    if (showTime)
        text += u' ' + timeOfDay(time.time(), locale);
    return text;
}

QString TextFormat::timeOfDay(const QTime& time, const QLocale& locale)
{
    // Some locales' short form carries seconds; the screens show hours and minutes.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // "HH:mm:ss" becomes "HH:mm", and "HH.mm.ss" becomes "HH.mm".
    format.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
    return locale.toString(time, format);
}

QString TextFormat::formatNumber(double value, bool alwaysGroup, const QString& countryCode)
{
    const QLocale locale = englishFor(countryCode);
    if (std::isnan(value))
        return QStringLiteral("NaN");
    const bool negative = std::signbit(value);
    const double magnitude = std::abs(value);
    if (std::isinf(value))
        return (negative ? QStringLiteral("-") : QString()) + QStringLiteral("\u221E");
    const bool group = alwaysGroup || magnitude >= 10000.0;
    // Round once to two decimals, then drop the trailing zeros that "0.##" does not show.
    const QString fixed = QString::number(magnitude, 'f', 2);
    // QString::number writes "." in every locale, so the split is reliable. 12345.5 gives
    // "12345.50", then "12345" and "5", and with US separators "12,345.5".
    const qsizetype dot = fixed.indexOf(u'.');
    const QString whole = fixed.left(dot);
    QString fraction = fixed.mid(dot + 1);
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    QString text = group ? grouped(whole, locale.groupSeparator()) : whole;
    if (!fraction.isEmpty())
        text += locale.decimalPoint() + fraction;
    // A value that rounds to zero reads "0", never "-0".
    if (negative && (whole != u"0" || !fraction.isEmpty()))
        text.prepend(u'-');
    return text;
}

const QStringList& TextFormat::currencySymbols(const QString& isoCode)
{
    // Built once, on the first call, and never changed afterwards, so returned references stay
    // valid.
    static const QHash<QString, QStringList> symbols = [] {
        // How many locales write each symbol of each currency, to put the usual one first.
        QHash<QString, QHash<QString, int>> counts;
        const QList<QLocale> locales =
            QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        for (const QLocale& locale : locales) {
            const QString code = locale.currencySymbol(QLocale::CurrencyIsoCode);
            const QString symbol = locale.currencySymbol(QLocale::CurrencySymbol).trimmed();
            if (!code.isEmpty() && !symbol.isEmpty())
                ++counts[code][symbol];
        }
        QHash<QString, QStringList> byCode;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            QStringList known = it.value().keys();
            const QHash<QString, int>& used = it.value();
            // Ties are ordered by the symbol itself, since the hash gives its keys in no fixed
            // order.
            std::sort(known.begin(), known.end(), [&used](const QString& a, const QString& b) {
                return used.value(a) != used.value(b) ? used.value(a) > used.value(b) : a < b;
            });
            byCode.insert(it.key(), known);
        }
        return byCode;
    }();
    static const QStringList none;
    const auto found = symbols.constFind(isoCode.trimmed().toUpper());
    return found == symbols.constEnd() ? none : *found;
}

} // namespace pellum::utils
