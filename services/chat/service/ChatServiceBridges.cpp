// The chat service's side of the bridge accounts: contacts refreshed once an account is
// connected, a watch while one is connecting, and chat screens refreshed after the contact
// book changed.
#include "services/chat/service/ChatService.h"

#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/chat/api/BridgeApi.h"
#include "services/chat/data/repository/Bridges.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/import/ChatImports.h"
#include "services/chat/service/ChatContacts.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatSync.h"

#include <QtCore/QPointer>

#include <algorithm>

namespace pellum::chat {

namespace {

constexpr async::Clock::Duration kConnectingWatchPeriod{30000};
constexpr int kConnectingWatchTicks = 10;
const std::string kContactsKey = "chat_service";

bool anyBridgeIn(const Bridges& bridges, BridgeState state)
{
    const auto all = bridges.all();
    return std::any_of(all.begin(), all.end(), [state](const ChatBridge& b) { return b.state == state; });
}

} // namespace

Bridges& ChatService::bridges()
{
    return m_deps.repository().bridges();
}

QUrl ChatService::homeserverUri()
{
    return m_deps.repository().homeserverUri();
}

void ChatService::setContacts(std::shared_ptr<ChatContacts> contacts)
{
    m_contacts = std::move(contacts);
}

void ChatService::setImports(ChatImports* imports)
{
    m_imports = imports;
    // The chat screens may start the service before the registry hands the tracker over.
    if (m_imports && m_bridgeSideStarted)
        m_imports->start();
}

void ChatService::startBridgeSide()
{
    ChatRepository& repository = m_deps.repository();
    if (!repository.hasBridges())
        return;
    m_bridgeSideStarted = true;
    const QPointer<ChatService> self(this);
    repository.bridges().chatServiceListener = [self] {
        if (self)
            self->onBridgesChanged();
    };
    if (m_contacts)
        m_contacts->setContactsUpdatedCallback(kContactsKey, [self] {
            if (self)
                self->onContactsUpdated();
        });
    if (m_imports)
        m_imports->start();
    onBridgesChanged();
}

void ChatService::stopBridgeSide()
{
    m_bridgeSideStarted = false;
    m_connectingWatchTimer.reset();
    ChatRepository& repository = m_deps.repository();
    if (repository.hasBridges())
        repository.bridges().chatServiceListener = [] {};
    if (m_contacts)
        m_contacts->disposeContactsUpdatedCallback(kContactsKey);
    if (m_imports)
        m_imports->stop();
}

void ChatService::onBridgesChanged()
{
    Bridges& accounts = bridges();
    if (m_contacts && anyBridgeIn(accounts, BridgeState::connected))
        async::detach(m_contacts->syncContacts(), "CHAT SERVICE: contact sync");
    watchConnecting();
}

void ChatService::watchConnecting()
{
    if (!anyBridgeIn(bridges(), BridgeState::connecting)) {
        m_connectingWatchTimer.reset();
        return;
    }
    if (m_connectingWatchTimer)
        return;
    const auto id = ++m_nextTimerId;
    m_connectingWatchTimer = id;
    m_connectingWatchTicks = 0;
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [this, self = QPointer<ChatService>(this), id, weakTick = std::weak_ptr<std::function<void()>>(tick)] {
        if (!self || m_connectingWatchTimer != id)
            return;
        if (++m_connectingWatchTicks > kConnectingWatchTicks) {
            m_connectingWatchTimer.reset();
            return;
        }
        auto again = weakTick.lock();
        if (again)
            async::Clock::schedule(kConnectingWatchPeriod, [again] { (*again)(); });
        for (Network* network : bridges().networks()) {
            Future<void> check = network->sync();
            check.onComplete([check] {
                if (check.hasError())
                    qCCritical(lcChatService).noquote()
                        << logging::text("CHAT SERVICE: bridge check failed", check.error());
            });
        }
    };
    // The scheduled call owns the tick; the tick only refers to itself weakly.
    async::Clock::schedule(kConnectingWatchPeriod, [tick] { (*tick)(); });
}

void ChatService::onContactsUpdated()
{
    m_queries->clearMemberCache();
    Future<std::vector<QString>> visible = m_queries->fetchVisibleRoomIds();
    visible.onComplete([this, self = QPointer<ChatService>(this), visible] {
        if (!self)
            return;
        if (visible.hasError()) {
            qCCritical(lcChatService).noquote()
                << logging::text("CHAT SERVICE: reading rooms after a contacts change failed", visible.error());
            return;
        }
        QStringList ids;
        for (const auto& id : visible.result())
            ids.append(id);
        m_sync->notifyRoomsUpdated(ids);
    });
}

} // namespace pellum::chat
