/*
 * Collects the column values for one insert or update, with the columns and their rules taken from
 * the app schema. A column is in one of three states: absent, set to NULL, or set to a value.
 * Callers set or clear columns, call validate for the kind of write, and then take the change set;
 * toChangeSet does not validate by itself.
 */
#include "services/extraction/data/tables/TableCompanion.h"

#include "core/errors/Errors.h"
#include "services/database/schema/AppSchema.h"

namespace pellum::extraction {

TableCompanion::TableCompanion(std::string name, const std::string& table) : m_name(std::move(name))
{
    const database::SchemaEntity* entity = database::AppSchema::current().find(table);
    if (!entity)
        throw ArgumentError("No table " + table + " in app.sqlite");
    for (const database::ColumnDef& def : entity->columns) {
        Column column;
        column.name = def.name;
        column.integer = def.type == "INTEGER";
        // The constraint text counts as NOT NULL only when it begins with these words. "NOT NULL
        // DEFAULT 0" gives a column that is neither nullable nor required, as the database can
        // fill it in; plain "NOT NULL" gives a required one.
        column.nullable = def.constraints.rfind("NOT NULL", 0) != 0;
        column.required = !column.nullable && def.constraints.find("DEFAULT") == std::string::npos;
        m_columns.push_back(std::move(column));
    }
}

TableCompanion& TableCompanion::set(const std::string& column, database::Value value)
{
    for (Column& c : m_columns) {
        if (c.name == column) {
            c.value = std::move(value);
            return *this;
        }
    }
    // Setting an unknown column is an error, while clear and value treat it as absent.
    throw ArgumentError(m_name + " has no column " + column);
}

TableCompanion& TableCompanion::clear(const std::string& column)
{
    for (Column& c : m_columns) {
        if (c.name == column)
            c.value.reset();
    }
    return *this;
}

const std::optional<database::Value>& TableCompanion::value(const std::string& column) const
{
    // Static because the method returns a reference, which must outlive the call.
    static const std::optional<database::Value> absent;
    for (const Column& c : m_columns) {
        if (c.name == column)
            return c.value;
    }
    return absent;
}

database::ChangeSet TableCompanion::toChangeSet() const
{
    database::ChangeSet out;
    for (const Column& c : m_columns) {
        // Absent columns are left out, whereas a set NULL is passed on and overwrites. The rowid
        // is not part of the change set.
        if (c.value)
            out.set(c.name, *c.value);
    }
    return out;
}

void TableCompanion::validate(bool inserting, const std::set<std::string>& unchecked) const
{
    using Type = database::Value::Type;
    for (const Column& c : m_columns) {
        if (!c.value) {
            // An absent column matters only for an insert; an update simply leaves it alone.
            if (inserting && c.required)
                throw FormatError(c.name + ": missing");
            continue;
        }
        if (unchecked.count(c.name))
            continue;
        if (c.value->isNull()) {
            if (!c.nullable)
                throw FormatError(c.name + ": NULL in a NOT NULL column");
            continue;
        }
        const Type type = c.value->type();
        // Only two types are told apart: INTEGER columns need an integer, and any other column
        // needs text.
        if (c.integer ? type != Type::Integer : type != Type::Text)
            throw FormatError(c.name + ": expected " + (c.integer ? "an integer" : "text") + ", got "
                              + database::toDebugString(*c.value));
    }
}

QString TableCompanion::toString() const
{
    QString out = QString::fromStdString(m_name) + QLatin1Char('(');
    for (const Column& c : m_columns) {
        out += QString::fromStdString(c.name) + QStringLiteral(": ");
        out += c.value ? QString::fromStdString(database::toDebugString(*c.value)) : QStringLiteral("absent");
        out += QStringLiteral(", ");
    }
    // The rowid comes last, so the separator after each column needs no special case.
    out += QStringLiteral("rowid: ") + (rowid ? QString::number(*rowid) : QStringLiteral("absent")) + QLatin1Char(')');
    return out;
}

bool TableCompanion::operator==(const TableCompanion& other) const
{
    // The rowid counts too, and the column check below tells absent from NULL.
    if (m_name != other.m_name || rowid != other.rowid || m_columns.size() != other.m_columns.size())
        return false;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].name != other.m_columns[i].name || m_columns[i].value != other.m_columns[i].value)
            return false;
    }
    return true;
}

} // namespace pellum::extraction
