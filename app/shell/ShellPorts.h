#pragma once

//! \file
//! What the shell needs of the account, workspace, chat and assistant services, as
//! narrow interfaces. The composition root adapts the real services; tests give fakes.
//! A shell without a port simply shows nothing for it.

#include "core/async/Future.h"
#include "services/analytics/models/AnalyticsTrack.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace pellum::app {

//! A workspace as the shell shows it.
struct WorkspaceEntry
{
    QString uid;
    QString name;
    QString logoUrl;
    //! The signed-in user is its superadmin.
    bool owned = false;
    bool operator==(const WorkspaceEntry&) const = default;
};

//! A pending invitation as the shell shows it; entries without an id are ignored.
struct InviteEntry
{
    std::optional<std::int64_t> id;
    QString organisationUid;
    QString organisationName;
    QString inviterName;
    QString designation;
    bool operator==(const InviteEntry&) const = default;
};

//! \brief The workspace list and the switch between workspaces.
class WorkspacePort
{
public:
    virtual ~WorkspacePort() = default;
    //! The signed-in user's workspaces, in the service's order.
    virtual std::vector<WorkspaceEntry> organisations() const = 0;
    //! The current workspace, none when none is selected.
    virtual std::optional<WorkspaceEntry> currentOrganisation() const = 0;
    //! Makes \a uid the current workspace.
    virtual Future<void> switchToOrganisation(const QString& uid) = 0;
    //! As switchToOrganisation, but when the send of the current workspace's writes
    //! leaves some unsent, asks \a confirm with their number first; false when the user
    //! chose to stay. Default: switches without asking.
    virtual Future<bool> switchToOrganisationConfirming(const QString& uid, std::function<Future<bool>(int)> confirm);
    //! Fetches one workspace from the backend and adds it to the list; none when unknown.
    virtual Future<std::optional<WorkspaceEntry>> fetchOrganisationByUid(const QString& uid) = 0;
    //! Calls \a callback whenever the workspace list, the current workspace or the
    //! invitations change; replaces an earlier callback of the same \a name.
    virtual void addListener(const QString& name, std::function<void()> callback) = 0;
    virtual void removeListener(const QString& name) = 0;
};

//! \brief The signed-in user's pending invitations and the answers to them.
class InvitePort
{
public:
    virtual ~InvitePort() = default;
    //! The pending invitations, in the service's order (changes are told through the
    //! workspace listeners).
    virtual std::vector<InviteEntry> invites() const = 0;
    virtual Future<void> acceptUserInvite(std::int64_t id) = 0;
    virtual Future<void> declineUserInvite(std::int64_t id) = 0;
    //! The workspace name of an invitation: the joined name, else the name of a listed
    //! workspace with its uid; empty when neither is known.
    virtual QString pendingInviteOrganisationName(std::int64_t id) const = 0;
    //! Fetches the invitations again.
    virtual Future<void> syncInvites() = 0;
};

//! A collection of the current workspace as the sidebar lists it.
struct SidebarCollection
{
    QString uid;
    QString name;
    bool operator==(const SidebarCollection&) const = default;
};

//! \brief The current workspace's collections and what waits on review in them.
class CollectionsPort
{
public:
    virtual ~CollectionsPort() = default;
    //! The current workspace's collections, in the collection service's order.
    virtual std::vector<SidebarCollection> collections() const = 0;
    //! The AI-made records and changes waiting on review, by collection uid; a collection
    //! without any is absent.
    virtual QHash<QString, int> unreviewedCounts() const = 0;
    //! Calls \a callback whenever the collections or the unreviewed counts change; replaces
    //! an earlier callback of the same \a name.
    virtual void addListener(const QString& name, std::function<void()> callback) = 0;
    virtual void removeListener(const QString& name) = 0;
    //! Records \a source as where the next opening of a collection comes from.
    virtual void openingCollection(const QString& source) = 0;
};

//! \brief The single calls the shell makes of other subsystems. Each may be left empty
//! while its subsystem does not exist; an empty hook is skipped.
struct ShellHooks
{
    //! The total unread count over the visible chats.
    std::function<Future<int>()> fetchTotalUnreadCount;
    //! Tells the chat service whether the chat screen is really visible.
    std::function<void(bool)> setChatScreenVisible;
    //! Starts the collection and extraction syncs for the current workspace (only when
    //! they are ready, a workspace is selected and there is a connection).
    std::function<void()> syncWorkspaceData;
    //! Refreshes the signed-in user's profile.
    std::function<Future<void>()> syncCurrentUser;
    //! Sends an analytics event.
    analytics::AnalyticsTrack track;
    //! Tells the assistant that its surface closed.
    std::function<void()> aiSurfaceClosed;
    //! The assistant surface opened as \a surface ("tab", "sheet" or "sidebar"): the
    //! assistant's later events carry it, and ai_chat_opened goes with \a properties through
    //! the assistant's analytics, which add the conversation it is about.
    std::function<void(const QString& surface, const analytics::AnalyticsProperties& properties)> aiChatOpened;
    //! Whether the assistant's active conversation holds a message (unset: not reported).
    std::function<bool()> aiHasConversation;
    //! Opens the global search over the shell.
    std::function<void()> openSearch;
    //! Hides the application window.
    std::function<void()> hideApp;
    //! The signed-in user's chat account id (device approvals are offered for it only).
    std::function<QString()> chatUserId;
    //! The signed-in user's full name and picture address.
    std::function<QString()> userFullName;
    std::function<QString()> userAvatarUrl;
    //! Opens the device-approval flow for one request; gives whether it succeeded.
    std::function<Future<bool>(const QString& flowId, const QString& userId)> openDeviceApproval;
    //! Tells of other devices' verification requests and their cancellations, for as long
    //! as \a context lives.
    using DeviceRequest = std::function<void(const QString& userId, const QString& flowId)>;
    std::function<void(QObject* context, DeviceRequest requested, DeviceRequest cancelled)> watchDeviceRequests;
};

//! \brief The ports the shell runs on, which the program builds once and gives the shell
//! through its host (`ShellHost`).
struct ShellEnvironment
{
    std::shared_ptr<WorkspacePort> workspaces;
    std::shared_ptr<InvitePort> invites;
    //! Without it the sidebar's collections group holds only its "New Collection" entry.
    std::shared_ptr<CollectionsPort> collections;
    ShellHooks hooks;
};

} // namespace pellum::app
