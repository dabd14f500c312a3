#include "services/settings/KvEnvironment.h"

#include "core/errors/Errors.h"

namespace pellum::settings {

namespace {

KvEnvironment& override()
{
    static KvEnvironment s_override;
    return s_override;
}

KvEnvironment programEnvironment()
{
    KvEnvironment e;
    e.initializeDatabase = []() -> Future<void> { throw StateError("No database service in this build"); };
    e.appConnection = []() -> std::shared_ptr<database::Connection> {
        throw StateError("No database service in this build");
    };
    e.writeTurn = [](std::function<Future<void>()> body) { return body(); };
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
