/*
 * Keeps one process-wide settings environment: `set` replaces it whole, and `current` throws
 * StateError until one with an `appConnection` has been set, so `set` must run first.
 */
#include "services/settings/KvEnvironment.h"

#include "core/errors/Errors.h"

namespace pellum::settings {

namespace {

KvEnvironment& override()
{
    static KvEnvironment s_override;
    return s_override;
}

} // namespace

const KvEnvironment& KvEnvironment::current()
{
    if (!override().appConnection)
        throw StateError("KvEnvironment: no database was given to the settings store");
    return override();
}

void KvEnvironment::set(KvEnvironment environment)
{
    override() = std::move(environment);
}

} // namespace pellum::settings
