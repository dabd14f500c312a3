/*
 * Keeps the ports, the assistant switch and a weak pointer to the shell on screen, and lets QML
 * objects find them through their engine.
 */
#include "app/shell/ShellHost.h"

#include "app/shell/AppShellState.h"
#include "core/ui/QmlProgramObjects.h"

#include <QtQml/QQmlEngine>

namespace pellum::app {

ShellHost::ShellHost(ShellEnvironment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
}

ShellHost::~ShellHost() = default;

ShellHost* ShellHost::of(const QObject* made)
{
    return ui::QmlProgramObjects::singleton<ShellHost>(qmlEngine(made));
}

const ShellEnvironment& ShellHost::environmentOf(const ShellHost* host)
{
    // Static because a reference to it is returned and must outlive the call.
    static const ShellEnvironment none;
    return host ? host->environment() : none;
}

AppShellState* ShellHost::shown() const
{
    // Reads null once that shell is destroyed.
    return static_cast<AppShellState*>(m_shown.data());
}

void ShellHost::setShown(AppShellState* shell)
{
    m_shown = shell;
}

void ShellHost::setAiVisible(bool on)
{
    if (m_aiVisible == on)
        return;
    m_aiVisible = on;
    emit aiVisibleChanged();
}

} // namespace pellum::app
