#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace pellum::reference {

//! \brief A measurement unit of the reference catalogue: it belongs to one unit type and
//! carries its conversion factor to that type's base unit (data only: nothing here
//! computes with it).
struct Unit
{
    QString id;
    QString unitTypeKey;
    QString label;
    std::optional<QString> symbol;
    double conversion = 0;
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;

    //! A backend row: "id", "unit_type_key", "label" and "conversion" (any number) are
    //! required, "symbol" is text or null, "created_at" a required ISO 8601 text and
    //! "updated_at" one or null; times are held in local time. FormatError for a missing or
    //! mistyped required key.
    static Unit fromJson(const QJsonObject& json);

    //! All seven fields; a NaN conversion is never equal.
    bool operator==(const Unit& other) const;
    //! "Unit(id: m, label: Metre, symbol: m, unitTypeKey: length)".
    QString toString() const;
};

std::size_t qHash(const Unit& unit, std::size_t seed = 0) noexcept;

//! \brief A unit type of the reference catalogue: its key, label and base unit, and the
//! units the backend delivered with it (none when read from the local table).
struct UnitType
{
    QString key;
    QString label;
    QString baseUnitId;
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;
    std::vector<Unit> units;

    //! A backend row read like a unit's ("key", "label", "base_unit_id" required), with
    //! "units" a list of unit rows; absent or null gives no units.
    static UnitType fromJson(const QJsonObject& json);

    //! Key, label, base unit and both times; the units take no part.
    bool operator==(const UnitType& other) const;
    //! "UnitType(key: length, label: Length, baseUnitId: m)".
    QString toString() const;
};

std::size_t qHash(const UnitType& type, std::size_t seed = 0) noexcept;

} // namespace pellum::reference
