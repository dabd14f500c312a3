#pragma once

#include "app/shell/InviteModalModel.h"
#include "app/shell/ShellHost.h"
#include "app/shell/ShellPorts.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/QQmlEngine>

#include <optional>
#include <vector>

namespace pellum::app {


class Router;

//! \brief Queues what needs the user's attention over every signed-in screen: requests
//! of the user's other devices to be approved, then pending workspace invitations, one
//! prompt at a time.
//!
//! A request that arrives while a prompt shows replaces any earlier unshown one; a
//! request cancelled before it showed is dropped. After the invitation modal was
//! dismissed, the same invitations are not offered again until the list changes.
//!
//! It runs on the ports of its shell's host; one that QML makes takes the host from its
//! engine when QML begins it (`ShellHost`).
class ShellOverlay : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QObject* router READ router WRITE setRouter NOTIFY routerChanged)
    Q_PROPERTY(pellum::app::InviteModalModel* inviteModal READ inviteModal NOTIFY inviteModalChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    //! For QML, which gives it its engine's host.
    explicit ShellOverlay(QObject* parent = nullptr);
    explicit ShellOverlay(ShellHost& host, QObject* parent = nullptr);
    ~ShellOverlay() override;

    void classBegin() override;
    void componentComplete() override {}

    QObject* router() const;
    void setRouter(QObject* router);
    InviteModalModel* inviteModal() const { return m_modal; }
    bool busy() const { return m_busy; }

    //! Registers for workspace changes and looks for pending prompts.
    Q_INVOKABLE void start();
    //! The chat service could not start: device approvals are not offered in this shell.
    void chatInitFailed();
    //! Another device asks to be approved. Only the signed-in user's own account is
    //! offered: the prompt tells the user it is their account.
    Q_INVOKABLE void verificationRequested(const QString& userId, const QString& flowId);
    Q_INVOKABLE void verificationCancelled(const QString& userId, const QString& flowId);

    //! Shows what is pending, one prompt after the other, until nothing is left.
    Future<void> pump();

signals:
    void routerChanged();
    void inviteModalChanged();
    void busyChanged();
    //! A device was approved: the shell shows "chat_config.toast_connected".
    void deviceConnected();

private:
    struct Approval
    {
        QString flowId;
        QString userId;
    };
    std::vector<InviteEntry> offeredInvites() const;
    void setBusy(bool busy);
    Future<void> showInvites(std::vector<InviteEntry> invites);
    Future<void> showApproval(Approval approval);
    const ShellEnvironment& env() const;

    QPointer<ShellHost> m_host;
    QPointer<Router> m_router;
    bool m_started = false;
    bool m_busy = false;
    bool m_approvalsAvailable = true;
    std::optional<Approval> m_pendingApproval;
    //! The invitations as they were when the modal was last dismissed.
    std::optional<std::vector<InviteEntry>> m_heldBack;
    QPointer<InviteModalModel> m_modal;
};

} // namespace pellum::app
