#pragma once

#include "core/async/Future.h"
#include "features/chat/configuration/ChatEncryptionStep.h"
#include "features/chat/encryption/ChatEncryptionFlow.h"
#include "features/chat/encryption/ChatEncryptionPorts.h"
#include "features/chat/encryption/ChatEncryptionScope.h"
#include "features/chat/encryption/DeviceApprovalFlow.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>
#include <optional>

namespace pellum::chat {

//! \brief Opens the encryption flow and the device approval and announces them; the
//! window's dialog host shows each in the set-up dialog. One of each at a time. The
//! program builds one for its window and gives it to the window's QML engine, where QML
//! finds it as the singleton `ChatEncryptionHost` and the encryption scopes QML makes take
//! their dependencies from it.
class ChatEncryptionHost : public QObject
{
    Q_OBJECT
    //! The encryption flow on show; null when none.
    Q_PROPERTY(pellum::chat::ChatEncryptionFlow* flow READ flow NOTIFY flowChanged)
    //! The device approval on show; null when none.
    Q_PROPERTY(pellum::chat::DeviceApprovalFlow* approval READ approval NOTIFY approvalChanged)

public:
    explicit ChatEncryptionHost(ChatEncryptionPorts ports, QObject* parent = nullptr);
    ~ChatEncryptionHost() override;

    ChatEncryptionFlow* flow() const { return m_flow; }
    DeviceApprovalFlow* approval() const { return m_approval; }
    const ChatEncryptionPorts& ports() const { return m_ports; }

    //! What the program's scopes, banners and gates run on.
    ChatEncryptionScope::Dependencies scopeDependencies();
    Future<ChatEncryptionStatus> readStatus();
    //! The encryption flow for \a intent from \a entryPoint: true when it succeeded, false
    //! when closed by its buttons, none when dismissed from outside (or one is on show).
    Future<std::optional<bool>> openFlow(QString entryPoint, ChatEncryptionIntent intent);
    //! The approval of verification \a flowId of \a userId: true when it completed.
    Future<bool> openApproval(QString flowId, QString userId);
    //! The encryption step of the chat set-up over this host.
    std::shared_ptr<ChatEncryptionStep> setupStep();

    //! The dialog host's flow dialog went away without the flow closing it.
    Q_INVOKABLE void flowDismissed();

signals:
    void flowChanged();
    void approvalChanged();

private:
    void endFlow(std::optional<bool> result);
    void endApproval(bool result);

    ChatEncryptionPorts m_ports;
    QPointer<ChatEncryptionFlow> m_flow;
    std::optional<Completer<std::optional<bool>>> m_flowEnded;
    QPointer<DeviceApprovalFlow> m_approval;
    std::optional<Completer<bool>> m_approvalEnded;
};

} // namespace pellum::chat
