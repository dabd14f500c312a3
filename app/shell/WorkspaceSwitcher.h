#pragma once

#include "app/shell/ShellPorts.h"
#include "core/async/Future.h"

#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>

namespace pellum::app {

//! \brief The user's workspaces as menu entries, and the switch to one of them, for the
//! account menu and the settings' workspace tile alike.
class WorkspaceSwitcher
{
public:
    //! The id of the entry that opens the form for a new workspace.
    static const QString kCreateId;
    //! The prefix of a workspace entry's id, before the workspace's uid.
    static const QString kWorkspacePrefix;

    //! One item per workspace in the service's order (id "workspace:<uid>", "label", "image",
    //! "current" for the current one, "owner" and "roleKey" "settings.workspace.owner" where
    //! the user is its superadmin), a divider, and the item "createWorkspace"
    //! ("settings.nav.create_workspace", glyph "add").
    static QVariantList menuEntries(const WorkspacePort& workspaces);

    //! Switches to \a uid unless it is current (then nothing happens and it answers false),
    //! asking \a confirm when the send of the workspace being left leaves changes unsent;
    //! once switched, tracks "workspace_switched" with the workspace's uid and name and
    //! answers true. The caller then restarts at the splash.
    static Future<bool> switchTo(std::shared_ptr<WorkspacePort> workspaces, QString uid,
                                 std::function<Future<bool>(int)> confirm,
                                 analytics::AnalyticsTrack track);
};

} // namespace pellum::app
