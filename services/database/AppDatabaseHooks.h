#pragma once

#include "services/database/SchemaHooks.h"

namespace pellum::database {

//! \brief Creation, upgrade and before-open steps of app.sqlite.
//!
//! Creation makes every entity of the current schema in list order (inside the open's one
//! transaction, so a failure leaves a file that the next open creates again). Before
//! every open, foreign keys are switched on.
class AppDatabaseHooks : public SchemaHooks
{
public:
    int schemaVersion() const override;
    void onCreate(Session& session) override;
    //! No upgrade path exists in this build yet: a file of another version is refused,
    //! unchanged.
    void onUpgrade(Session& session, int from, int to) override;
    void beforeOpen(Session& session, const OpenDetails& details) override;
};

} // namespace pellum::database
