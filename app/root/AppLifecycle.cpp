/*
 * Reacts to application state changes by calling the hooks it was given. changed() records the
 * state, tells the extraction hook, then acts on the state; shutdown() and revive() are started
 * detached, so it does not wait for them. The two are tied by m_shutDown: revive() does nothing
 * unless a shutdown came before.
 */
#include "app/root/AppLifecycle.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"

#include <QtCore/QDebug>

namespace pellum::app {

namespace {

Future<void> run(const std::function<Future<void>()>& step)
{
    // A hook left unset counts as a step already done, so the waiting code needs no check of its
    // own.
    return step ? step() : Future<void>::ready();
}

} // namespace

void AppLifecycle::changed(LifecycleState state)
{
    m_state = state;
    if (m_hooks.extractionLifecycleChanged)
        m_hooks.extractionLifecycleChanged(state);
    switch (state) {
    case LifecycleState::detached:
        if (m_hooks.appPaused)
            m_hooks.appPaused();
        async::detach(shutdown(), "shutdown");
        break;
    case LifecycleState::resumed:
        async::detach(revive(), "revive");
        if (m_hooks.resumedExtras)
            m_hooks.resumedExtras();
        if (m_hooks.appResumed)
            m_hooks.appResumed();
        break;
    case LifecycleState::inactive:
    case LifecycleState::hidden:
    case LifecycleState::paused:
        if (m_hooks.appPaused)
            m_hooks.appPaused();
        break;
    }
}

Future<void> AppLifecycle::shutdown()
{
    if (m_shutDown)
        co_return;
    m_shutDown = true;
    // Sync is paused and awaited before the databases close, so that it does not work on closed
    // ones.
    Future<void> paused = run(m_hooks.pauseSync);
    co_await paused;
    Future<void> closed = run(m_hooks.closeDatabases);
    co_await closed;
}

Future<void> AppLifecycle::revive()
{
    if (!m_shutDown || m_reviving)
        co_return;
    m_reviving = true;
    std::exception_ptr failure;
    try {
        Future<void> reopened = run(m_hooks.reopenDatabases);
        co_await reopened;
    } catch (...) {
        // Kept for later so that m_reviving is cleared on success and failure alike; left set, it
        // would make each later resume return early.
        failure = std::current_exception();
    }
    m_reviving = false;
    if (failure) {
        qCWarning(lcStartup).noquote() << "Reopening the databases failed; the next resume tries again:"
                                       << QString::fromStdString(errorText(failure));
        if (m_hooks.report)
            m_hooks.report(failure);
        co_return;
    }
    // Cleared before sync resumes, because the databases are open from here on whatever resumeSync
    // does.
    m_shutDown = false;
    Future<void> resumed = run(m_hooks.resumeSync);
    co_await resumed;
}

} // namespace pellum::app
