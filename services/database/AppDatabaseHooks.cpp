#include "services/database/AppDatabaseHooks.h"

#include "core/errors/Errors.h"
#include "services/database/Session.h"
#include "services/database/schema/AppSchema.h"

#include <string>

namespace pellum::database {

int AppDatabaseHooks::schemaVersion() const
{
    return AppSchema::kCurrentVersion;
}

void AppDatabaseHooks::onCreate(Session& session)
{
    AppSchema::current().create([&session](const std::string& sql) { session.execute(sql); });
}

void AppDatabaseHooks::onUpgrade(Session& session, int from, int to)
{
    (void)session;
    throw UnimplementedError("AppDatabase has no migration from " + std::to_string(from) + " to "
                             + std::to_string(to));
}

void AppDatabaseHooks::beforeOpen(Session& session, const OpenDetails& details)
{
    (void)details;
    session.executeScript("PRAGMA foreign_keys = ON");
}

} // namespace pellum::database
