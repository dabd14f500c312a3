#include "features/chat/configuration/ChatOnboarding.h"

#include "services/analytics/models/AnalyticsFlow.h"
#include "features/chat/configuration/ChatEncryptionStep.h"
#include "services/chat/data/repository/Bridges.h"

#include <algorithm>

namespace pellum::chat {

std::string chatEncryptionStatusName(ChatEncryptionStatus status)
{
    switch (status) {
    case ChatEncryptionStatus::loading: return "loading";
    case ChatEncryptionStatus::failed: return "failed";
    case ChatEncryptionStatus::setup: return "setup";
    case ChatEncryptionStatus::ready: return "ready";
    case ChatEncryptionStatus::recovery: return "recovery";
    }
    return "loading";
}

ChatOnboarding::ChatOnboarding(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

bool ChatOnboarding::anyLinked() const
{
    Bridges* bridges = m_deps.bridges ? m_deps.bridges() : nullptr;
    if (!bridges)
        return false;
    const auto& accounts = bridges->whatsAppNetwork().bridges();
    return std::any_of(accounts.begin(), accounts.end(), [](const ChatBridge& b) {
        return b.state == BridgeState::connected || b.state == BridgeState::connecting;
    });
}

Future<void> ChatOnboarding::open(QString entryPoint, std::function<bool()> stillShown)
{
    Future<ChatEncryptionStatus> read = m_deps.encryption->readStatus();
    const ChatEncryptionStatus status = co_await read;
    if (!stillShown())
        co_return;
    analytics::AnalyticsFlow flow(m_deps.track, "chat_setup", entryPoint.toStdString(),
                           {{"encryption_status", chatEncryptionStatusName(status)}});
    if (status == ChatEncryptionStatus::setup || status == ChatEncryptionStatus::recovery) {
        flow.stepViewed("encryption");
        const auto intent = status == ChatEncryptionStatus::setup ? ChatEncryptionIntent::setup
                                                                  : ChatEncryptionIntent::recover;
        Future<bool> verified = m_deps.encryption->open(QStringLiteral("chat_setup"), intent);
        const bool ok = co_await verified;
        if (!ok || !stillShown()) {
            flow.cancel();
            co_return;
        }
    }
    flow.stepViewed("networks");
    Future<void> shown = m_deps.showNetworks();
    co_await shown;
    if (anyLinked())
        flow.complete();
    else
        flow.cancel();
}

} // namespace pellum::chat
