/*
 * Turns conditions on record fields into parameterised SQL. Each filterExpression starts from
 * fieldCondition and narrows it with a test on the column that holds the field's value; searched
 * values travel as bound parameters, so placeholders and parameters must be added in the same
 * order. Date texts take a longer path: fromBounds parses and checks them before a filter exists.
 * sameData and dataHash compare what a filter was given, not the SQL it yields, so two filters
 * that select the same records can still be unequal.
 */
#include "services/collection/models/FieldFilter.h"

#include "core/errors/Errors.h"
#include "services/collection/models/field_value/FieldValueRead_p.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/database/Value.h"

#include <QtCore/QDateTime>
#include <QtCore/QHashFunctions>
#include <QtCore/QRegularExpression>

#include <nlohmann/json.hpp>

#include <cmath>
#include <numbers>

namespace pellum::collection {

namespace {

using database::Value;

std::size_t hashTexts(const std::optional<QStringList>& list)
{
    // An absent list gets a fixed hash. It may collide with that of a real list, which is harmless
    // since sameData decides equality.
    return list ? ::qHash(*list) : 1;
}

std::size_t hashNumber(const std::optional<double>& n)
{
    return n ? ::qHash(*n) : 1;
}

//! Numbers compare by value, so a NaN never equals.
bool sameNumber(const std::optional<double>& a, const std::optional<double>& b)
{
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

// Builds one test per uid, so the list must not be empty: callers check this first, as "()" is not
// valid SQL.
SqlCondition joined(const QStringList& uids, const char* glue)
{
    SqlCondition out;
    for (const QString& uid : uids) {
        const SqlCondition part = listHolds(uid);
        // The glue goes only between parts: for two uids and "OR" the result is "(A OR B)", with A
        // and B the texts from listHolds.
        out.sql += out.sql.empty() ? part.sql : std::string(" ") + glue + " " + part.sql;
        out.params.insert(out.params.end(), part.params.begin(), part.params.end());
    }
    // The brackets keep an OR group whole when it is added to other conditions, since AND binds
    // tighter than OR in SQL.
    out.sql = "(" + out.sql + ")";
    return out;
}

//! A bound in the form of the `date` and record time columns.
Value column(utils::Instant t)
{
    return Value(valueread::instantToColumn(t));
}

utils::Instant fromLocal(const QDateTime& local)
{
    return valueread::instantOf(local);
}

QDateTime toLocal(utils::Instant t)
{
    return valueread::localTime(t);
}

//! One bound of the model's text, in local time.
utils::Instant parseBound(const QString& raw, bool isEnd, DateType dateType)
{
    QString text = raw.trimmed();
    // Only the first "T" is replaced, so "2024-03-05T14:30" is parsed as "2024-03-05 14:30".
    const qsizetype t = text.indexOf(QLatin1Char('T'));
    if (t >= 0)
        text[t] = QLatin1Char(' ');
    auto parse = [&](const QString& format) { return QDateTime::fromString(text, format); };
    static const QRegularExpression dayOnly(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    QDateTime parsed;
    if (dateType == DateType::date) {
        // A date field takes a day and nothing more; a text with a time fails here. isEnd plays no
        // part, so an end bound is midnight of its day, the same instant as a start bound on that
        // day.
        parsed = parse(QStringLiteral("yyyy-MM-dd"));
    } else if (dayOnly.match(text).hasMatch()) {
        parsed = parse(QStringLiteral("yyyy-MM-dd"));
        // The wall-clock end of the day, not midnight plus 24 hours: days with a summer
        // time switch are 23 or 25 hours long.
        if (parsed.isValid() && isEnd)
            parsed = QDateTime(parsed.date(), QTime(23, 59, 59, 999));
    } else {
        // A time that is given is used as it stands, for an end bound too: "2024-03-05 14:30" ends
        // at 14:30:00.000, not at the end of that minute. A day without zero padding, such as
        // "2024-3-5", also lands here and fails both formats.
        parsed = parse(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!parsed.isValid())
            parsed = parse(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    // Impossible days such as 2024-02-30 end here as well; the message quotes the text as it was
    // received, before trimming.
    if (!parsed.isValid())
        throw FormatError("Invalid date format: " + raw.toStdString());
    return fromLocal(parsed);
}

} // namespace

FieldValue::Common filterCommon(const SchemaFieldPtr& field, std::optional<QString> entity)
{
    // An entity that is given is used even when empty; only an absent one gets the "filter_" form.
    return FieldValue::fresh(field, entity ? std::move(*entity) : QStringLiteral("filter_") + field->uid());
}

QString escapeLike(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // The backslash must be escaped along with the wildcards, or one in the text would be
        // taken as the start of an escape. For example, 50%_a becomes 50\%\_a. The result is only
        // right in a LIKE that names the backslash in its ESCAPE clause.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

Json FieldFilter::toRemoteJson(const CollectionEnvironment&) const
{
    throw StateError("Filter only");
}

void FieldFilter::writeColumns(database::ChangeSet&, const CollectionEnvironment&) const
{
    throw StateError("Filter only");
}

std::shared_ptr<FieldValue> FieldFilter::withCommon(Common) const
{
    // A filter therefore cannot be copied with other common members; build a new one instead.
    throw StateError("Filter only");
}

TextFieldFilter::TextFieldFilter(Common common, std::optional<QString> equals, std::optional<QString> contains)
    : FieldFilter(std::move(common)), m_equals(std::move(equals)), m_contains(std::move(contains))
{
}

SqlCondition TextFieldFilter::filterExpression() const
{
    // At most one text test is added: when contains is set, equals is ignored.
    SqlCondition condition = fieldCondition();
    if (m_contains) {
        // Folded on both sides with the connection's Unicode case folding; the searched
        // text's own wildcards are escaped, so they match only themselves.
        const QString pattern = QLatin1Char('%') + escapeLike(m_contains->toCaseFolded()) + QLatin1Char('%');
        // Searching for "50% Off" binds %50\% off%, which finds "Now 50% OFF". An empty text binds
        // %%, which matches any stored text but not NULL.
        return condition.andAlso(SqlCondition("pellum_casefold(string) LIKE ? ESCAPE '\\'", {Value(pattern)}));
    }
    if (m_equals)
        return condition.andAlso(SqlCondition("string = ?", {Value(*m_equals)}));
    return condition;
}

bool TextFieldFilter::sameData(const FieldValue& other) const
{
    // The cast is unchecked, so other must already be known to have this type; the same holds for
    // the other sameData methods here.
    const auto& o = static_cast<const TextFieldFilter&>(other);
    return m_equals == o.m_equals && m_contains == o.m_contains;
}

std::size_t TextFieldFilter::dataHash() const
{
    // The has_value flags go into the hash so that an absent text and an empty one, which sameData
    // tells apart, normally hash differently.
    return qHashMulti(0, m_equals.value_or(QString()), m_equals.has_value(), m_contains.value_or(QString()),
                      m_contains.has_value());
}

QuantityFieldFilter::QuantityFieldFilter(Common common, std::optional<double> equals, std::optional<double> min,
                                         std::optional<double> max)
    : FieldFilter(std::move(common)), m_equals(equals), m_min(min), m_max(max)
{
}

SqlCondition QuantityFieldFilter::filterExpression() const
{
    SqlCondition condition = fieldCondition();
    // An exact value overrides the range: equals 5 with min 10 searches for 5 alone.
    if (m_equals)
        return condition.andAlso(SqlCondition("number = ?", {Value(*m_equals)}));
    // BETWEEN includes both ends and does not swap them, so a min above max matches nothing.
    if (m_min && m_max)
        return condition.andAlso(SqlCondition("number BETWEEN ? AND ?", {Value(*m_min), Value(*m_max)}));
    if (m_min)
        return condition.andAlso(SqlCondition("number >= ?", {Value(*m_min)}));
    if (m_max)
        return condition.andAlso(SqlCondition("number <= ?", {Value(*m_max)}));
    return condition;
}

bool QuantityFieldFilter::sameData(const FieldValue& other) const
{
    // Number and price filters share this comparison, which does not look at which of the two
    // kinds it was given.
    const auto& o = static_cast<const QuantityFieldFilter&>(other);
    return sameNumber(m_equals, o.m_equals) && sameNumber(m_min, o.m_min) && sameNumber(m_max, o.m_max);
}

std::size_t QuantityFieldFilter::dataHash() const
{
    return qHashMulti(0, hashNumber(m_equals), hashNumber(m_min), hashNumber(m_max));
}

NumberFieldFilter::NumberFieldFilter(Common common, std::optional<double> equals, std::optional<double> min,
                                     std::optional<double> max)
    : QuantityFieldFilter(std::move(common), equals, min, max)
{
}

PriceFieldFilter::PriceFieldFilter(Common common, std::optional<double> equals, std::optional<double> min,
                                   std::optional<double> max)
    : QuantityFieldFilter(std::move(common), equals, min, max)
{
}

BooleanFieldFilter::BooleanFieldFilter(Common common, std::optional<bool> equals)
    : FieldFilter(std::move(common)), m_equals(equals)
{
}

SqlCondition BooleanFieldFilter::filterExpression() const
{
    SqlCondition condition = fieldCondition();
    // The test is on whether a value was set, not on the value: false asks for bool_value = 0,
    // while unset adds no test of the value.
    if (m_equals)
        condition.andAlso(SqlCondition("bool_value = ?", {Value(*m_equals ? 1 : 0)}));
    return condition;
}

bool BooleanFieldFilter::sameData(const FieldValue& other) const
{
    return static_cast<const BooleanFieldFilter&>(other).m_equals == m_equals;
}

std::size_t BooleanFieldFilter::dataHash() const
{
    return m_equals ? ::qHash(*m_equals) : 7;
}

OneOfFieldFilter::OneOfFieldFilter(Common common, std::optional<QString> equals, std::optional<QStringList> hasAny)
    : FieldFilter(std::move(common)), m_equals(std::move(equals)), m_hasAny(std::move(hasAny))
{
}

SqlCondition OneOfFieldFilter::filterExpression() const
{
    SqlCondition condition = fieldCondition();
    // An empty list counts as no list, so equals can still decide; a list with entries makes
    // equals ignored.
    if (m_hasAny && !m_hasAny->isEmpty()) {
        std::string marks;
        std::vector<Value> params;
        for (const QString& uid : *m_hasAny) {
            // One placeholder is written for each uid, in step with params: three uids give
            // "string IN (?, ?, ?)".
            marks += marks.empty() ? "?" : ", ?";
            params.emplace_back(uid);
        }
        return condition.andAlso(SqlCondition("string IN (" + marks + ")", std::move(params)));
    }
    if (m_equals)
        return condition.andAlso(SqlCondition("string = ?", {Value(*m_equals)}));
    return condition;
}

bool OneOfFieldFilter::sameData(const FieldValue& other) const
{
    // Lists compare in order, and an empty list differs from an absent one, even though neither
    // difference changes which records match.
    const auto& o = static_cast<const OneOfFieldFilter&>(other);
    return m_equals == o.m_equals && m_hasAny == o.m_hasAny;
}

std::size_t OneOfFieldFilter::dataHash() const
{
    return qHashMulti(0, m_equals.value_or(QString()), m_equals.has_value(), hashTexts(m_hasAny));
}

SelectFieldFilter::SelectFieldFilter(Common common, std::optional<QString> equals, std::optional<QStringList> hasAny)
    : OneOfFieldFilter(std::move(common), std::move(equals), std::move(hasAny))
{
}

// The plain list becomes a set optional, so hasAny is present even when empty; filterExpression
// then falls through to equals.
StatusFieldFilter::StatusFieldFilter(Common common, std::optional<QString> equals, QStringList hasAny)
    : OneOfFieldFilter(std::move(common), std::move(equals), std::move(hasAny))
{
}

ContactFieldFilter::ContactFieldFilter(Common common, std::optional<QString> equals, std::optional<QStringList> hasAny)
    : OneOfFieldFilter(std::move(common), std::move(equals), std::move(hasAny))
{
}

PersonFieldFilter::PersonFieldFilter(Common common, std::optional<QString> equals, std::optional<QStringList> hasAny)
    : OneOfFieldFilter(std::move(common), std::move(equals), std::move(hasAny))
{
}

ManyOfFieldFilter::ManyOfFieldFilter(Common common, std::optional<QStringList> hasAny, std::optional<QStringList> hasAll)
    : FieldFilter(std::move(common)), m_hasAny(std::move(hasAny)), m_hasAll(std::move(hasAll))
{
}

SqlCondition ManyOfFieldFilter::filterExpression() const
{
    SqlCondition condition = fieldCondition();
    // Both lists can apply at once. With hasAll a, b and hasAny c, d, a record must hold a and b,
    // and also c or d. Empty lists are skipped because joined needs at least one uid.
    if (m_hasAll && !m_hasAll->isEmpty())
        condition.andAlso(joined(*m_hasAll, "AND"));
    if (m_hasAny && !m_hasAny->isEmpty())
        condition.andAlso(joined(*m_hasAny, "OR"));
    return condition;
}

bool ManyOfFieldFilter::sameData(const FieldValue& other) const
{
    const auto& o = static_cast<const ManyOfFieldFilter&>(other);
    return m_hasAny == o.m_hasAny && m_hasAll == o.m_hasAll;
}

std::size_t ManyOfFieldFilter::dataHash() const
{
    return qHashMulti(0, hashTexts(m_hasAny), hashTexts(m_hasAll));
}

MultiSelectFieldFilter::MultiSelectFieldFilter(Common common, std::optional<QStringList> hasAny,
                                               std::optional<QStringList> hasAll)
    : ManyOfFieldFilter(std::move(common), std::move(hasAny), std::move(hasAll))
{
}

MultiContactFieldFilter::MultiContactFieldFilter(Common common, std::optional<QStringList> hasAny,
                                                 std::optional<QStringList> hasAll)
    : ManyOfFieldFilter(std::move(common), std::move(hasAny), std::move(hasAll))
{
}

MultiPersonFieldFilter::MultiPersonFieldFilter(Common common, std::optional<QStringList> hasAny,
                                               std::optional<QStringList> hasAll)
    : ManyOfFieldFilter(std::move(common), std::move(hasAny), std::move(hasAll))
{
}

DateFieldFilter::DateFieldFilter(Common common, std::optional<utils::Instant> start, std::optional<utils::Instant> end)
    : FieldFilter(std::move(common)), m_start(start), m_end(end)
{
}

std::shared_ptr<const DateFieldFilter> DateFieldFilter::fromBounds(const SchemaFieldPtr& field, const QString& entity,
                                                                   const std::optional<QString>& start,
                                                                   const std::optional<QString>& end)
{
    const auto* date = dynamic_cast<const DateSchemaField*>(field.get());
    // A field that is not a DateSchemaField is treated as day-only, so its bounds may not carry a
    // time.
    const DateType dateType = date ? date->dateType() : DateType::date;
    // A text that is present but blank is parsed and fails with FormatError; only an absent one
    // leaves the side open.
    std::optional<utils::Instant> from = start ? std::optional(parseBound(*start, false, dateType)) : std::nullopt;
    std::optional<utils::Instant> to = end ? std::optional(parseBound(*end, true, dateType)) : std::nullopt;
    if (!from && !to)
        throw ArgumentError("Give a start, an end, or both.");
    // Equal bounds pass, which a single day on a date field relies on. Both texts are sure to be
    // set here, as each instant was parsed from its own text.
    if (from && to && *from > *to)
        throw ArgumentError("start " + start->toStdString() + " is after end " + end->toStdString() + ".");
    return std::make_shared<DateFieldFilter>(filterCommon(field, entity), from, to);
}

bool DateFieldFilter::isWholeDay(utils::Instant start, utils::Instant end)
{
    const QDateTime local = toLocal(start);
    // The first moment of the day is asked for and not assumed to be 00:00, since a summer time
    // switch can skip midnight in some time zones.
    const QDateTime midnight = local.date().startOfDay();
    if (local != midnight)
        return false;
    // The two accepted ends match what parseBound produces: the start itself on a date field, and
    // 23:59:59.999 on a datetime field. Change both places together, or whole days will no longer
    // be recognised. An end of 23:59:59.000 is not a whole day.
    return end == start || end == fromLocal(QDateTime(local.date(), QTime(23, 59, 59, 999)));
}

bool DateFieldFilter::isSingleDay() const
{
    return m_start && m_end && isWholeDay(*m_start, *m_end);
}

SqlCondition DateFieldFilter::filterExpression() const
{
    SqlCondition condition = fieldCondition();
    // Both ends are included, so a datetime end of 23:59:59.999 still takes in records from the
    // last millisecond of the day.
    if (m_start && m_end)
        return condition.andAlso(SqlCondition("date BETWEEN ? AND ?", {column(*m_start), column(*m_end)}));
    if (m_start)
        return condition.andAlso(SqlCondition("date >= ?", {column(*m_start)}));
    if (m_end)
        return condition.andAlso(SqlCondition("date <= ?", {column(*m_end)}));
    return condition;
}

SqlCondition DateFieldFilter::recordTimeCondition() const
{
    // The later time wins: created at 100 and updated at 90 tests 100. A NULL updated_at makes the
    // comparison fail, so created_at is used. Any uid other than the updated time's tests
    // created_at.
    const std::string tested = fieldUid() == QLatin1String(DateSchemaField::kUpdatedTimeUid)
                                   ? "(CASE WHEN updated_at > created_at THEN updated_at ELSE created_at END)"
                                   : "created_at";
    // This starts empty, not from fieldCondition, because the times are columns of the record row
    // and not stored field values. Without bounds it stays empty.
    SqlCondition condition;
    if (m_start)
        condition.andAlso(SqlCondition(tested + " >= ?", {column(*m_start)}));
    if (m_end)
        condition.andAlso(SqlCondition(tested + " <= ?", {column(*m_end)}));
    return condition;
}

bool DateFieldFilter::sameData(const FieldValue& other) const
{
    const auto& o = static_cast<const DateFieldFilter&>(other);
    return m_start == o.m_start && m_end == o.m_end;
}

std::size_t DateFieldFilter::dataHash() const
{
    // The -1 stands for an open side; an instant with that same count would merely share the hash,
    // as sameData compares the optionals themselves.
    return qHashMulti(0, m_start ? m_start->time_since_epoch().count() : -1, m_end ? m_end->time_since_epoch().count() : -1);
}

LocationFieldFilter::LocationFieldFilter(Common common, double lat, double lng, QString address)
    : FieldFilter(std::move(common)), m_lat(lat), m_lng(lng), m_address(std::move(address))
{
}

SqlCondition LocationFieldFilter::filterExpression() const
{
    const double dLat = 10.0 / 111.0;
    // A degree of longitude shrinks with the cosine of the latitude, so the box needs more degrees
    // away from the equator; std::cos takes radians, hence the pi / 180. At latitude 60 the cosine
    // is 0.5: dLat is about 0.09 and dLng about 0.18, so longitude 25 gives roughly 24.82 to
    // 25.18. Being a box and not a circle, it also takes in corners about 14 km away.
    const double dLng = 10.0 / (111.0 * std::cos(m_lat * std::numbers::pi / 180.0));
    return fieldCondition().andAlso(
        SqlCondition("latitude >= ? AND latitude <= ? AND longitude >= ? AND longitude <= ?",
                     {Value(m_lat - dLat), Value(m_lat + dLat), Value(m_lng - dLng), Value(m_lng + dLng)}));
}

bool LocationFieldFilter::sameData(const FieldValue& other) const
{
    const auto& o = static_cast<const LocationFieldFilter&>(other);
    // The address counts for equality although the SQL ignores it, so the same point under two
    // addresses makes two different filters.
    return m_lat == o.m_lat && m_lng == o.m_lng && m_address == o.m_address;
}

std::size_t LocationFieldFilter::dataHash() const
{
    return qHashMulti(0, m_lat, m_lng, m_address);
}

} // namespace pellum::collection
