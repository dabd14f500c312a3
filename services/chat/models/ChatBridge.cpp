/*
 * Converts linked accounts between their stored rows and the in-memory value, and reaches an
 * account's bridge through the known networks. fromRow() and toCompanion() are the two directions,
 * and both pass the states through the text functions here. api() and logout() build on
 * networkRef(), which matches by network id.
 */
#include "services/chat/models/ChatBridge.h"

#include "services/chat/api/BridgeApi.h"
#include "services/chat/data/repository/Bridges.h"
#include "services/chat/data/tables/ChatBridgeRow.h"

#include <QtCore/QUuid>

namespace pellum::chat {

QString bridgeStateText(BridgeState state)
{
    switch (state) {
    case BridgeState::connecting: return QStringLiteral("CONNECTING");
    case BridgeState::connected: return QStringLiteral("CONNECTED");
    case BridgeState::transientDisconnect: return QStringLiteral("TRANSIENT_DISCONNECT");
    case BridgeState::badCredentials: return QStringLiteral("BAD_CREDENTIALS");
    case BridgeState::loggedOut: return QStringLiteral("LOGGED_OUT");
    case BridgeState::unknownError: return QStringLiteral("UNKNOWN_ERROR");
    }
    return QStringLiteral("CONNECTING");
}

// Goes through kAllBridgeStates and compares texts, so there is no second table to maintain. A new
// state must be in that array and have an upper-case text, or its stored text reads back as
// connecting.
BridgeState bridgeStateFromString(const QString& text)
{
    const QString upper = text.toUpper();
    for (auto state : kAllBridgeStates)
        if (bridgeStateText(state) == upper)
            return state;
    return BridgeState::connecting;
}

// Works by exclusion: a newly added state counts as linked until it is listed here.
bool isLinked(BridgeState state)
{
    return state != BridgeState::badCredentials && state != BridgeState::loggedOut
           && state != BridgeState::unknownError;
}

QString bridgeSyncStatusText(BridgeSyncStatus status)
{
    return status == BridgeSyncStatus::synced ? QStringLiteral("SYNCED") : QStringLiteral("SYNCING");
}

BridgeSyncStatus bridgeSyncStatusFromString(const QString& text)
{
    return text.toUpper() == QLatin1String("SYNCED") ? BridgeSyncStatus::synced : BridgeSyncStatus::syncing;
}

std::optional<QString> ChatBridge::displayName() const
{
    // Presence decides, not content: a name that is set but empty is still chosen over the
    // username.
    for (const auto* candidate : {&name, &username, &phone, &email})
        if (*candidate)
            return *candidate;
    return networkName;
}

Network* ChatBridge::networkRef(const Bridges& bridges) const
{
    for (Network* candidate : bridges.networks())
        if (candidate->id() == network)
            return candidate;
    return nullptr;
}

BridgeApi* ChatBridge::api(const Bridges& bridges) const
{
    // An unknown network gives a null pointer here, which logout() takes as nothing to do.
    Network* known = networkRef(bridges);
    return known ? &known->api() : nullptr;
}

Future<void> ChatBridge::logout(const Bridges& bridges) const
{
    BridgeApi* bridgeApi = api(bridges);
    if (!bridgeApi)
        co_return;
    Future<void> done = bridgeApi->logout(bridgeId);
    co_await done;
}

ChatBridge ChatBridge::fromRow(const ChatBridgeRow& row)
{
    // The id is the first non-empty one of the row's id and bridge id. Only when both are empty is
    // a random UUID made.
    ChatBridge b;
    // A row the core wrote may have no bridge id; its own key still names it.
    b.id = !row.id.isEmpty() ? row.id
           : row.bridgeId && !row.bridgeId->isEmpty() ? *row.bridgeId
                                                      : QUuid::createUuid().toString(QUuid::WithoutBraces);
    b.network = row.network;
    b.bridgeId = row.bridgeId;
    b.networkName = row.networkName;
    b.url = row.url;
    b.icon = row.icon;
    b.bridgeBot = row.bridgeBot;
    b.commandPrefix = row.commandPrefix;
    b.state = bridgeStateFromString(row.state);
    b.syncStatus = bridgeSyncStatusFromString(row.syncStatus);
    b.stateInfo = row.stateInfo;
    b.space = row.space;
    b.managementRoom = row.managementRoom;
    b.phone = row.phone;
    b.email = row.email;
    b.username = row.username;
    b.name = row.name;
    b.avatar = row.avatar;
    b.errorMessage = row.errorMessage;
    // An invalid time stays absent, so toCompanion() leaves the column out.
    if (row.createdAt.isValid())
        b.createdAt = row.createdAt;
    return b;
}

ChatBridgesCompanion ChatBridge::toCompanion() const
{
    ChatBridgesCompanion c = ChatBridgesCompanion::insert(id, network);
    // Absent optionals are set too, which puts their columns into the change set without a value
    // instead of leaving them out.
    c.set(&ChatBridgeRow::networkName, networkName);
    c.set(&ChatBridgeRow::url, url);
    c.set(&ChatBridgeRow::icon, icon);
    c.set(&ChatBridgeRow::bridgeBot, bridgeBot);
    c.set(&ChatBridgeRow::bridgeId, bridgeId);
    c.set(&ChatBridgeRow::commandPrefix, commandPrefix);
    c.set(&ChatBridgeRow::state, bridgeStateText(state));
    c.set(&ChatBridgeRow::syncStatus, bridgeSyncStatusText(syncStatus));
    c.set(&ChatBridgeRow::stateInfo, stateInfo);
    c.set(&ChatBridgeRow::space, space);
    c.set(&ChatBridgeRow::managementRoom, managementRoom);
    c.set(&ChatBridgeRow::phone, phone);
    c.set(&ChatBridgeRow::email, email);
    c.set(&ChatBridgeRow::username, username);
    c.set(&ChatBridgeRow::name, name);
    c.set(&ChatBridgeRow::avatar, avatar);
    // Set without a value whatever errorMessage holds, although fromRow() reads that column.
    c.set(&ChatBridgeRow::errorMessage, std::optional<QString>());
    if (createdAt)
        c.set(&ChatBridgeRow::createdAt, *createdAt);
    return c;
}

} // namespace pellum::chat
