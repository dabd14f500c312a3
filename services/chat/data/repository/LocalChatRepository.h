#pragma once

#include "core/async/Future.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/database/service/DatabaseService.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pellum::chat {

class ChatBridgeDataAccess;
class ChatEventWriteDataAccess;
class ChatRoomWriteDataAccess;
class ChatEventDataAccess;
class ChatGapInfoDataAccess;
class ChatMemberListDataAccess;
class ChatReactionDataAccess;
class ChatRoomDataAccess;
class ChatRoomMemberDataAccess;
class ChatRoomWriteDataAccess;
class ChatSecretStore;
class ChatSettingsDataAccess;
class ChatWriteTurn;
class RoomSearchDataAccess;

//! \brief The local side of the chat store: this device's homeserver sign-in and
//! recovery-key state, and one data access per chat table.
//!
//! The settings are read once by `initialize` and served from memory; a setter changes
//! the value at once and starts its write without waiting, writes running in call order.
//! The access token and the recovery key are secrets of the secret store, never rows of
//! matrix_datas. A workspace switch empties the member cache.
class LocalChatRepository : public lifecycle::Wipe, public lifecycle::Reset
{
public:
    struct Dependencies
    {
        //! Opens both database files (the database service's initialize).
        std::function<Future<void>()> openDatabases;
        database::ConnectionProvider::Lookup app;
        database::ConnectionProvider::Lookup matrix;
        std::shared_ptr<ChatWriteTurn> turn;
        std::shared_ptr<ChatSecretStore> secrets;
        //! The uid of the current workspace; "" when none.
        std::function<QString()> workspaceUid;
        //! Registers a named callback run whenever the current workspace changes.
        std::function<void(const std::string& name, std::function<void()> callback)> onWorkspaceChange;
        //! The holder's retirement of this instance, which `reset` calls; unset, the reset
        //! keeps the instance.
        std::function<void(const LocalChatRepository*)> retire;
    };

    explicit LocalChatRepository(Dependencies dependencies);
    ~LocalChatRepository() override;

    std::optional<QString> accessToken() const { return m_accessToken; }
    std::optional<QString> userId() const { return m_userId; }
    std::optional<QString> deviceId() const { return m_deviceId; }
    std::optional<QString> recoveryKey() const { return m_recoveryKey; }
    bool recoveryKeyNeedsConfirmation() const { return m_recoveryKeyNeedsConfirmation.value_or(false); }

    //! None removes the value.
    void setAccessToken(std::optional<QString> value);
    void setUserId(std::optional<QString> value);
    void setDeviceId(std::optional<QString> value);
    void setRecoveryKey(std::optional<QString> value);
    void setRecoveryKeyNeedsConfirmation(std::optional<bool> value);

    //! Completes when every write started so far has ended (failures are logged there).
    Future<void> writesSettled();

    //! Rebuilds the crypto-store tables empty, keeping the chat settings.
    Future<void> recreateCryptoTables();

    //! Valid after `initialize`; StateError before.
    ChatBridgeDataAccess& bridges() const;
    ChatGapInfoDataAccess& gapInfo() const;
    ChatRoomMemberDataAccess& members() const;
    ChatEventDataAccess& events() const;
    ChatReactionDataAccess& reactions() const;
    ChatRoomDataAccess& rooms() const;
    RoomSearchDataAccess& roomSearch() const;
    ChatMemberListDataAccess& memberLists() const;
    //! The program's own targeted writes of event and room rows.
    ChatEventWriteDataAccess& eventWrites() const;
    ChatRoomWriteDataAccess& roomWrites() const;

    //! Drops the process-wide instance.
    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    struct Stores;

    void startWrite(std::function<Future<void>()> write);
    Stores& stores() const;

    Dependencies m_deps;
    std::shared_ptr<database::Connection> m_app;
    std::shared_ptr<database::Connection> m_matrix;
    std::unique_ptr<Stores> m_stores;
    Future<void> m_lastWrite = Future<void>::ready();

    std::optional<QString> m_accessToken;
    std::optional<QString> m_userId;
    std::optional<QString> m_deviceId;
    std::optional<QString> m_curve25519;
    std::optional<QString> m_ed25519;
    std::optional<QString> m_recoveryKey;
    std::optional<bool> m_recoveryKeyNeedsConfirmation;
};

} // namespace pellum::chat
