#include "services/database/migration/SchemaMigrator.h"

#include "core/errors/Errors.h"
#include "services/database/Session.h"

namespace pellum::database {

void MigrationSession::probe(const std::string& sql) const
{
    if (m_probe)
        m_probe(sql);
}

ExecResult MigrationSession::execute(const std::string& sql, const std::vector<Value>& args)
{
    probe(sql);
    return m_session.execute(sql, args);
}

Rows MigrationSession::select(const std::string& sql, const std::vector<Value>& args)
{
    probe(sql);
    return m_session.select(sql, args);
}

std::string columnDefinition(const ColumnDef& column)
{
    std::string out = "\"" + column.name + "\" " + column.type;
    if (!column.constraints.empty())
        out += " " + column.constraints;
    return out;
}

void SchemaMigrator::addColumn(const std::string& table, const std::string& name)
{
    m_db.execute("ALTER TABLE " + table + " ADD COLUMN " + columnDefinition(column(table, name)) + ";");
}

void SchemaMigrator::create(const std::string& entityName)
{
    create(entity(entityName));
}

void SchemaMigrator::create(const SchemaEntity& e)
{
    m_db.execute(e.createSql());
}

void SchemaMigrator::deleteTable(const std::string& table)
{
    m_db.execute("DROP TABLE IF EXISTS " + table + ";");
}

void SchemaMigrator::createAll()
{
    for (const auto& e : m_schema.entities)
        create(e);
}

const SchemaEntity& SchemaMigrator::entity(const std::string& name) const
{
    const SchemaEntity* e = m_schema.find(name);
    if (!e)
        throw ArgumentError("Schema " + std::to_string(m_schema.version) + " has no entity " + name);
    return *e;
}

const ColumnDef& SchemaMigrator::column(const std::string& table, const std::string& name) const
{
    for (const auto& c : entity(table).columns) {
        if (c.name == name)
            return c;
    }
    throw ArgumentError("Table " + table + " has no column " + name);
}

} // namespace pellum::database
