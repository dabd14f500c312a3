#include "services/settings/KvEnvironment.h"

#include "services/database/service/DatabaseService.h"
#include "services/database/service/WriteQueue.h"

namespace pellum::settings {

namespace {

KvEnvironment& override()
{
    static KvEnvironment s_override;
    return s_override;
}

KvEnvironment programEnvironment()
{
    using database::DatabaseService;
    KvEnvironment e;
    e.initializeDatabase = [] { return DatabaseService::instance().initialize(); };
    // Looked up per operation: every open of the service builds new database objects.
    e.appConnection = [] { return DatabaseService::instance().appConnection()(); };
    e.writeTurn = [](std::function<Future<void>()> body) { return database::WriteQueue::run(std::move(body)); };
    return e;
}

} // namespace

const KvEnvironment& KvEnvironment::current()
{
    static const KvEnvironment s_program = programEnvironment();
    return override().appConnection ? override() : s_program;
}

void KvEnvironment::set(KvEnvironment environment)
{
    override() = std::move(environment);
}

} // namespace pellum::settings
