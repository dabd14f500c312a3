/*
 * Builds units and unit types from backend JSON rows and gives them equality, hashing and a
 * readable text. A type's row may carry its units, so UnitType::fromJson calls Unit::fromJson for
 * each; the first bad field throws and no partly read value comes back. A qHash here must not
 * cover a field that its operator== leaves out, or equal values could hash apart.
 */
#include "services/reference/models/Unit.h"

#include "services/reference/models/RowReading.h"

#include "core/errors/Errors.h"
#include "services/user/models/RecordJson.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QJsonArray>

namespace pellum::reference {

namespace recordjson = user::recordjson;

namespace {

QString optionalText(const std::optional<QString>& text)
{
    return text ? *text : QStringLiteral("null");
}

} // namespace

Unit Unit::fromJson(const QJsonObject& json)
{
    Unit unit;
    unit.id = recordjson::text(json, "id");
    unit.unitTypeKey = recordjson::text(json, "unit_type_key");
    unit.label = recordjson::text(json, "label");
    unit.symbol = recordjson::optionalText(json, "symbol");
    unit.conversion = rowreading::number(json, "conversion");
    unit.createdAt = recordjson::time(json, "created_at");
    unit.updatedAt = recordjson::optionalTime(json, "updated_at");
    return unit;
}

bool Unit::operator==(const Unit& other) const
{
    return id == other.id && unitTypeKey == other.unitTypeKey && label == other.label && symbol == other.symbol
        && conversion == other.conversion && createdAt == other.createdAt && updatedAt == other.updatedAt;
}

QString Unit::toString() const
{
    // The arg overload with several texts fills all places in one pass, so a label that itself
    // holds "%4" is printed as it is; chained arg calls would replace it.
    return QStringLiteral("Unit(id: %1, label: %2, symbol: %3, unitTypeKey: %4)")
        .arg(id, label, optionalText(symbol), unitTypeKey);
}

std::size_t qHash(const Unit& unit, std::size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, unit.id);
    seed = combine(seed, unit.unitTypeKey);
    seed = combine(seed, unit.label);
    // A missing symbol and an empty one share a hash though they compare unequal; such a collision
    // costs time, not correctness.
    seed = combine(seed, unit.symbol.value_or(QString()));
    seed = combine(seed, unit.conversion);
    seed = combine(seed, unit.createdAt.toMSecsSinceEpoch());
    return rowreading::hashTime(seed, unit.updatedAt);
}

UnitType UnitType::fromJson(const QJsonObject& json)
{
    UnitType type;
    type.key = recordjson::text(json, "key");
    type.label = recordjson::text(json, "label");
    type.baseUnitId = recordjson::text(json, "base_unit_id");
    type.createdAt = recordjson::time(json, "created_at");
    type.updatedAt = recordjson::optionalTime(json, "updated_at");
    const QJsonValue units = json.value(QLatin1String("units"));
    // The type's own fields are already read here, so a row without a unit list still gives a full
    // type.
    if (units.isUndefined() || units.isNull())
        return type;
    if (!units.isArray())
        throw FormatError("\"units\" must be a list");
    // One element that is not an object, or one unit with a bad field, fails the whole type.
    for (const QJsonValue& unit : units.toArray()) {
        if (!unit.isObject())
            throw FormatError("\"units\" must hold unit objects");
        type.units.push_back(Unit::fromJson(unit.toObject()));
    }
    return type;
}

bool UnitType::operator==(const UnitType& other) const
{
    return key == other.key && label == other.label && baseUnitId == other.baseUnitId && createdAt == other.createdAt
        && updatedAt == other.updatedAt;
}

QString UnitType::toString() const
{
    return QStringLiteral("UnitType(key: %1, label: %2, baseUnitId: %3)").arg(key, label, baseUnitId);
}

// The units stay out of the hash because equality ignores them: the same type with and without its
// units must hash alike.
std::size_t qHash(const UnitType& type, std::size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, type.key);
    seed = combine(seed, type.label);
    seed = combine(seed, type.baseUnitId);
    seed = combine(seed, type.createdAt.toMSecsSinceEpoch());
    return rowreading::hashTime(seed, type.updatedAt);
}

} // namespace pellum::reference
