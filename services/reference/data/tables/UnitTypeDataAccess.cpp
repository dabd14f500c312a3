/*
 * Maps UnitType and Unit objects to the local tables "unit_types" and "units" and back. A unit
 * points to its type through "unit_type_key", and getByUnitTypeKey follows that link from the
 * type's side, since a type's own row brings no units along. In both classes the insert mapping
 * also serves updates, and it has to stay in step with the columns that the row mapping reads.
 */
#include "services/reference/data/tables/UnitTypeDataAccess.h"

#include "services/user/data/tables/OrganisationUserDataAccess.h"
#include "services/user/data/tables/RemoteFileColumn.h"
#include "services/user/models/RecordJson.h"

namespace pellum::reference {

using database::ChangeSet;
using database::Row;
namespace column = user::column;
namespace timecolumn = user::timecolumn;

// The key column here is "key", not "id" as for units; it has to name the same field that
// extractPrimaryKey returns.
UnitTypeDataAccess::UnitTypeDataAccess(database::ConnectionProvider connection)
    : TableDataAccess(std::move(connection), "unit_types", "key")
{
}

Future<std::optional<QDateTime>> UnitTypeDataAccess::lastUpdatedTimestamp()
{
    // Yields one row even for an empty table, then with two nulls, which newestOf has to turn into
    // no timestamp.
    Future<database::Rows> rows = selectNow({R"(SELECT max("created_at"), max("updated_at") FROM "unit_types")", {}});
    co_return user::newestOf(co_await rows);
}

UnitType UnitTypeDataAccess::domainFromDataClass(const Row& row, const AdditionalData&) const
{
    UnitType type;
    type.key = row.at("key").toQString();
    type.label = row.at("label").toQString();
    type.baseUnitId = row.at("base_unit_id").toQString();
    type.createdAt = timecolumn::fromSql(row.at("created_at").toInt());
    type.updatedAt = column::optionalTime(row.at("updated_at"));
    return type;
}

ChangeSet UnitTypeDataAccess::domainToInsertCompanion(const UnitType& type) const
{
    ChangeSet c;
    c.set("key", type.key);
    c.set("label", type.label);
    c.set("base_unit_id", type.baseUnitId);
    c.set("created_at", timecolumn::toSql(type.createdAt));
    c.set("updated_at", column::time(type.updatedAt));
    return c;
}

ChangeSet UnitTypeDataAccess::domainToUpdateCompanion(const UnitType& type) const
{
    return domainToInsertCompanion(type);
}

UnitDataAccess::UnitDataAccess(database::ConnectionProvider connection)
    : TableDataAccess(std::move(connection), "units", "id")
{
}

Future<std::vector<Unit>> UnitDataAccess::getByUnitTypeKey(QString key)
{
    Future<database::Rows> rows = selectNow({R"(SELECT * FROM "units" WHERE "unit_type_key" = ?)", {key}});
    // The rows stay in a local because the loop below refers to them by reference. A type without
    // units gives an empty vector.
    const database::Rows found = co_await rows;
    std::vector<Unit> units;
    units.reserve(found.size());
    for (const Row& row : found)
        units.push_back(domainFromDataClass(row, {}));
    co_return units;
}

Unit UnitDataAccess::domainFromDataClass(const Row& row, const AdditionalData&) const
{
    Unit unit;
    unit.id = row.at("id").toQString();
    unit.unitTypeKey = row.at("unit_type_key").toQString();
    unit.label = row.at("label").toQString();
    // The symbol is optional, unlike the label, so it goes through the optional helpers in both
    // directions.
    unit.symbol = column::optionalText(row.at("symbol"));
    unit.conversion = row.at("conversion").toReal();
    unit.createdAt = timecolumn::fromSql(row.at("created_at").toInt());
    unit.updatedAt = column::optionalTime(row.at("updated_at"));
    return unit;
}

ChangeSet UnitDataAccess::domainToInsertCompanion(const Unit& unit) const
{
    ChangeSet c;
    c.set("id", unit.id);
    c.set("unit_type_key", unit.unitTypeKey);
    c.set("label", unit.label);
    c.set("symbol", column::text(unit.symbol));
    c.set("conversion", unit.conversion);
    c.set("created_at", timecolumn::toSql(unit.createdAt));
    c.set("updated_at", column::time(unit.updatedAt));
    return c;
}

// Sends the full set of columns, so a unit whose symbol is absent still sets "symbol" instead of
// leaving that column out.
ChangeSet UnitDataAccess::domainToUpdateCompanion(const Unit& unit) const
{
    return domainToInsertCompanion(unit);
}

} // namespace pellum::reference
