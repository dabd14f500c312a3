#pragma once

#include "app/shell/ShellPorts.h"

#include <QtCore/QList>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace pellum::chat {
class ChatService;
} // namespace pellum::chat
namespace pellum::network {
class NetworkUtils;
} // namespace pellum::network
namespace pellum::organisation {
class OrganisationService;
} // namespace pellum::organisation
namespace pellum::user {
class UserService;
} // namespace pellum::user
namespace pellum::ui {
class AvatarImageLoader;
} // namespace pellum::ui

namespace pellum::app {

//! \brief The shell's workspace and invitation ports over the workspace service.
//!
//! Every call goes to the service its accessor reaches at the time of the call, so a
//! service rebuilt after a reset is picked up. Listeners are the service's named callbacks.
class OrganisationShellPort : public WorkspacePort, public InvitePort
{
public:
    //! \a workspaces reaches the current workspace service; required: unset, the
    //! construction fails. \a userUid names the signed-in user, whose workspaces are marked
    //! as owned; unset, none is.
    explicit OrganisationShellPort(std::function<organisation::OrganisationService&()> workspaces,
                                   std::function<std::optional<QString>()> userUid = {});

    std::vector<WorkspaceEntry> organisations() const override;
    std::optional<WorkspaceEntry> currentOrganisation() const override;
    //! StateError "No element" when \a uid is not a listed workspace.
    Future<void> switchToOrganisation(const QString& uid) override;
    Future<bool> switchToOrganisationConfirming(const QString& uid, std::function<Future<bool>(int)> confirm) override;
    Future<std::optional<WorkspaceEntry>> fetchOrganisationByUid(const QString& uid) override;
    void addListener(const QString& name, std::function<void()> callback) override;
    void removeListener(const QString& name) override;

    std::vector<InviteEntry> invites() const override;
    Future<void> acceptUserInvite(std::int64_t id) override;
    Future<void> declineUserInvite(std::int64_t id) override;
    QString pendingInviteOrganisationName(std::int64_t id) const override;
    Future<void> syncInvites() override;

private:
    organisation::OrganisationService& workspaces() const { return m_workspaces(); }

    std::function<organisation::OrganisationService&()> m_workspaces;
    std::function<std::optional<QString>()> m_userUid;
};

//! The shell's ports and hooks over the services this build has: workspaces and
//! invitations (through the workspace service \a workspaces reaches), the signed-in user's
//! name and profile refresh (through the user service \a users reaches; both required), and
//! hiding the window.
//! Chat, assistant, search and analytics hooks stay empty until those services exist; the
//! chat hooks reach the current chat service through \a chats, and stay empty without it;
//! the device approval's opening is the program's, which gives its window's encryption host.
//! The workspace's syncs wait for the connection \a network watches, which outlives them;
//! its data sync starts \a syncCollections (the collections' sync), when given.
ShellEnvironment realShellEnvironment(std::function<organisation::OrganisationService&()> workspaces,
                                      std::function<user::UserService&()> users,
                                      std::function<chat::ChatService&()> chats, network::NetworkUtils& network,
                                      std::function<void()> syncCollections);

//! The origins whose avatar addresses get the caller's credentials: the backend's and,
//! when given, the homeserver's. Invalid or empty addresses are left out.
QList<QUrl> avatarCredentialOrigins(const QUrl& backend, const std::optional<QUrl>& homeserver = std::nullopt);

//! The avatar pictures' loader, trusting the configured backend's origin for avatar
//! credentials and, when given, the homeserver's.
std::shared_ptr<ui::AvatarImageLoader> avatarLoader(const std::optional<QUrl>& homeserver = std::nullopt);

} // namespace pellum::app
