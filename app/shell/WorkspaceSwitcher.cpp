/*
 * Builds the workspace menu as plain variant maps and carries out the switch between workspaces.
 * Both functions are static and keep nothing between calls: what they need is read from the
 * WorkspacePort they are given. A menu entry's id is the prefix plus the workspace's uid, while
 * switchTo compares and passes on the bare uid, so a caller takes the prefix off first.
 */
#include "app/shell/WorkspaceSwitcher.h"

namespace pellum::app {

const QString WorkspaceSwitcher::kCreateId = QStringLiteral("createWorkspace");
const QString WorkspaceSwitcher::kWorkspacePrefix = QStringLiteral("workspace:");

QVariantList WorkspaceSwitcher::menuEntries(const WorkspacePort& workspaces)
{
    QVariantList out;
    // With no current workspace the optional is empty and each entry gets "current" false.
    const std::optional<WorkspaceEntry> current = workspaces.currentOrganisation();
    for (const WorkspaceEntry& w : workspaces.organisations()) {
        QVariantMap entry{{QStringLiteral("kind"), QStringLiteral("item")},
                          {QStringLiteral("id"), kWorkspacePrefix + w.uid},
                          {QStringLiteral("label"), w.name},
                          {QStringLiteral("image"), w.logoUrl},
                          {QStringLiteral("current"), current && w.uid == current->uid},
                          {QStringLiteral("owner"), w.owned}};
        if (w.owned)
            entry.insert(QStringLiteral("roleKey"), QStringLiteral("settings.workspace.owner"));
        out.append(entry);
    }
    out.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("divider")}, {QStringLiteral("id"), QString()}});
    out.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("item")},
                           {QStringLiteral("id"), kCreateId},
                           {QStringLiteral("labelKey"), QStringLiteral("settings.nav.create_workspace")},
                           {QStringLiteral("icon"), QStringLiteral("add")}});
    return out;
}

// The arguments are taken by value because the coroutine outlives the call: its frame keeps the
// port and the callbacks alive while the switch is awaited.
Future<bool> WorkspaceSwitcher::switchTo(std::shared_ptr<WorkspacePort> workspaces, QString uid,
                                         std::function<Future<bool>(int)> confirm,
                                         analytics::AnalyticsTrack track)
{
    if (!workspaces)
        co_return false;
    const std::optional<WorkspaceEntry> current = workspaces->currentOrganisation();
    if (current && current->uid == uid)
        co_return false;
    // Looked up before the switch starts; a uid missing from the list leaves the name empty, and
    // the switch is still tried.
    QString name;
    for (const WorkspaceEntry& w : workspaces->organisations())
        if (w.uid == uid)
            name = w.name;
    Future<bool> done = workspaces->switchToOrganisationConfirming(uid, std::move(confirm));
    if (!co_await done)
        co_return false;
    if (track)
        track(analytics::AnalyticsEvent::workspaceSwitched, {{QStringLiteral("org_uid"), uid}, {QStringLiteral("org_name"), name}});
    co_return true;
}

} // namespace pellum::app
