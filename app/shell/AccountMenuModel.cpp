/*
 * Builds the account menu from the shell's state and carries out the chosen entry. Ids link the
 * two halves: entries hands them out and choose maps them back to a settings section or a
 * workspace switch. A switch runs as a detached coroutine that may stop to ask about unsent data,
 * and it restarts at the splash when it succeeds.
 */
#include "app/shell/AccountMenuModel.h"

#include "app/router/Router.h"
#include "app/shell/AppShellState.h"
#include "app/shell/WorkspaceSwitcher.h"
#include "core/async/Async.h"

namespace pellum::app {

namespace {


QVariantMap item(const QString& id, const QString& labelKey, const QString& icon, int badge = 0)
{
    return {{QStringLiteral("kind"), QStringLiteral("item")}, {QStringLiteral("id"), id},
            {QStringLiteral("labelKey"), labelKey}, {QStringLiteral("icon"), icon}, {QStringLiteral("badge"), badge}};
}

// Arguments are taken by value because the coroutine outlives the call in choose. Shell and menu
// may be destroyed while it waits, hence the guarded pointers.
Future<void> switchAndRestart(std::shared_ptr<WorkspacePort> workspaces, QString uid, QPointer<AppShellState> shell,
                              QPointer<AccountMenuModel> menu)
{
    auto confirm = [menu](int unsent) {
        // With the menu gone nobody can answer, so the workspace stays.
        return menu ? menu->askUnsent(unsent) : Future<bool>::ready(false);
    };
    auto track = shell ? shell->environment().hooks.track : analytics::AnalyticsTrack();
    Future<bool> done = WorkspaceSwitcher::switchTo(workspaces, uid, confirm, track);
    // False leaves the router alone, and the user remains on the present page.
    if (!co_await done)
        co_return;
    // The cast holds because AppShellState::setRouter stores only objects that passed a
    // qobject_cast to Router.
    if (shell && shell->router())
        static_cast<Router*>(shell->router())->go(QStringLiteral("/splash"));
}

} // namespace

AccountMenuModel::AccountMenuModel(QObject* parent)
    : QObject(parent), m_unsent([this] { emit unsentChanged(); })
{
}

Future<bool> AccountMenuModel::askUnsent(int unsent)
{
    return m_unsent.ask(unsent);
}

void AccountMenuModel::answerUnsent(bool leave)
{
    m_unsent.answer(leave);
}

void AccountMenuModel::setShell(AppShellState* shell)
{
    // Setting the same shell again must not connect a second time, or each change would be
    // announced twice.
    if (shell == m_shell)
        return;
    if (m_shell)
        disconnect(m_shell, nullptr, this, nullptr);
    m_shell = shell;
    if (m_shell)
        connect(m_shell, &AppShellState::changed, this, &AccountMenuModel::changed);
    emit changed();
}

// Put together anew on each read. The workspace submenu appears only with a current workspace, and
// the invites entry only above zero: two pending invites give an item with badge 2.
QVariantList AccountMenuModel::entries() const
{
    QVariantList out;
    const auto workspaces = m_shell ? m_shell->environment().workspaces : nullptr;
    if (workspaces) {
        if (const auto current = workspaces->currentOrganisation()) {
            const QVariantList children = WorkspaceSwitcher::menuEntries(*workspaces);
            out.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("submenu")},
                                   {QStringLiteral("id"), QStringLiteral("workspaces")},
                                   {QStringLiteral("label"), current->name},
                                   {QStringLiteral("image"), current->logoUrl},
                                   {QStringLiteral("labelKey"), QStringLiteral("settings.nav.switch_workspace")},
                                   {QStringLiteral("children"), children}});
        }
    }
    out.append(item(QStringLiteral("settings"), QStringLiteral("settings.title"), QStringLiteral("settings")));
    const int pending = m_shell ? m_shell->pendingInvites() : 0;
    if (pending > 0)
        out.append(item(QStringLiteral("pendingInvites"), QStringLiteral("settings.nav.pending_invites"), {}, pending));
    out.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("divider")}, {QStringLiteral("id"), QString()}});
    out.append(item(QStringLiteral("help"), QStringLiteral("settings.nav.help"), QStringLiteral("help_outline")));
    return out;
}

void AccountMenuModel::choose(const QString& id)
{
    if (!m_shell)
        return;
    if (id == QLatin1String("settings"))
        m_shell->openSettings();
    else if (id == QLatin1String("pendingInvites"))
        m_shell->openSettings(QStringLiteral("account"));
    else if (id == QLatin1String("help"))
        m_shell->openSettings(QStringLiteral("help"));
    else if (id == WorkspaceSwitcher::kCreateId)
        m_shell->openSettings({}, QStringLiteral("create-workspace"));
    else if (id.startsWith(WorkspaceSwitcher::kWorkspacePrefix)) {
        const auto& workspaces = m_shell->environment().workspaces;
        // The rest after the prefix is the uid: "workspace:u7" gives "u7".
        const QString uid = id.mid(WorkspaceSwitcher::kWorkspacePrefix.size());
        const auto current = workspaces ? workspaces->currentOrganisation() : std::nullopt;
        // Choosing the current workspace would otherwise restart at the splash for nothing. When
        // no current workspace is known, the switch goes ahead.
        if (!workspaces || (current && current->uid == uid))
            return;
        async::detach(switchAndRestart(workspaces, uid, m_shell, this), "workspace switch");
    }
}

} // namespace pellum::app
