/*
 * Feeds two sources, device approval requests and workspace invitations, into one coroutine, pump,
 * which shows a single prompt at a time and then looks again. Events only store state and start a
 * pump; the busy flag turns extra pumps into no-ops. Nothing is shown before start has run.
 */
#include "app/shell/ShellOverlay.h"

#include "app/router/Router.h"
#include "app/shell/InviteModalModel.h"
#include "core/async/Async.h"
#include "core/logging/LogCategories.h"

#include <QtCore/QDebug>

namespace pellum::app {

namespace {

const QString kListener = QStringLiteral("app_shell_overlay");

} // namespace

ShellOverlay::ShellOverlay(QObject* parent) : QObject(parent) {}

ShellOverlay::ShellOverlay(ShellHost& host, QObject* parent) : QObject(parent), m_host(&host) {}

ShellOverlay::~ShellOverlay()
{
    if (m_started && env().workspaces)
        env().workspaces->removeListener(kListener);
    // Null after a normal close, so this only deletes a modal that is still open.
    delete m_modal.data();
}

void ShellOverlay::classBegin()
{
    m_host = ShellHost::of(this);
}

const ShellEnvironment& ShellOverlay::env() const
{
    return ShellHost::environmentOf(m_host);
}

QObject* ShellOverlay::router() const
{
    return m_router.data();
}

void ShellOverlay::setRouter(QObject* router)
{
    // An object that is not a Router casts to null and so clears the stored one.
    auto* r = qobject_cast<Router*>(router);
    if (r == m_router)
        return;
    m_router = r;
    emit routerChanged();
}

void ShellOverlay::start()
{
    if (m_started)
        return;
    // Set before the pump below, which returns at once while this is false.
    m_started = true;
    if (env().workspaces) {
        QPointer<ShellOverlay> self(this);
        env().workspaces->addListener(kListener, [self] {
            if (self)
                async::detach(self->pump(), "shell overlay");
        });
    }
    if (env().hooks.watchDeviceRequests) {
        QPointer<ShellOverlay> self(this);
        env().hooks.watchDeviceRequests(
            this,
            [self](const QString& userId, const QString& flowId) {
                if (self)
                    self->verificationRequested(userId, flowId);
            },
            [self](const QString& userId, const QString& flowId) {
                if (self)
                    self->verificationCancelled(userId, flowId);
            });
    }
    async::detach(pump(), "shell overlay");
}

void ShellOverlay::chatInitFailed()
{
    qCWarning(lcShell) << "APP SHELL: chat init failed";
    m_approvalsAvailable = false;
    // Dropped here because pump does not check the availability flag itself.
    m_pendingApproval.reset();
}

void ShellOverlay::verificationRequested(const QString& userId, const QString& flowId)
{
    // showApproval calls this hook unchecked, so nothing may be queued without it.
    if (!m_approvalsAvailable || !env().hooks.openDeviceApproval)
        return;
    const QString self = env().hooks.chatUserId ? env().hooks.chatUserId() : QString();
    // Without a known account id everything is refused, even a request whose own user id is empty.
    if (self.isEmpty() || userId != self) {
        qCWarning(lcShell) << "APP SHELL: ignoring a device approval request for another account";
        return;
    }
    m_pendingApproval = Approval{flowId, userId};
    async::detach(pump(), "shell overlay");
}

void ShellOverlay::verificationCancelled(const QString& userId, const QString& flowId)
{
    Q_UNUSED(userId)
    if (m_pendingApproval && m_pendingApproval->flowId == flowId)
        m_pendingApproval.reset();
}

std::vector<InviteEntry> ShellOverlay::offeredInvites() const
{
    std::vector<InviteEntry> out;
    if (!env().invites)
        return out;
    for (auto& invite : env().invites->invites()) {
        if (invite.id)
            out.push_back(std::move(invite));
    }
    return out;
}

void ShellOverlay::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

Future<void> ShellOverlay::pump()
{
    if (m_busy || !m_started)
        co_return;
    QPointer<ShellOverlay> self(this);
    std::vector<InviteEntry> invites = offeredInvites();
    // Whole entries are compared in order: after dismissing invitations 1 and 2, a list of 1, 2
    // and 3 lifts the hold and all three are offered. An emptied list lifts it too.
    if (m_heldBack && *m_heldBack != invites)
        m_heldBack.reset();
    const bool offerInvites = !invites.empty() && !m_heldBack;
    if (!m_pendingApproval && !offerInvites)
        co_return;
    setBusy(true);
    try {
        if (m_pendingApproval) {
            Approval approval = *m_pendingApproval;
            // Cleared before the prompt shows, so a request arriving meanwhile is kept for the
            // next round.
            m_pendingApproval.reset();
            Future<void> shown = showApproval(std::move(approval));
            co_await shown;
        } else {
            Future<void> shown = showInvites(std::move(invites));
            co_await shown;
        }
    } catch (...) {
        // Left set, the flag would make every later pump return at once.
        if (self)
            self->setBusy(false);
        throw;
    }
    if (!self)
        co_return;
    setBusy(false);
    // Picks up what arrived while the prompt was open, since pumps started then did nothing.
    Future<void> again = pump();
    co_await again;
}

Future<void> ShellOverlay::showApproval(Approval approval)
{
    QPointer<ShellOverlay> self(this);
    Future<bool> flow = env().hooks.openDeviceApproval(approval.flowId, approval.userId);
    const bool connected = co_await flow;
    if (connected && self)
        emit self->deviceConnected();
}

Future<void> ShellOverlay::showInvites(std::vector<InviteEntry> invites)
{
    QPointer<ShellOverlay> self(this);
    // Copied before the move below, to be held back if the user dismisses the modal.
    const std::vector<InviteEntry> offered = invites;
    m_modal = new InviteModalModel(std::move(invites), m_router, env());
    emit inviteModalChanged();
    Future<void> closed = m_modal->closed();
    co_await closed;
    if (!self)
        co_return;
    if (m_modal && m_modal->dismissed())
        m_heldBack = offered;
    if (m_modal)
        m_modal->deleteLater();
    // Cleared before the signal, so QML reads null although the object lives until the event loop
    // deletes it.
    m_modal = nullptr;
    emit inviteModalChanged();
}

} // namespace pellum::app
