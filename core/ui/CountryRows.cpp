#include "core/ui/CountryRows.h"

#include "core/async/Async.h"
#include "core/utils/CountriesUtil.h"

#include <QtCore/QPointer>

#include <algorithm>

namespace pellum::ui {

using utils::CountryInfoModel;

namespace {

QString nameOf(const CountryInfoModel& c) { return c.name.value_or(QString()); }

CountryRow header(const QString& letter)
{
    CountryRow row;
    row.isHeader = true;
    row.label = letter;
    row.country.name = letter;
    return row;
}

template<typename LetterOf>
QList<CountryRow> withHeaders(const QList<CountryInfoModel>& countries, LetterOf letterOf)
{
    QList<CountryRow> rows;
    QString current;
    bool first = true;
    for (const CountryInfoModel& c : CountryRows::sorted(countries)) {
        const QString letter = letterOf(c);
        if (first || letter != current) {
            rows.append(header(letter));
            current = letter;
            first = false;
        }
        rows.append({false, CountryRows::labelOf(c), c});
    }
    return rows;
}

} // namespace

QList<CountryInfoModel> CountryRows::sorted(QList<CountryInfoModel> countries)
{
    std::stable_sort(countries.begin(), countries.end(),
                     [](const CountryInfoModel& a, const CountryInfoModel& b) { return nameOf(a) < nameOf(b); });
    return countries;
}

QString CountryRows::labelOf(const CountryInfoModel& c)
{
    return nameOf(c) + QStringLiteral(" (") + c.phoneCode.value_or(QString()) + QStringLiteral(")");
}

QList<CountryRow> CountryRows::pickerRows(const QList<CountryInfoModel>& countries)
{
    return withHeaders(countries, [](const CountryInfoModel& c) {
        const QString source = c.name ? *c.name : c.code;
        return source.isEmpty() ? QStringLiteral("#") : source.left(1).toUpper();
    });
}

QList<CountryRow> CountryRows::phoneRows(const QList<CountryInfoModel>& countries)
{
    return withHeaders(countries, [](const CountryInfoModel& c) {
        if (!c.name)
            return QStringLiteral("Unknown").left(1);
        return c.name->isEmpty() ? QStringLiteral("U") : c.name->left(1).toUpper();
    });
}

QList<CountryInfoModel> CountryRows::search(const QList<CountryInfoModel>& sortedCountries, const QString& query)
{
    const QString q = query.trimmed();
    if (q.isEmpty())
        return sortedCountries;
    const QString lower = q.toLower();
    QList<CountryInfoModel> found;
    for (const CountryInfoModel& c : sortedCountries)
        if (nameOf(c).toLower().contains(lower) || c.code.toLower() == lower
            || c.phoneCode.value_or(QString()).contains(q))
            found.append(c);
    return found;
}

QVariantMap CountryRows::toMap(const CountryInfoModel& c)
{
    return {{QStringLiteral("code"), c.code},
            {QStringLiteral("name"), nameOf(c)},
            {QStringLiteral("phoneCode"), c.phoneCode.value_or(QString())},
            {QStringLiteral("flag"), c.flag.value_or(QString())},
            {QStringLiteral("label"), labelOf(c)}};
}

CountryCatalog::CountryCatalog(QObject* parent) : QObject(parent)
{
    const Future<QList<CountryInfoModel>> done = utils::CountriesUtil::getCountries();
    done.onComplete([self = QPointer<CountryCatalog>(this), done] {
        if (!self)
            return;
        if (!done.hasError())
            self->m_sorted = CountryRows::sorted(done.result());
        self->m_loaded = true;
        emit self->loadedChanged();
    });
}

CountryCatalog::~CountryCatalog() = default;

QVariantList CountryCatalog::toList(const QList<CountryRow>& rows, const QString& missingFlag)
{
    QVariantList list;
    for (const CountryRow& row : rows) {
        QVariantMap map = CountryRows::toMap(row.country);
        map[QStringLiteral("value")] = map;
        map[QStringLiteral("isHeader")] = row.isHeader;
        map[QStringLiteral("label")] = row.label;
        map[QStringLiteral("leading")] = row.isHeader ? QString() : row.country.flag.value_or(missingFlag);
        list.append(map);
    }
    return list;
}

QVariantList CountryCatalog::pickerRows() const { return toList(CountryRows::pickerRows(m_sorted)); }

QVariantList CountryCatalog::phoneRows() const
{
    return toList(CountryRows::phoneRows(m_sorted), QString::fromUtf16(CountryRows::kUnknownFlag));
}

QVariant CountryCatalog::rowWithCode(const QVariantList& rows, const QString& code, bool orFirstCountry) const
{
    const QString wanted = code.trimmed().toUpper();
    QVariant firstCountry;
    for (const QVariant& row : rows) {
        const QVariantMap map = row.toMap();
        if (map.value(QStringLiteral("isHeader")).toBool())
            continue;
        if (!wanted.isEmpty() && map.value(QStringLiteral("code")).toString() == wanted)
            return row;
        if (!firstCountry.isValid())
            firstCountry = row;
    }
    return orFirstCountry ? firstCountry : QVariant();
}

QVariantList CountryCatalog::search(const QString& query) const
{
    QList<CountryRow> rows;
    for (const CountryInfoModel& c : CountryRows::search(m_sorted, query))
        rows.append({false, CountryRows::labelOf(c), c});
    return toList(rows);
}

QVariantMap CountryCatalog::country(const QString& code) const
{
    const QString wanted = code.trimmed().toUpper();
    if (wanted.isEmpty())
        return {};
    for (const CountryInfoModel& c : m_sorted)
        if (c.code == wanted)
            return CountryRows::toMap(c);
    return {};
}

} // namespace pellum::ui
