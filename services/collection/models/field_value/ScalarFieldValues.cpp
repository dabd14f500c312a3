/*
 * Holds single values (number, price, flag, instant and place) and turns each into remote JSON, an
 * SQL condition and row columns. withCommon copies the data into a new value of the same kind. A
 * filter looks at less than equality does: unit, currency and address are left out of the
 * conditions but count in sameData. dataHash reads the same members as sameData, and the two must
 * change together, since equal values must hash alike.
 */
#include "services/collection/models/field_value/ScalarFieldValues.h"

#include "core/errors/Errors.h"
#include "services/collection/models/JsonRead_p.h"
#include "services/collection/models/field_value/FieldValueRead_p.h"
#include "services/database/Value.h"
#include "services/database/data/ChangeSet.h"

#include <QtCore/QDateTime>
#include <QtCore/QHashFunctions>

#include <nlohmann/json.hpp>

namespace pellum::collection {

namespace {

//! A NaN never equals, not even itself.
bool sameNumber(double a, double b)
{
    // There is no tolerance: 0.1 + 0.2 and 0.3 count as different, while 0.0 and -0.0 count as the
    // same.
    return a == b;
}

} // namespace

NumberFieldValue::NumberFieldValue(Common common, double number, std::optional<QString> unitId)
    : FieldValue(std::move(common)), m_number(number), m_unitId(std::move(unitId))
{
}

std::optional<Unit> NumberFieldValue::unit(const CollectionEnvironment& environment) const
{
    // Without a unit id the reference data is not asked, so environment.units is needed only when
    // an id is set.
    if (!m_unitId)
        return std::nullopt;
    return environment.units->getUnit(*m_unitId);
}

Json NumberFieldValue::toRemoteJson(const CollectionEnvironment& environment) const
{
    Json out = remoteHead();
    out["number"] = m_number;
    // Looked up once, so that "unit" and the symbol in "value" come from the same entry; an id the
    // environment does not know leaves both out.
    const auto known = unit(environment);
    if (known)
        out["unit"] = known->id.toStdString();
    std::string shown = generalNumberText(m_number);
    if (known)
        shown += " " + known->symbol.value_or(QString()).toStdString();
    out["value"] = shown;
    return out;
}

SqlCondition NumberFieldValue::filterExpression() const
{
    return fieldCondition().andAlso(SqlCondition("number = ?", {database::Value(m_number)}));
}

void NumberFieldValue::writeColumns(database::ChangeSet& row, const CollectionEnvironment& environment) const
{
    row.set("number", m_number);
    // The column is set in both cases, with an empty value when the unit is missing or unknown;
    // the raw id is not written then.
    const auto known = unit(environment);
    row.set("unit", known ? database::Value(known->id) : database::Value());
}

bool NumberFieldValue::sameData(const FieldValue& other) const
{
    const auto& o = static_cast<const NumberFieldValue&>(other);
    // The raw ids are compared, not the units they resolve to, so the result does not depend on an
    // environment.
    return sameNumber(m_number, o.m_number) && m_unitId == o.m_unitId;
}

std::size_t NumberFieldValue::dataHash() const
{
    // A missing unit is hashed as an empty text; the has_value flag keeps it apart from an id that
    // is itself empty, which sameData also tells apart.
    return qHashMulti(0, m_number, m_unitId.value_or(QString()), m_unitId.has_value());
}

std::shared_ptr<FieldValue> NumberFieldValue::withCommon(Common common) const
{
    return std::make_shared<NumberFieldValue>(std::move(common), m_number, m_unitId);
}

PriceValue::PriceValue(Common common, double amount, QString currency)
    : FieldValue(std::move(common)), m_amount(amount), m_currency(std::move(currency))
{
}

Json PriceValue::toRemoteJson(const CollectionEnvironment&) const
{
    Json out = remoteHead();
    out["number"] = m_amount;
    out["currency"] = m_currency.toStdString();
    // Two decimals and a point, whatever the system locale: 1234.567 in USD becomes "USD 1234.57",
    // while "number" keeps the full amount.
    out["value"] = (m_currency + QLatin1Char(' ') + QString::number(m_amount, 'f', 2)).toStdString();
    return out;
}

SqlCondition PriceValue::filterExpression() const
{
    return fieldCondition().andAlso(SqlCondition("number = ?", {database::Value(m_amount)}));
}

void PriceValue::writeColumns(database::ChangeSet& row, const CollectionEnvironment&) const
{
    row.set("number", m_amount);
    row.set("currency", m_currency);
}

bool PriceValue::sameData(const FieldValue& other) const
{
    const auto& o = static_cast<const PriceValue&>(other);
    // 10 EUR and 10 USD differ here, although the filter of one also finds the other.
    return sameNumber(m_amount, o.m_amount) && m_currency == o.m_currency;
}

std::size_t PriceValue::dataHash() const
{
    return qHashMulti(0, m_amount, m_currency);
}

std::shared_ptr<FieldValue> PriceValue::withCommon(Common common) const
{
    return std::make_shared<PriceValue>(std::move(common), m_amount, m_currency);
}

BooleanValue::BooleanValue(Common common, bool flag) : FieldValue(std::move(common)), m_flag(flag) {}

Json BooleanValue::toRemoteJson(const CollectionEnvironment&) const
{
    // A flag is sent without a "value" text, unlike the other kinds here.
    Json out = remoteHead();
    out["bool_value"] = m_flag;
    return out;
}

SqlCondition BooleanValue::filterExpression() const
{
    // Bound as 1 or 0, the form writeColumns stores; the two must stay alike for a row to match.
    return fieldCondition().andAlso(SqlCondition("bool_value = ?", {database::Value(m_flag ? 1 : 0)}));
}

void BooleanValue::writeColumns(database::ChangeSet& row, const CollectionEnvironment&) const
{
    row.set("bool_value", m_flag ? 1 : 0);
}

bool BooleanValue::sameData(const FieldValue& other) const
{
    return static_cast<const BooleanValue&>(other).m_flag == m_flag;
}

std::size_t BooleanValue::dataHash() const
{
    return qHash(m_flag);
}

std::shared_ptr<FieldValue> BooleanValue::withCommon(Common common) const
{
    return std::make_shared<BooleanValue>(std::move(common), m_flag);
}

DateFieldValue::DateFieldValue(Common common, utils::Instant date) : FieldValue(std::move(common)), m_date(date) {}

Json DateFieldValue::toRemoteJson(const CollectionEnvironment&) const
{
    Json out = remoteHead();
    out["date"] = utils::isoTimeText(m_date);
    // The shown day can differ from the one in "date": 23:30 UTC on 31 March, in a zone two hours
    // ahead, is shown as 1 April.
    const QDateTime local = valueread::localTime(m_date);
    out["value"] = local.toString(QStringLiteral("dd/MM/yyyy")).toStdString();
    return out;
}

SqlCondition DateFieldValue::filterExpression() const
{
    return fieldCondition().andAlso(SqlCondition("date = ?", {database::Value(valueread::instantToColumn(m_date))}));
}

void DateFieldValue::writeColumns(database::ChangeSet& row, const CollectionEnvironment&) const
{
    row.set("date", valueread::instantToColumn(m_date));
}

bool DateFieldValue::sameData(const FieldValue& other) const
{
    // The whole instant is compared, so two times on one day are different data whatever the
    // field's date type.
    return static_cast<const DateFieldValue&>(other).m_date == m_date;
}

std::size_t DateFieldValue::dataHash() const
{
    return qHash(static_cast<qint64>(m_date.time_since_epoch().count()));
}

std::shared_ptr<FieldValue> DateFieldValue::withCommon(Common common) const
{
    return std::make_shared<DateFieldValue>(std::move(common), m_date);
}

// An unset viewport is a JSON null inside the shared pointer, not a null pointer; the methods
// below can therefore dereference it first and then ask is_null().
LocationValue::LocationValue(Common common, double latitude, double longitude, QString address, Json viewport)
    : FieldValue(std::move(common)), m_latitude(latitude), m_longitude(longitude), m_address(std::move(address)),
      m_viewport(std::make_shared<const Json>(std::move(viewport)))
{
}

Json LocationValue::readViewport(const Json* json)
{
    // No JSON gives a JSON null, which the writers leave out; JSON with neither corner gives an
    // empty object.
    if (!json)
        return nullptr;
    // Tries the first name, then the other, and writes fixed keys: {"high": {"latitude": 51.5,
    // "longitude": 4.25}} comes out as {"northeast": {"lat": 51.5, "lng": 4.25}}.
    auto corner = [&](const char* name, const char* fallback) -> Json {
        const Json* c = jsonread::optionalObject(*json, name);
        if (!c)
            c = jsonread::optionalObject(*json, fallback);
        if (!c)
            return nullptr;
        auto number = [&](const char* key, const char* other) {
            auto n = jsonread::optionalNumber(*c, key);
            if (!n)
                n = jsonread::optionalNumber(*c, other);
            // A corner that is there must have both numbers, or the whole read fails; a corner
            // missing under both names is accepted and left out.
            if (!n)
                throw FormatError(std::string("a viewport corner needs \"") + key + "\"");
            return *n;
        };
        Json out = Json::object();
        out["lat"] = number("lat", "latitude");
        out["lng"] = number("lng", "longitude");
        return out;
    };
    Json out = Json::object();
    if (Json ne = corner("northeast", "high"); !ne.is_null())
        out["northeast"] = std::move(ne);
    if (Json sw = corner("southwest", "low"); !sw.is_null())
        out["southwest"] = std::move(sw);
    return out;
}

Json LocationValue::toRemoteJson(const CollectionEnvironment&) const
{
    Json out = remoteHead();
    out["latitude"] = m_latitude;
    out["longitude"] = m_longitude;
    out["address"] = m_address.toStdString();
    if (!m_viewport->is_null())
        out["viewport"] = *m_viewport;
    out["value"] = m_address.toStdString();
    return out;
}

Json LocationValue::storedJson() const
{
    Json out = Json::object();
    out["latitude"] = m_latitude;
    out["longitude"] = m_longitude;
    out["address"] = m_address.toStdString();
    if (!m_viewport->is_null())
        out["viewport"] = *m_viewport;
    return out;
}

SqlCondition LocationValue::filterExpression() const
{
    // Both coordinates must match exactly. Their columns are generated from the JSON that
    // writeColumns sets, so its key names in storedJson matter to this condition.
    return fieldCondition().andAlso(
        SqlCondition("latitude = ? AND longitude = ?", {database::Value(m_latitude), database::Value(m_longitude)}));
}

void LocationValue::writeColumns(database::ChangeSet& row, const CollectionEnvironment&) const
{
    // The generated latitude and longitude columns read this; `location` is not written.
    row.set("json", storedJson().dump());
}

bool LocationValue::sameData(const FieldValue& other) const
{
    const auto& o = static_cast<const LocationValue&>(other);
    // The viewport is left out here and in dataHash, so two values that differ only in it count as
    // the same data.
    return sameNumber(m_latitude, o.m_latitude) && sameNumber(m_longitude, o.m_longitude) && m_address == o.m_address;
}

std::size_t LocationValue::dataHash() const
{
    return qHashMulti(0, m_latitude, m_longitude, m_address);
}

std::shared_ptr<FieldValue> LocationValue::withCommon(Common common) const
{
    return std::make_shared<LocationValue>(std::move(common), m_latitude, m_longitude, m_address, *m_viewport);
}

} // namespace pellum::collection
