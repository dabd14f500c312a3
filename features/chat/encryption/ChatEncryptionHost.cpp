/*
 * Keeps at most one encryption flow and one device approval open, and turns the end of each into
 * the completion of a future held by whoever opened it. Opening creates the object, stores a fresh
 * completer and then signals the change; ending clears the pointer, signals, and completes last.
 * The set-up step and the scope's callbacks hold the host through QPointer, so they fall back to a
 * default answer or do nothing once it is destroyed.
 */
#include "features/chat/encryption/ChatEncryptionHost.h"

#include "features/chat/encryption/ChatEncryptionFlow.h"
#include "features/chat/encryption/DeviceApprovalFlow.h"

#include <QtCore/QCoreApplication>

namespace pellum::chat {

namespace {

//! The set-up's encryption step: the status read and the flow of this host.
class HostEncryptionStep : public ChatEncryptionStep
{
public:
    explicit HostEncryptionStep(ChatEncryptionHost* host) : m_host(host) {}

    Future<ChatEncryptionStatus> readStatus() override
    {
        if (!m_host)
            return Future<ChatEncryptionStatus>::ready(ChatEncryptionStatus::recovery);
        return m_host->readStatus();
    }
    Future<bool> open(QString surface, ChatEncryptionIntent intent) override
    {
        QPointer<ChatEncryptionHost> host = m_host;
        // The lambda captures nothing and takes its values as parameters, because the coroutine
        // frame keeps parameters while captures would die with the temporary lambda at the first
        // suspension.
        return [](QPointer<ChatEncryptionHost> host, QString surface, ChatEncryptionIntent intent) -> Future<bool> {
            if (!host)
                co_return false;
            Future<std::optional<bool>> opened = host->openFlow(std::move(surface), intent);
            // An empty result, from a refused opening or a dismissal, becomes false here, so the
            // step cannot tell it from a flow that closed with false.
            co_return (co_await opened).value_or(false);
        }(host, std::move(surface), intent);
    }

private:
    QPointer<ChatEncryptionHost> m_host;
};

} // namespace

ChatEncryptionHost::ChatEncryptionHost(ChatEncryptionPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports))
{
}

ChatEncryptionHost::~ChatEncryptionHost()
{
    // The program's host ends after the application: what it still shows then is left to
    // the process's end.
    if (!QCoreApplication::instance())
        return;
    // Both objects are created without a parent, so the host has to delete what is still open;
    // deleting null does nothing.
    delete m_flow.data();
    delete m_approval.data();
}

ChatEncryptionScope::Dependencies ChatEncryptionHost::scopeDependencies()
{
    ChatEncryptionScope::Dependencies deps;
    deps.backend = m_ports.backend.get();
    deps.registerProperty = m_ports.registerProperty;
    QPointer<ChatEncryptionHost> self(this);
    deps.open = [self](QString surface, ChatEncryptionIntent intent) -> Future<std::optional<bool>> {
        if (!self)
            return Future<std::optional<bool>>::ready(std::nullopt);
        return self->openFlow(std::move(surface), intent);
    };
    deps.watchFlows = [self](QObject* context, std::function<void()> ended) {
        if (!self)
            return;
        // The signal also fires on opening, hence the check that no flow is left. Passing the
        // context as receiver drops the connection when that object is destroyed.
        connect(self.data(), &ChatEncryptionHost::flowChanged, context, [self, ended] {
            if (self && !self->flow())
                ended();
        });
        connect(self.data(), &ChatEncryptionHost::approvalChanged, context, [self, ended] {
            if (self && !self->approval())
                ended();
        });
    };
    return deps;
}

Future<ChatEncryptionStatus> ChatEncryptionHost::readStatus()
{
    if (!m_ports.backend)
        return Future<ChatEncryptionStatus>::ready(ChatEncryptionStatus::loading);
    return readChatEncryptionStatus(*m_ports.backend, m_ports.registerProperty);
}

std::shared_ptr<ChatEncryptionStep> ChatEncryptionHost::setupStep()
{
    return std::make_shared<HostEncryptionStep>(this);
}

Future<std::optional<bool>> ChatEncryptionHost::openFlow(QString entryPoint, ChatEncryptionIntent intent)
{
    // A second opening does not join the running flow: it gets an empty result at once.
    if (m_flow || !m_ports.backend)
        return Future<std::optional<bool>>::ready(std::nullopt);
    auto* flow = new ChatEncryptionFlow(m_ports, intent, std::move(entryPoint));
    connect(flow, &ChatEncryptionFlow::closed, this, [this](bool result) { endFlow(result); });
    m_flow = flow;
    m_flowEnded.emplace();
    emit flowChanged();
    return m_flowEnded->future();
}

void ChatEncryptionHost::flowDismissed()
{
    if (m_flow)
        m_flow->dismiss();
    // The opener receives an empty result instead of true or false. If the flow was already ended,
    // this call returns early.
    endFlow(std::nullopt);
}

void ChatEncryptionHost::endFlow(std::optional<bool> result)
{
    if (!m_flow)
        return;
    ChatEncryptionFlow* flow = m_flow;
    m_flow = nullptr;
    // Deletion is deferred because this can run inside the flow's own closed signal, where
    // deleting the sender directly would be unsafe.
    flow->deleteLater();
    emit flowChanged();
    if (m_flowEnded) {
        // The completer is taken out of the member before completing, so code resumed by it can
        // open a new flow without its new completer being reset here.
        Completer<std::optional<bool>> ended = *m_flowEnded;
        m_flowEnded.reset();
        ended.complete(result);
    }
}

Future<bool> ChatEncryptionHost::openApproval(QString flowId, QString userId)
{
    // An approval may run beside an encryption flow, but not beside another approval. Refusal
    // yields false, the same value as an approval that closed with false.
    if (m_approval || !m_ports.backend)
        return Future<bool>::ready(false);
    auto* approval = new DeviceApprovalFlow(m_ports, std::move(flowId), std::move(userId));
    connect(approval, &DeviceApprovalFlow::closed, this, [this](bool result) { endApproval(result); });
    m_approval = approval;
    m_approvalEnded.emplace();
    emit approvalChanged();
    return m_approvalEnded->future();
}

void ChatEncryptionHost::endApproval(bool result)
{
    if (!m_approval)
        return;
    DeviceApprovalFlow* approval = m_approval;
    // Cleared before the signal, so listeners already see no approval and a repeated call stops at
    // the check above.
    m_approval = nullptr;
    approval->deleteLater();
    emit approvalChanged();
    if (m_approvalEnded) {
        Completer<bool> ended = *m_approvalEnded;
        m_approvalEnded.reset();
        ended.complete(result);
    }
}

} // namespace pellum::chat
