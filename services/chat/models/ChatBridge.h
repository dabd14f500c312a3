#pragma once

#include "core/async/Future.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <array>
#include <optional>

namespace pellum::chat {

class BridgeApi;
class Bridges;
class Network;
class ChatBridgesCompanion;
struct ChatBridgeRow;

//! \brief The state of one linked account; stored and compared by its text.
enum class BridgeState {
    connecting,
    connected,
    transientDisconnect,
    badCredentials,
    loggedOut,
    unknownError,
};

inline constexpr std::array kAllBridgeStates = {BridgeState::connecting,     BridgeState::connected,
                                                BridgeState::transientDisconnect, BridgeState::badCredentials,
                                                BridgeState::loggedOut,      BridgeState::unknownError};

//! "CONNECTING", "CONNECTED", "TRANSIENT_DISCONNECT", ...
QString bridgeStateText(BridgeState state);
//! The state of the upper-cased \a text; any other text gives connecting.
BridgeState bridgeStateFromString(const QString& text);
//! Connecting, connected and transient disconnects count as linked.
bool isLinked(BridgeState state);

//! \brief How far an account's history has been brought in.
enum class BridgeSyncStatus {
    syncing,
    synced,
};

QString bridgeSyncStatusText(BridgeSyncStatus status);
//! Unknown text gives syncing.
BridgeSyncStatus bridgeSyncStatusFromString(const QString& text);

//! \brief One linked account of one bridged network; an immutable value, replaced whole.
class ChatBridge
{
public:
    //! Identity in memory and the row's primary key.
    QString id;
    QString network;
    //! The bridge's login id of the account.
    std::optional<QString> bridgeId;
    std::optional<QString> networkName;
    std::optional<QString> url;
    std::optional<QString> icon;
    std::optional<QString> bridgeBot;
    std::optional<QString> commandPrefix;
    BridgeState state = BridgeState::connecting;
    BridgeSyncStatus syncStatus = BridgeSyncStatus::syncing;
    std::optional<QString> stateInfo;
    std::optional<QString> space;
    std::optional<QString> managementRoom;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> username;
    std::optional<QString> name;
    std::optional<QString> avatar;
    std::optional<QString> errorMessage;
    std::optional<QDateTime> createdAt;

    bool isLinked() const { return chat::isLinked(state); }
    //! The first present of name, username, phone and e-mail, else the network's name.
    std::optional<QString> displayName() const;
    //! The network of \a bridges this account belongs to; none when it is not known there.
    Network* networkRef(const Bridges& bridges) const;
    BridgeApi* api(const Bridges& bridges) const;
    //! Logs the account out at its bridge; nothing without a known network. The list and
    //! the row change only with the next sync.
    Future<void> logout(const Bridges& bridges) const;

    //! The account of a stored row: its id is the row's own.
    static ChatBridge fromRow(const ChatBridgeRow& row);
    //! The row written for the account; `created_at` is left to the column default when
    //! absent, `error_message` is never written.
    ChatBridgesCompanion toCompanion() const;

    bool operator==(const ChatBridge&) const = default;
};

} // namespace pellum::chat
