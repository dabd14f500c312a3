/*
 * Holds two fixed shortcut tables, hands them to QML as lists of maps, and carries out the action
 * names they contain. An action string passed to run goes either to a hook of the host's
 * environment or to a method of the shell on screen.
 */
#include "app/shell/ShellKeybindings.h"

#include "app/shell/AppShellState.h"
#include "app/shell/ShellPorts.h"
#include "core/ui/QmlProgramObjects.h"

namespace pellum::app {

namespace {

QVariantList toList(const std::vector<ShellKeybindings::Binding>& table)
{
    QVariantList out;
    for (const auto& b : table)
        out.append(QVariantMap{{QStringLiteral("sequence"), b.sequence}, {QStringLiteral("action"), b.action}});
    return out;
}

} // namespace

ShellKeybindings* ShellKeybindings::create(QQmlEngine*, QJSEngine* js)
{
    return new ShellKeybindings(ui::QmlProgramObjects::singleton<ShellHost>(js));
}

const std::vector<ShellKeybindings::Binding>& ShellKeybindings::appBindings()
{
    static const std::vector<Binding> table{{QStringLiteral("Ctrl+W"), QStringLiteral("hideApp")}};
    return table;
}

const std::vector<ShellKeybindings::Binding>& ShellKeybindings::homeBindings()
{
    static const std::vector<Binding> table{
        {QStringLiteral("Ctrl+E"), QStringLiteral("toggleAi")},
        {QStringLiteral("Ctrl+S"), QStringLiteral("toggleSidebarVisibility")},
        {QStringLiteral("Ctrl+K"), QStringLiteral("openSearch")},
    };
    return table;
}

QVariantList ShellKeybindings::appTable() const
{
    return toList(appBindings());
}

QVariantList ShellKeybindings::homeTable() const
{
    return toList(homeBindings());
}

bool ShellKeybindings::run(const QString& action) const
{
    // The host is held weakly, so this covers both a missing host and one destroyed since.
    if (!m_host)
        return false;
    // Handled before the shell is looked up, so it also works while no shell shows.
    if (action == QLatin1String("hideApp")) {
        // Sent without waiting for an answer.
        if (const auto& hide = m_host->environment().hooks.hideApp) {
            hide();
            return true;
        }
        return false;
    }
    AppShellState* shell = m_host->shown();
    if (!shell)
        return false;
    if (action == QLatin1String("toggleAi"))
        shell->toggleAi(QStringLiteral("shortcut"));
    else if (action == QLatin1String("toggleSidebarVisibility"))
        shell->toggleSidebarVisibility();
    else if (action == QLatin1String("openSearch"))
        shell->openSearch();
    else
        return false;
    // True means the action was handed to the shell, not that anything changed there.
    return true;
}

} // namespace pellum::app
