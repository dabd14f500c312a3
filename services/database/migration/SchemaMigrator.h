#pragma once

#include "services/database/Row.h"
#include "services/database/Statement.h"
#include "services/database/schema/SchemaDefinition.h"

#include <functional>
#include <string>
#include <vector>

namespace pellum::database {

class Session;

//! Called with the text of every statement a migration is about to run; throwing stops
//! the migration there. Lets tests break a migration at any statement.
using StatementProbe = std::function<void(const std::string& sql)>;

//! \brief The open session a migration works on, with its optional probe.
class MigrationSession
{
public:
    explicit MigrationSession(Session& session, StatementProbe probe = {})
        : m_session(session), m_probe(std::move(probe))
    {
    }

    ExecResult execute(const std::string& sql, const std::vector<Value>& args = {});
    Rows select(const std::string& sql, const std::vector<Value>& args = {});
    Session& session() { return m_session; }

private:
    void probe(const std::string& sql) const;

    Session& m_session;
    StatementProbe m_probe;
};

//! \brief Schema statements of one schema description, run on a migration session.
//!
//! Every definition comes from the bound description, so a migrator over a frozen
//! snapshot keeps creating the snapshot's shapes when the current tables change.
class SchemaMigrator
{
public:
    SchemaMigrator(MigrationSession& db, const SchemaDefinition& schema) : m_db(db), m_schema(schema) {}

    MigrationSession& db() { return m_db; }
    const SchemaDefinition& schema() const { return m_schema; }

    //! "ALTER TABLE <table> ADD COLUMN <definition>;" with the column's definition.
    void addColumn(const std::string& table, const std::string& column);
    //! The entity's own statement: tables with IF NOT EXISTS, indexes and triggers as
    //! written (an existing name fails).
    void create(const std::string& entityName);
    void create(const SchemaEntity& entity);
    //! "DROP TABLE IF EXISTS <table>;"
    void deleteTable(const std::string& table);
    //! Every entity of the description in list order.
    void createAll();

    //! The entity named \a name; throws ArgumentError when the description has none.
    const SchemaEntity& entity(const std::string& name) const;
    //! Column \a column of table \a table; throws ArgumentError when there is none.
    const ColumnDef& column(const std::string& table, const std::string& column) const;

private:
    MigrationSession& m_db;
    const SchemaDefinition& m_schema;
};

//! The text that defines \a column in a CREATE TABLE or ADD COLUMN statement.
std::string columnDefinition(const ColumnDef& column);

} // namespace pellum::database
