#pragma once

#include "services/database/SchemaHooks.h"
#include "services/database/migration/SchemaMigrator.h"

namespace pellum::database {

//! \brief Creation, upgrade and before-open steps of app.sqlite.
//!
//! Creation makes every entity of the current schema in list order. An upgrade runs with
//! foreign keys off: a released version-1 file takes the 1 -> 2 step, any other version
//! is rebuilt, keeping the backend contact tables when their shape is known. Both run
//! inside the open's one transaction, so a failure leaves the file exactly as it was and
//! the next open tries again. Every open then switches foreign keys on and recreates
//! whatever index or trigger of the current schema is missing.
class AppDatabaseHooks : public SchemaHooks
{
public:
    //! \a probe sees every statement of the schema steps (tests break steps with it).
    explicit AppDatabaseHooks(StatementProbe probe = {}) : m_probe(std::move(probe)) {}

    int schemaVersion() const override;
    void onCreate(Session& session) override;
    void onUpgrade(Session& session, int from, int to) override;
    void beforeSchemaStep(Session& session, const OpenDetails& details) override;
    void afterSchemaStep(Session& session, const OpenDetails& details) override;
    void beforeOpen(Session& session, const OpenDetails& details) override;

private:
    StatementProbe m_probe;
};

} // namespace pellum::database
