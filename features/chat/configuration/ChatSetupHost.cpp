#include "features/chat/configuration/ChatSetupHost.h"

#include "core/async/Async.h"
#include "features/chat/configuration/ChatEncryptionStep.h"
#include "features/chat/configuration/ChatOnboarding.h"
#include "services/chat/data/repository/Bridges.h"

#include <QtCore/QCoreApplication>
#include <QtQml/QQmlEngine>

namespace pellum::chat {

ChatSetupHost::ChatSetupHost(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    if (!m_deps.encryption)
        m_deps.encryption = std::make_shared<ReadyChatEncryptionStep>();
    ChatOnboarding::Dependencies onboarding;
    onboarding.encryption = m_deps.encryption.get();
    onboarding.showNetworks = [this] { return showNetworks(); };
    onboarding.bridges = m_deps.bridges;
    onboarding.track = m_deps.track;
    m_onboarding = std::make_unique<ChatOnboarding>(std::move(onboarding));
}

ChatSetupHost::~ChatSetupHost()
{
    // The program's host ends after the application and the chat services: what it still
    // shows then is left to the process's end, as its end would touch them.
    if (!QCoreApplication::instance())
        return;
    delete m_flow.data();
    delete m_networks.data();
}

void ChatSetupHost::openOnboarding(const QString& entryPoint)
{
    async::detach(runOnboarding(entryPoint), "CHAT CONFIG: chat set-up");
}

Future<void> ChatSetupHost::runOnboarding(QString entryPoint)
{
    // One set-up at a time: a second request while one is on show changes nothing.
    if (m_networks)
        return Future<void>::ready();
    return m_onboarding->open(std::move(entryPoint), [] { return true; });
}

ChatNetworkList* ChatSetupHost::makeList(QString surface, QObject* parent)
{
    ChatNetworkList::Dependencies deps;
    deps.bridges = m_deps.bridges ? m_deps.bridges : std::function<Bridges*()>([] { return nullptr; });
    deps.initialize = m_deps.initialize;
    deps.track = m_deps.track;
    deps.openFlow = [this](QString flowSurface, std::optional<QString> reconnectLoginId, std::optional<QString> phone) {
        return openFlow(std::move(flowSurface), std::move(reconnectLoginId), std::move(phone));
    };
    return new ChatNetworkList(std::move(deps), std::move(surface), parent);
}

Future<void> ChatSetupHost::showNetworks()
{
    auto* list = makeList(QStringLiteral("chat_setup"), nullptr);
    // A link made or dropped in the set-up closes its dialog.
    connect(list, &ChatNetworkList::linksChanged, this, &ChatSetupHost::networksClosed);
    m_networks = list;
    m_networksClosed.emplace();
    list->start();
    emit networksChanged();
    return m_networksClosed->future();
}

ChatNetworkList* ChatSetupHost::networkList(const QString& surface, QObject* owner)
{
    auto* list = makeList(surface, owner);
    // Its owner ends it, never the script engine's collector.
    QQmlEngine::setObjectOwnership(list, QQmlEngine::CppOwnership);
    list->start();
    return list;
}

void ChatSetupHost::networksClosed()
{
    if (!m_networks)
        return;
    m_networks->deleteLater();
    m_networks = nullptr;
    emit networksChanged();
    if (m_networksClosed) {
        Completer<void> closed = *m_networksClosed;
        m_networksClosed.reset();
        closed.complete();
    }
}

Future<std::optional<bool>> ChatSetupHost::openFlow(QString surface, std::optional<QString> reconnectLoginId,
                                                    std::optional<QString> phone)
{
    Bridges* bridges = m_deps.bridges ? m_deps.bridges() : nullptr;
    if (!bridges || m_flow)
        return Future<std::optional<bool>>::ready(std::nullopt);
    ChatNetworkFlow::Dependencies deps;
    deps.network = &bridges->whatsAppNetwork();
    deps.prepareForNetwork = m_deps.prepareForNetwork;
    deps.beginImport = m_deps.beginImport;
    deps.track = m_deps.track;
    deps.copyText = m_deps.copyText;
    deps.lifecycle = m_deps.lifecycle ? m_deps.lifecycle() : nullptr;
    auto* flow = new ChatNetworkFlow(std::move(deps), {std::move(surface), std::move(reconnectLoginId), std::move(phone)});
    connect(flow, &ChatNetworkFlow::closed, this, [this](bool result) { endFlow(result); });
    m_flow = flow;
    m_flowEnded.emplace();
    emit flowChanged();
    return m_flowEnded->future();
}

void ChatSetupHost::flowDismissed()
{
    endFlow(std::nullopt);
}

void ChatSetupHost::endFlow(std::optional<bool> result)
{
    if (!m_flow)
        return;
    ChatNetworkFlow* flow = m_flow;
    m_flow = nullptr;
    // Closing it here ends its waits before it goes.
    flow->blockSignals(true);
    flow->close(false);
    flow->deleteLater();
    emit flowChanged();
    if (m_flowEnded) {
        Completer<std::optional<bool>> ended = *m_flowEnded;
        m_flowEnded.reset();
        ended.complete(result);
    }
}

} // namespace pellum::chat
