// The repository's side of the bridge accounts: loading at start, the sync of a network
// against its bridge's whoami, reloads after the core changed the rows, and the wipe.
#include "services/chat/data/repository/ChatRepository.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/chat/api/BridgeApi.h"
#include "services/chat/data/repository/Bridges.h"
#include "services/chat/data/repository/LocalChatRepository.h"
#include "services/chat/data/tables/ChatBridgeDataAccess.h"
#include "services/chat/data/tables/ChatRoomWriteDataAccess.h"

#include <QtCore/QSet>

#include <algorithm>

namespace pellum::chat {

using namespace bridge_api;

namespace {

// Serves both as the network value of the stored account rows and as the network name in
// analytics, so another text here would no longer match rows already written.
const QString kWhatsApp = QStringLiteral("whatsapp");

// Turns table rows into model accounts, one per row and in the same order. The result owns its
// accounts, which lets the load and reload loops move each one into the model.
std::vector<ChatBridge> accountsOf(const std::vector<ChatBridgeRow>& rows)
{
    std::vector<ChatBridge> out;
    out.reserve(rows.size());
    for (const auto& row : rows)
        out.push_back(ChatBridge::fromRow(row));
    return out;
}

// Returns a pointer into the list itself, or null when nothing matches. The pointer holds only
// while that list lives unchanged, which is why syncBridge keeps its stored and in-memory accounts
// in const locals for the whole comparison.
template<typename List, typename Pred>
const ChatBridge* findFirst(const List& list, Pred pred)
{
    auto it = std::find_if(list.begin(), list.end(), pred);
    return it == list.end() ? nullptr : &*it;
}

} // namespace

Bridges& ChatRepository::bridges() const
{
    if (!m_bridges)
        throw StateError("The bridge accounts are not loaded yet");
    return *m_bridges;
}

// Builds the account model on the first call, then fills it from the stored rows without asking a
// bridge. The model exists before the rows are read, so if a read throws, the next call skips the
// construction and only loads again.
Future<void> ChatRepository::loadBridges()
{
    if (!m_bridges) {
        Bridges::Dependencies deps;
        // The callbacks capture this object, which owns the model. The local store is looked up at
        // each call instead of being captured, so a replaced local repository is picked up.
        deps.repository = [this]() -> ChatRepository& { return *this; };
        deps.homeserver = m_deps.homeserver;
        deps.http = m_deps.http;
        deps.access = [this]() -> ChatBridgeDataAccess& { return local().bridges(); };
        deps.sync = [this](BridgeApi& api) { return syncBridge(api); };
        m_bridges = std::make_unique<Bridges>(std::move(deps));
    }
    for (Network* network : m_bridges->networks()) {
        Future<std::vector<ChatBridgeRow>> rows = local().bridges().getByNetwork(network->id());
        for (auto& account : accountsOf(co_await rows))
            m_bridges->set(std::move(account));
    }
}

// Does nothing when no analytics callback was given. Both states go out in lower case, so
// "Removed" and "removed" count as one value.
void ChatRepository::trackBridgeState(const QString& state, const QString& previousState)
{
    if (m_deps.track)
        m_deps.track(analytics::AnalyticsEvent::chatNetworkStateChanged,
                     {{"network", kWhatsApp}, {"state", state.toLower()}, {"previous_state", previousState.toLower()}});
}

Future<void> ChatRepository::syncBridges()
{
    if (!m_bridges)
        co_return;
    // The runs are collected before any is awaited, so one slow bridge does not hold back the
    // start of the next. Because syncBridge catches its own errors, a failing network does not
    // make the joint wait fail.
    std::vector<Future<void>> runs;
    for (Network* network : m_bridges->networks())
        runs.push_back(syncBridge(network->api()));
    Future<void> all = async::whenAll(std::move(runs));
    co_await all;
}

// Asks the bridge first, compares its logins with the rows and with memory, writes the rows, and
// only then reports changes and updates memory. With rows A and B and logins B and C, A is
// removed, B keeps its row's key and C becomes a new account.
Future<void> ChatRepository::syncBridge(BridgeApi& api)
{
    try {
        // Runs up to four times under the retry policy. When it finally throws, control goes to
        // the catch below before any row or account in memory has been touched.
        Future<Whoami> asked = executeWithRetry<Whoami>([&api] { return api.whoami(); },
                                                        "Validate WhatsAppBridgeApi authentication");
        const Whoami who = co_await asked;

        ChatBridgeDataAccess& store = local().bridges();
        Future<std::vector<ChatBridgeRow>> rowsRead = store.getByNetwork(kWhatsApp);
        const std::vector<ChatBridge> stored = accountsOf(co_await rowsRead);
        Bridges& model = bridges();
        const std::vector<ChatBridge> inMemory = model.whatsAppNetwork().bridges();

        // Holds the login ids the bridge still reports; a stored account whose bridge id is not
        // among them counts as removed. An account without a bridge id is left out of that
        // comparison. An empty answer from the bridge marks every stored account that has a bridge
        // id.
        QSet<QString> seen;
        for (const auto& login : who.logins)
            seen.insert(login.id);
        std::vector<ChatBridge> removed;
        for (const auto& account : stored)
            if (account.bridgeId && !seen.contains(*account.bridgeId))
                removed.push_back(account);

        // The chat list hides the room the bridge bot manages the accounts in.
        if (who.managementRoom && !who.logins.empty()) {
            Future<bool> marked = local().roomWrites().markManagementRoom(*who.managementRoom);
            co_await marked;
        }

        std::vector<ChatBridge> updated;
        std::vector<std::pair<QString, QString>> stateChanges;
        for (const auto& login : who.logins) {
            // Logins are matched by bridge id, not by row key, since the two can differ. The
            // stored row takes precedence over the account in memory for the values carried over.
            const ChatBridge* row = findFirst(stored, [&](const ChatBridge& b) { return b.bridgeId == login.id; });
            const ChatBridge* held = findFirst(inMemory, [&](const ChatBridge& b) { return b.bridgeId == login.id; });
            ChatBridge account;
            account.network = kWhatsApp;
            // An account keeps the key of its row; a new one is keyed by its login id.
            account.id = row ? row->id : held ? held->id : login.id;
            account.bridgeId = login.id;
            account.networkName = who.network.displayname;
            account.url = who.network.networkUrl;
            account.icon = who.network.networkIcon;
            account.bridgeBot = who.bridgeBot;
            account.commandPrefix = who.commandPrefix;
            account.managementRoom = who.managementRoom;
            account.state = bridgeStateFromString(loginStateEventText(login.state.stateEvent));
            // The login carries no sync status, so the known one is kept; otherwise each sync
            // would put an account back to syncing. Only an account found neither in the table nor
            // in memory starts there.
            account.syncStatus = row ? row->syncStatus : held ? held->syncStatus : BridgeSyncStatus::syncing;
            account.errorMessage = login.state.error ? login.state.error : row ? row->errorMessage : std::nullopt;
            account.stateInfo = login.state.message;
            account.space = login.spaceRoom;
            account.phone = login.profile.phone;
            account.email = login.profile.email;
            account.username = login.profile.username;
            account.name = login.profile.name;
            account.avatar = login.profile.avatar;
            // A change is measured against the stored row, so a new account reports none. The pair
            // holds the new state first and the previous one second, the order trackBridgeState
            // takes them in.
            if (row && row->state != account.state)
                stateChanges.emplace_back(bridgeStateText(account.state), bridgeStateText(row->state));
            updated.push_back(std::move(account));
        }

        // Removals and writes in one transaction; memory follows once it is committed.
        std::vector<ChatBridgesCompanion> rows;
        rows.reserve(updated.size());
        for (const auto& account : updated)
            rows.push_back(account.toCompanion());
        Future<void> written = store.syncNetwork(kWhatsApp, std::move(rows));
        co_await written;

        // Reached only after the write has succeeded, so a failed write reports no removal and
        // leaves the accounts in memory as they were.
        for (const auto& account : removed) {
            trackBridgeState(QStringLiteral("removed"), bridgeStateText(account.state));
            Future<void> gone = model.remove(account, true);
            co_await gone;
        }
        for (const auto& [state, previous] : stateChanges)
            trackBridgeState(state, previous);
        for (auto& account : updated) {
            // The stored error message is read back with the row.
            model.set(std::move(account));
        }
    } catch (...) {
        // Nothing is rethrown: the caller sees a finished sync whether or not it worked, and the
        // log is the only sign of the failure.
        qCCritical(lcChatData).noquote() << logging::text("Error in _syncBridge for WhatsAppBridgeApi: "
                                                          + errorText(std::current_exception()));
    }
}

Future<void> ChatRepository::reloadBridges()
{
    if (!m_bridges)
        co_return;
    for (Network* network : m_bridges->networks()) {
        Future<std::vector<ChatBridgeRow>> rows = local().bridges().getByNetwork(network->id());
        for (auto& account : accountsOf(co_await rows)) {
            const ChatBridge* held =
                findFirst(network->bridges(), [&](const ChatBridge& b) { return b.id == account.id; });
            // The comparison has to come before the set below, which puts the new account in
            // memory. Accounts are matched here by row key, and one not yet in memory is added
            // without an event.
            if (held && held->state != account.state)
                trackBridgeState(bridgeStateText(account.state), bridgeStateText(held->state));
            m_bridges->set(std::move(account));
        }
    }
}

Future<void> ChatRepository::removeAllBridges()
{
    if (!m_bridges)
        co_return;
    // Accounts go one after another, each removal awaited before the next begins. An error ends
    // the loop and reaches the caller, leaving the remaining accounts in place.
    for (const auto& account : m_bridges->all()) {
        Future<void> gone = m_bridges->remove(account);
        co_await gone;
    }
}

} // namespace pellum::chat
