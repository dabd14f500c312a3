/*
 * Translates Qt's application state into AppLifecycleState and tells the registered watchers. The
 * constructor takes the current state and connects two Qt signals, which both end in set(). Create
 * it after the QGuiApplication: without one it connects nothing and reports no changes.
 */
#include "features/chat/configuration/AppLifecycle.h"

#include <QtGui/QGuiApplication>

namespace pellum::chat {

namespace {

AppLifecycleState fromQt(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive: return AppLifecycleState::resumed;
    case Qt::ApplicationInactive: return AppLifecycleState::inactive;
    case Qt::ApplicationSuspended: return AppLifecycleState::paused;
    case Qt::ApplicationHidden: return AppLifecycleState::hidden;
    }
    return AppLifecycleState::resumed;
}

} // namespace

QtAppLifecycle::QtAppLifecycle()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    m_state = fromQt(QGuiApplication::applicationState());
    m_stateChanges = QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                                      [this](Qt::ApplicationState state) { set(fromQt(state)); });
    // Qt has no state for a program that is ending; its quit stands for it.
    m_quit = QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                              [this] { set(AppLifecycleState::detached); });
}

QtAppLifecycle::~QtAppLifecycle()
{
    // The connections hang on the application but their lambdas use this object, so they must be
    // cut before it goes.
    QObject::disconnect(m_stateChanges);
    QObject::disconnect(m_quit);
}

// Does not call the new watcher with the current state; it hears from the next set() on.
std::uint64_t QtAppLifecycle::watch(Watcher watcher)
{
    const auto handle = ++m_next;
    m_watchers.emplace(handle, std::move(watcher));
    return handle;
}

void QtAppLifecycle::unwatch(std::uint64_t handle)
{
    m_watchers.erase(handle);
}

void QtAppLifecycle::set(AppLifecycleState state)
{
    // Stored before the watchers run, and passed on even when it equals the old state.
    m_state = state;
    // A watcher may end its own watch.
    const auto watchers = m_watchers;
    // The loop runs over the copy, so watchers may come and go meanwhile. The lookup skips one
    // that an earlier watcher has just removed.
    for (const auto& [handle, watcher] : watchers)
        if (m_watchers.count(handle))
            watcher(state);
}

} // namespace pellum::chat
