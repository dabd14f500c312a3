// The chip texts and one-line summaries of the thirteen filter kinds.

#include "services/collection/models/FieldFilter.h"

#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/ValueTexts_p.h"
#include "services/collection/models/field_value/FieldValueRead_p.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"

#include <QtCore/QLocale>

namespace pellum::collection {

namespace {

// Shared by the chip lists, the summaries and the "lat, lng" texts, so a change here shows up in
// all of them.
const QString kJoin = QStringLiteral(", ");

// Whole numbers keep a decimal part, because generalNumberText writes it: 5 is shown as "5.0" and
// 2.5 as "2.5".
QString number(double value)
{
    return QString::fromStdString(generalNumberText(value));
}

// A set but empty text counts the same as an unset one. Callers dereference right after this test,
// so it has to cover the unset case as well.
bool filled(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

bool filled(const std::optional<QStringList>& list)
{
    return list && !list->isEmpty();
}

//! At most three entries in full; from four on the first three and ", +" the rest's count.
QString shownList(const QStringList& entries)
{
    if (entries.size() <= 3)
        return entries.join(kJoin);
    // Five entries a to e give "a, b, c, +2".
    return entries.mid(0, 3).join(kJoin) + QStringLiteral(", +") + QString::number(entries.size() - 3);
}

//! The field uid alone, or with ": " and the parts joined by " AND ".
QString summaryOf(const FieldValue& filter, const QStringList& parts)
{
    // A filter with no condition set still gets a summary, without a dangling colon.
    if (parts.isEmpty())
        return filter.fieldUid();
    return filter.fieldUid() + QStringLiteral(": ") + parts.join(QStringLiteral(" AND "));
}

QString quoted(const char* name, const QString& text)
{
    return QLatin1String(name) + QStringLiteral("(\"") + text + QStringLiteral("\")");
}

QString call(const char* name, const QString& inside)
{
    return QLatin1String(name) + QLatin1Char('(') + inside + QLatin1Char(')');
}

//! The names a uid list stands for in this filter's field: option labels, contact names
//! or member names.
QStringList namesOf(const SchemaField& field, const QStringList& uids, const CollectionEnvironment& environment)
{
    QStringList out;
    for (const QString& uid : uids) {
        // Each branch appends exactly one name, so the result has the length and order of `uids`.
        // A branch that skipped an unknown uid would break nameOf, which takes front() of a
        // one-entry list.
        switch (field.type()) {
        case FieldType::contact:
        case FieldType::multiContact: out << valuetexts::contactNameOrBlank(uid, environment); break;
        case FieldType::person:
        case FieldType::multiPerson: out << valuetexts::memberName(uid, environment); break;
        default: out << valuetexts::optionLabel(field, uid); break;
        }
    }
    return out;
}

QString nameOf(const SchemaField& field, const QString& uid, const CollectionEnvironment& environment)
{
    return namesOf(field, QStringList{uid}, environment).front();
}

//! "dd MMM yyyy"; on a date-time field a bound off 00:00:00 and 23:59:59 shows its time.
QString shownBound(const SchemaField& field, utils::Instant bound)
{
    // The locale is fixed, so month names stay English whatever the system language is. Being
    // static, it is built on the first call only.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime local = valueread::localTime(bound);
    const QTime t = local.time();
    // Milliseconds are not compared, so an end bound of 23:59:59.999 also counts as a day edge and
    // is shown without a time.
    const bool atDayEdge = (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
                           || (t.hour() == 23 && t.minute() == 59 && t.second() == 59);
    // The pointer cast gives null for a field that is not a date field, and the text then falls
    // back to the day alone.
    const auto* date = dynamic_cast<const DateSchemaField*>(&field);
    const bool withTime = date && date->dateType() == DateType::datetime && !atDayEdge;
    return english.toString(local, withTime ? QStringLiteral("dd MMM yyyy HH:mm") : QStringLiteral("dd MMM yyyy"));
}

// Gives the local day as yyyy-MM-dd and drops the time even on date-time fields, unlike
// shownBound.
QString dayOf(utils::Instant bound)
{
    return valueread::localTime(bound).date().toString(Qt::ISODate);
}

} // namespace

QString TextFieldFilter::display(const CollectionEnvironment&) const
{
    // The chip has room for one condition and `equals` wins; the summary below lists both when
    // both are set.
    if (filled(m_equals))
        return *m_equals;
    if (filled(m_contains))
        return *m_contains;
    return QString();
}

QString TextFieldFilter::summary(const CollectionEnvironment&) const
{
    QStringList parts;
    if (filled(m_equals))
        parts << quoted("equals", *m_equals);
    if (filled(m_contains))
        parts << quoted("contains", *m_contains);
    return summaryOf(*this, parts);
}

QString QuantityFieldFilter::display(const CollectionEnvironment&) const
{
    if (m_equals)
        return number(*m_equals);
    // Both bounds are tested before either one alone, so the two cases below mean that the other
    // bound is open. With min 1 and max 5 the chip reads "1.0 - 5.0"; with only min 3 it reads "≥
    // 3.0".
    if (m_min && m_max)
        return number(*m_min) + QStringLiteral(" - ") + number(*m_max);
    if (m_min)
        return QStringLiteral("\u2265 ") + number(*m_min);
    if (m_max)
        return QStringLiteral("\u2264 ") + number(*m_max);
    return QString();
}

QString QuantityFieldFilter::summary(const CollectionEnvironment& environment) const
{
    // Built from the chip text, so the same precedence holds: when `equals` is set, the bounds are
    // not mentioned.
    const QString shown = display(environment);
    return summaryOf(*this, shown.isEmpty() ? QStringList() : QStringList{shown});
}

QString BooleanFieldFilter::display(const CollectionEnvironment& environment) const
{
    if (!m_equals)
        return QString();
    // The chip goes through the environment's text lookup, while the summary uses the fixed words
    // "true" and "false" and needs no environment.
    const auto& text = environment.text;
    return *m_equals ? text(QStringLiteral("collections.filter_config.checked"))
                     : text(QStringLiteral("collections.filter_config.unchecked"));
}

QString BooleanFieldFilter::summary(const CollectionEnvironment&) const
{
    if (!m_equals)
        return summaryOf(*this, {});
    return summaryOf(*this, {*m_equals ? QStringLiteral("true") : QStringLiteral("false")});
}

QString OneOfFieldFilter::display(const CollectionEnvironment& environment) const
{
    // The chip prefers `equals`; the condition prefers `hasAny`.
    if (filled(m_equals))
        return nameOf(*field(), *m_equals, environment);
    if (filled(m_hasAny))
        return shownList(namesOf(*field(), *m_hasAny, environment));
    return QString();
}

QString OneOfFieldFilter::summary(const CollectionEnvironment& environment) const
{
    // A status gives one condition at most: `equals` comes bare, without the "equals(...)" wrapper
    // used for the other kinds, and hides `hasAny`. Uids a and b in `hasAny` give "any(a, b)"
    // after the field uid.
    if (field()->type() == FieldType::status) {
        // Status summaries name the stored uids, not the labels.
        if (m_equals)
            return summaryOf(*this, {*m_equals});
        if (filled(m_hasAny))
            return summaryOf(*this, {call("any", m_hasAny->join(kJoin))});
        return summaryOf(*this, {});
    }
    QStringList parts;
    if (filled(m_equals))
        parts << call("equals", nameOf(*field(), *m_equals, environment));
    // All names are listed here; the cut to three entries applies to the chip only.
    if (filled(m_hasAny))
        parts << call("any", namesOf(*field(), *m_hasAny, environment).join(kJoin));
    return summaryOf(*this, parts);
}

QString ManyOfFieldFilter::display(const CollectionEnvironment& environment) const
{
    // `hasAny` hides `hasAll` in the chip, whereas the summary joins the two with AND.
    if (filled(m_hasAny))
        return shownList(namesOf(*field(), *m_hasAny, environment));
    if (filled(m_hasAll))
        return shownList(namesOf(*field(), *m_hasAll, environment));
    return QString();
}

QString ManyOfFieldFilter::summary(const CollectionEnvironment& environment) const
{
    QStringList parts;
    if (filled(m_hasAny))
        parts << call("any", namesOf(*field(), *m_hasAny, environment).join(kJoin));
    if (filled(m_hasAll))
        parts << call("all", namesOf(*field(), *m_hasAll, environment).join(kJoin));
    return summaryOf(*this, parts);
}

QString DateFieldFilter::display(const CollectionEnvironment&) const
{
    // This comes before the range case, which would show the same day twice around a dash. A true
    // isSingleDay() must imply that m_start is set, as it is dereferenced without a further test.
    if (isSingleDay())
        return shownBound(*field(), *m_start);
    if (m_start && m_end)
        return shownBound(*field(), *m_start) + QStringLiteral(" - ") + shownBound(*field(), *m_end);
    if (m_start)
        return shownBound(*field(), *m_start);
    if (m_end)
        return shownBound(*field(), *m_end);
    return QString();
}

QString DateFieldFilter::summary(const CollectionEnvironment&) const
{
    // Bounds are given as days only, for example "2024-01-01 to 2024-01-31", so two date-time
    // filters that differ only in their times have the same summary.
    if (m_start && m_end)
        return summaryOf(*this, {dayOf(*m_start) + QStringLiteral(" to ") + dayOf(*m_end)});
    if (m_start)
        return summaryOf(*this, {QStringLiteral("from ") + dayOf(*m_start)});
    if (m_end)
        return summaryOf(*this, {QStringLiteral("until ") + dayOf(*m_end)});
    return summaryOf(*this, {});
}

QString LocationFieldFilter::display(const CollectionEnvironment&) const
{
    if (!m_address.isEmpty())
        return m_address;
    // Without an address the coordinates stand in: latitude 48.5 and longitude 9 give "48.5, 9.0".
    return number(m_lat) + kJoin + number(m_lng);
}

QString LocationFieldFilter::summary(const CollectionEnvironment&) const
{
    // The coordinates have no unset state, so this summary always has a part after the field uid.
    return summaryOf(*this, {number(m_lat) + kJoin + number(m_lng) + QStringLiteral(" - ") + m_address});
}

} // namespace pellum::collection
