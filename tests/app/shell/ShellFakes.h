#pragma once

#include "app/router/RouteGuard.h"
#include "app/router/Router.h"
#include "app/shell/ShellHost.h"
#include "app/shell/ShellPorts.h"
#include "core/errors/Errors.h"

#include <QtCore/QHash>

#include <deque>
#include <map>
#include <memory>

namespace pellum::test {

//! A signed-in user with a workspace and every service ready.
struct OpenGuardState : app::GuardState
{
    bool coreReady() const override { return true; }
    bool userServicesReady() const override { return true; }
    bool signedIn() const override { return true; }
    bool updateRequired() const override { return false; }
    bool profileIncomplete() const override { return false; }
    bool hasWorkspace() const override { return true; }
};

struct TestRouter
{
    OpenGuardState state;
    app::RouteGuard guard{state};
    app::Router router{guard};
};

//! Workspaces and invitations in memory; each answer can be held back or failed.
class FakeAccounts : public app::WorkspacePort, public app::InvitePort
{
public:
    std::vector<app::WorkspaceEntry> workspaces;
    std::optional<QString> currentUid;
    std::vector<app::InviteEntry> pending;
    //! Workspaces the backend knows but the list does not hold yet.
    std::vector<app::WorkspaceEntry> remote;
    QStringList calls;
    bool failAccept = false, failDecline = false;
    //! When set, fetches wait for the test to complete them.
    bool holdFetches = false;
    std::deque<std::pair<QString, Completer<std::optional<app::WorkspaceEntry>>>> heldFetches;
    QHash<QString, std::function<void()>> listeners;

    void changeInvites(std::vector<app::InviteEntry> invites)
    {
        pending = std::move(invites);
        notify();
    }
    void notify()
    {
        const auto copy = listeners;
        for (const auto& callback : copy)
            callback();
    }

    std::vector<app::WorkspaceEntry> organisations() const override { return workspaces; }
    std::optional<app::WorkspaceEntry> currentOrganisation() const override
    {
        for (const auto& w : workspaces) {
            if (currentUid && w.uid == *currentUid)
                return w;
        }
        return std::nullopt;
    }
    Future<void> switchToOrganisation(const QString& uid) override
    {
        calls << QStringLiteral("switch:") + uid;
        currentUid = uid;
        return Future<void>::ready();
    }
    //! What the send before a switch leaves unsent; above 0 asks the confirmation.
    int unsentOnLeaving = 0;
    Future<bool> switchToOrganisationConfirming(const QString& uid, std::function<Future<bool>(int)> confirm) override
    {
        if (unsentOnLeaving > 0) {
            calls << QStringLiteral("ask:") + QString::number(unsentOnLeaving);
            Future<bool> answer = confirm(unsentOnLeaving);
            if (!co_await answer)
                co_return false;
        }
        Future<void> switched = switchToOrganisation(uid);
        co_await switched;
        co_return true;
    }
    Future<std::optional<app::WorkspaceEntry>> fetchOrganisationByUid(const QString& uid) override
    {
        calls << QStringLiteral("fetch:") + uid;
        if (holdFetches) {
            heldFetches.emplace_back(uid, Completer<std::optional<app::WorkspaceEntry>>());
            return heldFetches.back().second.future();
        }
        return Future<std::optional<app::WorkspaceEntry>>::ready(takeRemote(uid));
    }
    std::optional<app::WorkspaceEntry> takeRemote(const QString& uid)
    {
        for (const auto& w : remote) {
            if (w.uid == uid) {
                workspaces.push_back(w);
                return w;
            }
        }
        return std::nullopt;
    }
    void addListener(const QString& name, std::function<void()> callback) override { listeners[name] = callback; }
    void removeListener(const QString& name) override { listeners.remove(name); }

    std::vector<app::InviteEntry> invites() const override { return pending; }
    Future<void> acceptUserInvite(std::int64_t id) override
    {
        calls << QStringLiteral("accept:%1").arg(id);
        if (failAccept)
            return Future<void>::failed(std::make_exception_ptr(BackendError("Exception: invite expired")));
        return Future<void>::ready();
    }
    Future<void> declineUserInvite(std::int64_t id) override
    {
        calls << QStringLiteral("decline:%1").arg(id);
        if (failDecline)
            return Future<void>::failed(std::make_exception_ptr(BackendError("network down")));
        return Future<void>::ready();
    }
    QString pendingInviteOrganisationName(std::int64_t id) const override
    {
        for (const auto& i : pending) {
            if (i.id == id && !i.organisationName.isEmpty())
                return i.organisationName;
            if (i.id == id) {
                for (const auto& w : workspaces) {
                    if (w.uid == i.organisationUid)
                        return w.name;
                }
            }
        }
        return {};
    }
    Future<void> syncInvites() override
    {
        calls << QStringLiteral("syncInvites");
        return Future<void>::ready();
    }
};

//! The workspace's collections and review counts in memory; a change calls the listeners.
class FakeCollections : public app::CollectionsPort
{
public:
    std::vector<app::SidebarCollection> list;
    QHash<QString, int> counts;
    QHash<QString, std::function<void()>> listeners;
    QStringList openings;

    void change(std::vector<app::SidebarCollection> collections, QHash<QString, int> unreviewed)
    {
        list = std::move(collections);
        counts = std::move(unreviewed);
        const auto copy = listeners;
        for (const auto& callback : copy)
            callback();
    }

    std::vector<app::SidebarCollection> collections() const override { return list; }
    QHash<QString, int> unreviewedCounts() const override { return counts; }
    void addListener(const QString& name, std::function<void()> callback) override { listeners[name] = callback; }
    void removeListener(const QString& name) override { listeners.remove(name); }
    void openingCollection(const QString& source) override { openings << source; }
};

inline app::InviteEntry invite(std::int64_t id, const QString& uid, const QString& name = {})
{
    return {id, uid, name, QStringLiteral("Ada"), QStringLiteral("Editor")};
}

//! A shell host over \a accounts as the shell's ports, with the given hooks and, when
//! given, \a collections as the sidebar's collections.
inline std::unique_ptr<app::ShellHost> shellHost(std::shared_ptr<FakeAccounts> accounts, app::ShellHooks hooks = {},
                                                 std::shared_ptr<app::CollectionsPort> collections = {})
{
    app::ShellEnvironment env;
    env.workspaces = accounts;
    env.invites = accounts;
    env.collections = std::move(collections);
    env.hooks = std::move(hooks);
    return std::make_unique<app::ShellHost>(std::move(env));
}

} // namespace pellum::test
