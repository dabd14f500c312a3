/*
 * Gives the application shell its view of workspaces, invites, the signed-in user and chat device
 * requests. Service objects are turned into small entry values, so the shell never handles the
 * services' own types. One port object serves both the workspace and the invite side, and the
 * remaining needs are met by hooks that call service getters at each use. The chat hooks are added
 * only when a chat getter is given. A separate pair of functions builds the avatar loader from the
 * addresses its credentials belong to.
 */
#include "app/bindings/ShellBindings.h"

#include "corelink/host/LinuxHostLayer.h"
#include "core/config/AppConfig.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/network/NetworkUtils.h"
#include "core/ui/AvatarImageLoader.h"
#include "services/chat/service/ChatEncryption.h"
#include "services/chat/service/ChatService.h"
#include "services/chat/service/ChatVerificationRelay.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/user/service/UserService.h"

namespace pellum::app {

namespace {

// The last value tells whether the given user is the workspace's superadmin. It is false without a
// user uid, and the empty check keeps an empty uid from matching an empty superadminUid.
WorkspaceEntry toEntry(const organisation::Organisation& o, const std::optional<QString>& userUid = std::nullopt)
{
    // Logos live in the backend's storage and need a signed address; the shell draws
    // the workspace's initials meanwhile.
    return {o.uid, o.name, QString(), userUid && !userUid->isEmpty() && o.superadminUid == *userUid};
}

// Optional fields of an invite become empty strings, so the shell cannot tell a missing name from
// an empty one.
InviteEntry toEntry(const organisation::OrganisationInvite& i)
{
    return {i.id, i.organisationUid.value_or(QString()), i.organisationName.value_or(QString()),
            i.inviterName.value_or(QString()), i.designation.value_or(QString())};
}

// Turns a Future<bool> into a Future<void> for a hook that has no use for the result: false
// completes it just as true does. The future is taken by value so that it lives as long as the
// coroutine.
Future<void> pulledProfile(Future<bool> pulled)
{
    co_await pulled;
}

} // namespace

OrganisationShellPort::OrganisationShellPort(std::function<organisation::OrganisationService&()> workspaces,
                                             std::function<std::optional<QString>()> userUid)
    : m_workspaces(std::move(workspaces)), m_userUid(std::move(userUid))
{
    // Only the workspace getter is named as required. The user getter may be empty, so it is
    // tested before each call, and entries made without it carry false as their superadmin value.
    requirePorts("OrganisationShellPort", {{"workspaces", bool(m_workspaces)}});
}

std::vector<WorkspaceEntry> OrganisationShellPort::organisations() const
{
    std::vector<WorkspaceEntry> out;
    // Read once before the loop, so all entries of one list are compared with the same user.
    const std::optional<QString> user = m_userUid ? m_userUid() : std::nullopt;
    for (const auto& o : workspaces().organisations())
        out.push_back(toEntry(o, user));
    return out;
}

std::optional<WorkspaceEntry> OrganisationShellPort::currentOrganisation() const
{
    if (!workspaces().hasCurrentOrganisation())
        return std::nullopt;
    return toEntry(workspaces().currentOrganisation(), m_userUid ? m_userUid() : std::nullopt);
}

Future<void> OrganisationShellPort::switchToOrganisation(const QString& uid)
{
    // The shell knows a workspace by its uid, but the service wants the whole organisation, so it
    // is looked up in the current list first.
    for (auto& o : workspaces().organisations()) {
        if (o.uid == uid)
            return workspaces().switchToOrganisation(std::move(o));
    }
    // An unknown uid comes back as a failed future, not as a thrown exception, so callers handle
    // it where they handle a failed switch.
    return Future<void>::failed(std::make_exception_ptr(StateError("No element")));
}

// Same lookup as the plain switch, but the confirm callback is handed to the service and the
// future carries the service's bool answer.
Future<bool> OrganisationShellPort::switchToOrganisationConfirming(const QString& uid,
                                                                    std::function<Future<bool>(int)> confirm)
{
    for (auto& o : workspaces().organisations()) {
        if (o.uid == uid)
            return workspaces().switchToOrganisation(std::move(o), std::move(confirm));
    }
    return Future<bool>::failed(std::make_exception_ptr(StateError("No element")));
}

Future<std::optional<WorkspaceEntry>> OrganisationShellPort::fetchOrganisationByUid(const QString& uid)
{
    // The uid is a reference to the caller's string, so it is used before the wait and not after
    // it.
    Future<std::optional<organisation::Organisation>> request = workspaces().fetchOrganisationByUid(uid);
    const std::optional<organisation::Organisation> fetched = co_await request;
    if (!fetched)
        co_return std::nullopt;
    // No user uid is passed here, so the entry's superadmin value is false whoever is signed in.
    co_return toEntry(*fetched);
}

void OrganisationShellPort::addListener(const QString& name, std::function<void()> callback)
{
    workspaces().setCallback(name.toStdString(), std::move(callback));
}

// Listeners are kept by name, so removal needs the same name that was given to addListener.
void OrganisationShellPort::removeListener(const QString& name)
{
    workspaces().disposeCallback(name.toStdString());
}

std::vector<InviteEntry> OrganisationShellPort::invites() const
{
    std::vector<InviteEntry> out;
    for (const auto& i : workspaces().invites())
        out.push_back(toEntry(i));
    return out;
}

Future<void> OrganisationShellPort::acceptUserInvite(std::int64_t id)
{
    // The reply's JSON is dropped; the shell learns just that the accept has finished.
    Future<QJsonObject> reply = workspaces().acceptUserInvite(id);
    co_await reply;
}

Future<void> OrganisationShellPort::declineUserInvite(std::int64_t id)
{
    return workspaces().declineUserInvite(id);
}

// An invite without a known workspace name gives an empty string here, where the service gives
// nullopt.
QString OrganisationShellPort::pendingInviteOrganisationName(std::int64_t id) const
{
    return workspaces().getPendingInviteOrganisationName(id).value_or(QString());
}

Future<void> OrganisationShellPort::syncInvites()
{
    Future<bool> pulled = workspaces().syncInvites();
    co_await pulled;
}

ShellEnvironment realShellEnvironment(std::function<organisation::OrganisationService&()> workspaces,
                                      std::function<user::UserService&()> users,
                                      std::function<chat::ChatService&()> chats, network::NetworkUtils& network,
                                      std::function<void()> syncCollections)
{
    requirePorts("realShellEnvironment", {{"workspaces", bool(workspaces)}, {"users", bool(users)}});
    // Shared ownership lets the same object stand as both the workspace and the invite port of the
    // environment.
    auto accounts = std::make_shared<OrganisationShellPort>(workspaces, [users]() -> std::optional<QString> {
        const auto& profiles = users();
        return profiles.hasUserData() ? profiles.userData().uid : std::nullopt;
    });
    ShellEnvironment shell;
    shell.workspaces = accounts;
    shell.invites = accounts;
    shell.hooks.userFullName = [users] {
        const auto& profiles = users();
        return profiles.hasUserData() ? profiles.userData().fullName.value_or(QString()) : QString();
    };
    shell.hooks.syncCurrentUser = [users] { return pulledProfile(users().syncCurrentUser()); };
    // Each sync starts only once its service is initialised; none without a workspace or
    // a connection, since each would only fail.
    shell.hooks.syncWorkspaceData = [workspaces, network = &network, syncCollections = std::move(syncCollections)] {
        // A network object that is not yet initialised does not hold the sync back: only one that
        // is initialised and reports no connection does.
        const auto& net = *network;
        if (!workspaces().hasCurrentOrganisation() || (net.isInitialized() && !net.isConnected()))
            return;
        if (syncCollections)
            syncCollections();
    };
    // On Linux the window channel's hide request minimises the program's windows.
    shell.hooks.hideApp = [] { corelink::host::LinuxHostLayer::minimiseAllWindows(); };
    // Without a chat getter the environment is returned here, and the two chat hooks below stay as
    // ShellHooks makes them.
    if (!chats)
        return shell;
    shell.hooks.chatUserId = [chats] { return chats().userId().value_or(QString()); };
    shell.hooks.watchDeviceRequests = [chats](QObject* context, ShellHooks::DeviceRequest requested,
                                              ShellHooks::DeviceRequest cancelled) {
        // The connections are made to the encryption object current when the hook is called. They
        // end with the context object, so a context that is destroyed gets no more requests.
        chat::ChatEncryption& encryption = chats().encryption();
        QObject::connect(&encryption.verificationEvents(), &chat::ChatVerificationRelay::received, context,
                         [requested, cancelled](const corelink::crypto::VerificationEvent& event, const QString& userId,
                                                const QString& flowId) {
                             // Other kinds of verification event are passed over; the shell hears
                             // just of a request's arrival and its cancelling.
                             if (std::holds_alternative<corelink::crypto::VerificationEvent_RequestReceived>(event))
                                 requested(userId, flowId);
                             else if (std::holds_alternative<corelink::crypto::VerificationEvent_Cancelled>(event))
                                 cancelled(userId, flowId);
                         });
        // The core's stream opens once chat is signed in: every encryption start tries again.
        QObject::connect(&encryption.e2eeInitialized(), &chat::E2eeInitializedNotifier::valueChanged, context,
                         [chats] { chats().encryption().ensureVerificationStream(); });
    };
    return shell;
}

QList<QUrl> avatarCredentialOrigins(const QUrl& backend, const std::optional<QUrl>& homeserver)
{
    QList<QUrl> origins;
    // A missing homeserver becomes an empty QUrl, which the test below drops, so a usable backend
    // alone gives a list of one. The host is tested as well because a relative address can be
    // valid without having one. The backend comes first, and two equal addresses are both listed.
    for (const QUrl& url : {backend, homeserver.value_or(QUrl())}) {
        if (url.isValid() && !url.host().isEmpty())
            origins.append(url);
    }
    return origins;
}

std::shared_ptr<ui::AvatarImageLoader> avatarLoader(const std::optional<QUrl>& homeserver)
{
    const QUrl backend(QString::fromStdString(config::AppConfig::supabaseUrl()));
    return std::make_shared<ui::AvatarImageLoader>(avatarCredentialOrigins(backend, homeserver));
}

} // namespace pellum::app
