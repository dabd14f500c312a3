/*
 * Runs each answer to an invitation as a detached coroutine that sends it through the invites
 * port, reports it to analytics and then either shows the next entry or finishes the list.
 * Accepting and declining share the same sending and moving-on steps and differ in what follows
 * the last entry. The index, the busy mark and the open flag are shared by these coroutines and
 * the user's own actions. The modal can be closed or destroyed while a coroutine waits, which is
 * why QPointer guards and the open flag are tested after waits.
 */
#include "app/shell/InviteModalModel.h"

#include "app/router/Router.h"
#include "core/async/Async.h"
#include "core/config/ErrorHandler.h"
#include "core/logging/LogCategories.h"

#include <QtCore/QDebug>

namespace pellum::app {

namespace {

QString messageOf(const std::exception_ptr& error)
{
    return QString::fromStdString(config::ErrorHandler::getErrorMessage(error));
}

} // namespace

InviteModalModel::InviteModalModel(std::vector<InviteEntry> invites, Router* router, ShellEnvironment environment,
                                   QObject* parent)
    : QObject(parent), m_invites(std::move(invites)), m_environment(std::move(environment)), m_router(router),
      m_unsent([this] { emit unsentChanged(); })
{
    // Must come before the name lookup: shown() indexes the list without a bounds check, and index
    // 0 exists only in a non-empty list.
    if (m_invites.empty())
        throw ArgumentError("The invitation modal needs at least one invitation");
    loadWorkspaceName();
}

InviteModalModel::~InviteModalModel()
{
    // Removed with the shell: a switch waiting on the user stays, and whoever waits for
    // the modal is released. Closed first, so the switch's waiter ends without us.
    m_open = false;
    m_unsent.answer(false);
    if (!m_closed.isCompleted())
        m_closed.complete();
}

QString InviteModalModel::inviterName() const
{
    return shown().inviterName;
}

QString InviteModalModel::designation() const
{
    return shown().designation;
}

// Uses the workspaces port without a null test, so a caller has to check the port first, as
// makeCurrent does.
std::optional<WorkspaceEntry> InviteModalModel::listed(const QString& uid) const
{
    for (const auto& w : env().workspaces->organisations()) {
        if (w.uid == uid)
            return w;
    }
    return std::nullopt;
}

// Tries the cheapest source first: the name carried by the invitation, then the one the invites
// port already knows, then a detached fetch by uid. If none yields a name, it stays empty. An
// invitation without an id is not looked up.
void InviteModalModel::loadWorkspaceName()
{
    const InviteEntry& invite = shown();
    if (!invite.id)
        return;
    if (!invite.organisationName.isEmpty()) {
        useName(invite.organisationName);
        return;
    }
    if (env().invites) {
        const QString known = env().invites->pendingInviteOrganisationName(*invite.id);
        if (!known.isEmpty()) {
            useName(known);
            return;
        }
    }
    if (!invite.organisationUid.isEmpty() && env().workspaces)
        async::detach(fetchWorkspaceName(invite.organisationUid, m_index), "invited workspace fetch");
}

// Both parameters are taken by value so that they outlive the caller, which does not wait for the
// fetch. The index records which invitation the request was made for.
Future<void> InviteModalModel::fetchWorkspaceName(QString uid, int index)
{
    QPointer<InviteModalModel> self(this);
    Future<std::optional<WorkspaceEntry>> request = env().workspaces->fetchOrganisationByUid(uid);
    const auto workspace = co_await request;
    // A late answer for an invitation the user has moved past is not shown.
    if (self && workspace && !workspace->name.isEmpty() && self->m_open && self->m_index == index)
        self->useName(workspace->name);
}

void InviteModalModel::useName(const QString& name)
{
    if (!m_open)
        return;
    m_workspaceName = name;
    emit changed();
}

void InviteModalModel::accept()
{
    async::detach(acceptAsync(), "invite accept");
}

void InviteModalModel::decline()
{
    async::detach(declineAsync(), "invite decline");
}

Future<bool> InviteModalModel::askUnsent(int unsent)
{
    return m_unsent.ask(unsent);
}

void InviteModalModel::answerUnsent(bool leave)
{
    m_unsent.answer(leave);
}

// On success the busy mark is left set, so a second answer stays blocked until moveOnAfterAnswer
// clears it. False means either that the call failed or that the model was destroyed meanwhile, so
// a caller must not touch members after false.
Future<bool> InviteModalModel::answer(QString busy, std::function<Future<void>()> call, QString failureKey)
{
    QPointer<InviteModalModel> self(this);
    m_busy = busy;
    emit changed();
    try {
        Future<void> done = call();
        co_await done;
    } catch (...) {
        const QString detail = messageOf(std::current_exception());
        // The mark is cleared even if the modal has closed, but the failure is signalled only
        // while it is open.
        if (self) {
            self->m_busy.clear();
            emit self->changed();
            if (self->m_open)
                emit self->failed(failureKey, detail);
        }
        co_return false;
    }
    co_return !self.isNull();
}

Future<void> InviteModalModel::acceptAsync()
{
    if (!m_busy.isEmpty() || !m_open || !env().invites || !shown().id)
        co_return;
    // Copied before the first wait, because the request and the later switch need the values of
    // the invitation that was on screen when the user answered.
    QPointer<InviteModalModel> self(this);
    const QString uid = shown().organisationUid;
    const std::int64_t id = *shown().id;
    Future<bool> answered = answer(QStringLiteral("accept"), [this, id] { return env().invites->acceptUserInvite(id); },
                                   QStringLiteral("auth.invitation.error_join_failed"));
    if (!co_await answered)
        co_return;
    // Reported before moving on, since track reads the shown invitation and advance would replace
    // it.
    track(analytics::AnalyticsEvent::workspaceInviteAccepted);
    // Set before the profile refresh, so that closing the modal during that wait is not reported
    // as a dismissal without an answer.
    m_answered = true;
    // The join has happened; a failed profile refresh must not put the same invitation
    // back on screen (joining it again would fail), so it is only logged.
    if (env().hooks.syncCurrentUser) {
        try {
            Future<void> refresh = env().hooks.syncCurrentUser();
            co_await refresh;
        } catch (const std::exception& e) {
            qCWarning(lcShell) << "APP SHELL: profile refresh after joining failed";
            qCDebug(lcShell).noquote() << e.what();
        }
        if (!self)
            co_return;
    }
    m_joinedUid = uid;
    if (!moveOnAfterAnswer())
        co_return;
    Future<SwitchOutcome> switched = makeCurrent(uid);
    const SwitchOutcome outcome = co_await switched;
    if (self && self->m_open) {
        self->close(false);
        // After a failed switch the restart loads whatever is current; staying stays.
        if (outcome != SwitchOutcome::Stayed && self->m_router)
            self->m_router->go(QStringLiteral("/splash"));
    }
}

Future<void> InviteModalModel::declineAsync()
{
    if (!m_busy.isEmpty() || !m_open || !env().invites || !shown().id)
        co_return;
    QPointer<InviteModalModel> self(this);
    const std::int64_t id = *shown().id;
    Future<bool> answered = answer(QStringLiteral("decline"), [this, id] { return env().invites->declineUserInvite(id); },
                                   QStringLiteral("auth.invitation.error_decline_failed"));
    if (!co_await answered)
        co_return;
    track(analytics::AnalyticsEvent::workspaceInviteDeclined);
    if (!moveOnAfterAnswer())
        co_return;
    bool switched = false;
    // An earlier join still counts when the last invitation is declined: after joining A and
    // declining B, the switch goes to A. With nothing joined, the modal just closes. Unlike after
    // a join, a failed switch does not lead to the splash here.
    if (!m_joinedUid.isEmpty()) {
        Future<SwitchOutcome> made = makeCurrent(m_joinedUid);
        switched = co_await made == SwitchOutcome::Switched;
    }
    if (self && self->m_open) {
        self->close(false);
        if (switched && self->m_router)
            self->m_router->go(QStringLiteral("/splash"));
    }
}

bool InviteModalModel::moveOnAfterAnswer()
{
    m_answered = true;
    m_busy.clear();
    emit changed();
    if (!m_open)
        return false;
    // With three invitations, index 1 gives 2 < 3 and advances; index 2 gives 3 < 3, which is
    // false, so the caller finishes the list.
    if (m_index + 1 < count()) {
        advance();
        return false;
    }
    return true;
}

Future<InviteModalModel::SwitchOutcome> InviteModalModel::makeCurrent(QString uid)
{
    if (!env().workspaces)
        co_return SwitchOutcome::Failed;
    QPointer<InviteModalModel> asker(this);
    try {
        auto found = listed(uid);
        if (!found) {
            Future<std::optional<WorkspaceEntry>> fetch = env().workspaces->fetchOrganisationByUid(uid);
            co_await fetch;
            // The fetched entry itself is not used; the workspace counts as found only if the port
            // lists it after the fetch.
            found = listed(uid);
        }
        if (!found)
            co_return SwitchOutcome::Failed;
        // If the modal is gone or closed when the question comes up, the answer is to stay, so no
        // switch waits on a question that nobody can see.
        auto confirm = [asker](int unsent) {
            return asker && asker->m_open ? asker->askUnsent(unsent) : Future<bool>::ready(false);
        };
        Future<bool> switched = env().workspaces->switchToOrganisationConfirming(found->uid, confirm);
        co_return co_await switched ? SwitchOutcome::Switched : SwitchOutcome::Stayed;
    } catch (const std::exception& e) {
        // The invitation is answered; the restart at the splash loads whatever is current.
        qCWarning(lcShell).noquote() << "APP SHELL: switching to the joined workspace failed:" << e.what();
        co_return SwitchOutcome::Failed;
    }
}

// The caller must have checked that a next invitation exists. The old name is cleared first, so it
// never appears beside the new invitation while its name is being looked up.
void InviteModalModel::advance()
{
    ++m_index;
    m_workspaceName.clear();
    m_answered = false;
    emit changed();
    loadWorkspaceName();
}

void InviteModalModel::dismiss()
{
    if (!m_open)
        return;
    if (!m_answered)
        track(analytics::AnalyticsEvent::workspaceInviteDismissed);
    close(true);
}

// The open flag drops before the question is answered, so a coroutine resumed by that answer finds
// the modal closed and neither closes it again nor navigates.
void InviteModalModel::close(bool dismissed)
{
    m_open = false;
    m_dismissed = dismissed;
    // A switch still asking stays: the user left the modal instead of answering.
    m_unsent.answer(false);
    emit changed();
    if (!m_closed.isCompleted())
        m_closed.complete();
}

// A workspace name that is still unknown is sent as a null value, not as an empty string.
void InviteModalModel::track(analytics::AnalyticsEvent event) const
{
    if (!env().hooks.track)
        return;
    env().hooks.track(event, {{QStringLiteral("org_uid"), shown().organisationUid},
                              {QStringLiteral("org_name"),
                               m_workspaceName.isEmpty() ? std::nullopt : std::optional<QString>(m_workspaceName)},
                              {QStringLiteral("surface"), QStringLiteral("invite_modal")}});
}

} // namespace pellum::app
