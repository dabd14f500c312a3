/*
 * Keeps the accounts of the bridged networks in memory, deletes their rows on request and tells
 * listeners about changes. Accounts live in the Network objects, and an account's network field
 * decides which list it belongs to. Setting or removing an account edits that list first and ends
 * in one shared notification pass. Syncing hands the network's API to the callback given at
 * construction and does not notify by itself.
 */
#include "services/chat/data/repository/Bridges.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/chat/api/BridgeApi.h"
#include "services/chat/data/tables/ChatBridgeDataAccess.h"

#include <algorithm>

namespace pellum::chat {

namespace {

// Stops any exception here, so the caller's pass goes on with the next listener. An unset listener
// is skipped.
void callGuarded(const Bridges::Listener& listener, const char* failureLine)
{
    if (!listener)
        return;
    try {
        listener();
    } catch (...) {
        // No stack trace is at hand in C++; the line keeps its shape.
        qCCritical(lcChatData).noquote() << logging::text(std::string(failureLine) + errorText(std::current_exception())
                                                          + " , stackTrace: ");
    }
}

} // namespace

Network::Network(QString id, std::unique_ptr<BridgeApi> api, SyncCallback sync)
    : m_id(std::move(id)), m_api(std::move(api)), m_sync(std::move(sync))
{
}

Network::~Network() = default;

Future<void> Network::sync()
{
    // Without a callback a sync completes at once and changes nothing; an error from the callback
    // reaches whoever awaits the sync.
    if (!m_sync)
        co_return;
    Future<void> done = m_sync(*m_api);
    co_await done;
}

Bridges::Bridges(Dependencies dependencies) : m_deps(std::move(dependencies))
{
    auto api = std::make_unique<WhatsAppBridgeApi>(
        BridgeApi::Dependencies{m_deps.repository, m_deps.homeserver, m_deps.http});
    m_whatsApp = std::make_unique<Network>(QStringLiteral("whatsapp"), std::move(api), m_deps.sync);
}

Bridges::~Bridges() = default;

// Gives null for an unknown id, which the callers must test for.
Network* Bridges::networkWithId(const QString& id) const
{
    for (Network* network : networks())
        if (network->id() == id)
            return network;
    return nullptr;
}

std::vector<ChatBridge> Bridges::linked() const
{
    std::vector<ChatBridge> out;
    for (const Network* network : networks())
        for (const auto& account : network->bridges())
            if (account.isLinked())
                out.push_back(account);
    return out;
}

std::vector<ChatBridge> Bridges::all() const
{
    std::vector<ChatBridge> out;
    for (const Network* network : networks())
        out.insert(out.end(), network->bridges().begin(), network->bridges().end());
    return out;
}

void Bridges::set(ChatBridge account)
{
    Network* network = networkWithId(account.network);
    if (!network)
        return;
    auto& list = network->m_bridges;
    // Matching by id keeps an updated account at its old position, so list order changes only when
    // a new account is appended.
    auto it = std::find_if(list.begin(), list.end(), [&](const ChatBridge& b) { return b.id == account.id; });
    if (it != list.end())
        *it = std::move(account);
    else
        list.push_back(std::move(account));
    notifyListeners();
}

// The account is taken by value because the coroutine still needs its id after suspending. It
// leaves the list before the row is deleted, so code running during the wait no longer sees it.
// Listeners are told at the end even if the delete failed or no account matched.
Future<void> Bridges::remove(ChatBridge account, bool skipStorage)
{
    if (Network* network = networkWithId(account.network))
        std::erase_if(network->m_bridges, [&](const ChatBridge& b) { return b.id == account.id; });
    if (!skipStorage && m_deps.access) {
        try {
            Future<bool> deleted = m_deps.access().remove(account.id);
            co_await deleted;
        } catch (...) {
            qCCritical(lcChatData).noquote()
                << logging::text("Bridge storage delete failed: " + errorText(std::current_exception())
                                 + "\nbridgeId=" + account.id.toStdString());
        }
    }
    notifyListeners();
}

Future<void> Bridges::syncBridge(Network& network)
{
    Future<void> done = network.sync();
    co_await done;
}

// Handles count up from 1, so 0 can stand for no listener in the caller's hands.
std::uint64_t Bridges::addListener(Listener listener)
{
    const auto handle = ++m_nextListener;
    m_listeners.emplace_back(handle, std::move(listener));
    return handle;
}

// An unknown or already removed handle changes nothing.
void Bridges::removeListener(std::uint64_t handle)
{
    std::erase_if(m_listeners, [handle](const auto& entry) { return entry.first == handle; });
}

// Because the pass uses a copy, a listener removed by an earlier one is still called this time,
// and one added during the pass waits for the next change.
void Bridges::notifyListeners()
{
    callGuarded(chatServiceListener, "Bridge chat service listener error: ");
    callGuarded(chatScreenListener, "Bridge chat screen listener error: ");
    callGuarded(networkScreenListener, "Bridge network screen listener error: ");
    // A listener may add or remove listeners; the pass runs over the list as it was.
    const auto listeners = m_listeners;
    for (const auto& [handle, listener] : listeners)
        callGuarded(listener, "Bridge listener error: ");
    emit changed();
}

} // namespace pellum::chat
