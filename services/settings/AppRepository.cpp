/*
 * Passes start and sign-out on to the current local store, asking for it anew on each call because
 * a wipe replaces it.
 */
#include "services/settings/AppRepository.h"

#include "core/errors/RequiredPorts.h"
#include "services/settings/LocalAppRepository.h"

namespace pellum::settings {

AppRepository::AppRepository(Dependencies dependencies)
    : Wipe("AppRepository"), m_dependencies(std::move(dependencies))
{
    requirePorts("AppRepository",
                 {{"local", bool(m_dependencies.local)}, {"retire", bool(m_dependencies.retire)}});
}

void AppRepository::reset()
{
    m_dependencies.retire(this);
}

Future<void> AppRepository::onInitialize()
{
    Future<void> started = m_dependencies.local().initialize();
    co_await started;
}

Future<void> AppRepository::onWipe()
{
    LocalAppRepository& local = m_dependencies.local();
    // Opened and loaded first, so that there is a table to empty.
    Future<void> started = local.initialize();
    co_await started;
    Future<bool> wiped = local.wipe();
    co_await wiped;
    // Comes last: a wipe that throws never gets here, so both stores stay current instead of being
    // retired with rows left in the table.
    reset();
}

} // namespace pellum::settings
