#pragma once

#include "services/analytics/models/AnalyticsTrack.h"
#include "core/async/Future.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/chat/models/ChatModelContext.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pellum::corelink {
class NativeCoreApi;
} // namespace pellum::corelink

namespace pellum::network {
class NetworkUtils;
} // namespace pellum::network

namespace pellum::chat {

class Bridges;
class ChatContacts;
class ChatEncryption;
class ChatImports;
class ChatQueries;
class ChatRepository;
class ChatSender;
class ChatSync;
class ChatViewState;

//! \brief The chat engine as the program starts and wipes it: one object that builds the
//! chat's services, each of one concern, wires them to each other and runs their start and
//! wipe in order.
//!
//! - `sync()`: the native core's sync stream kept up with reconnects, and the named
//!   listeners told what changed;
//! - `sender()`: sending and media;
//! - `encryption()`: the key vault, the recovery key and device verification;
//! - `viewState()`: the drafts and what the user has open;
//! - `queries()`: the reads of the local chat store.
//!
//! It also keeps the bridge accounts' side (contacts refreshed, a watch while an account
//! connects, the history imports). A caller takes the service of the concern it uses
//! (`chatService.sender().sendText(…)`).
class ChatService : public QObject, public lifecycle::Wipe, public lifecycle::Reset
{
    Q_OBJECT
public:
    //! What the service needs of its neighbours. `repository` and `core` are required;
    //! the other ports do nothing when unset.
    struct Dependencies
    {
        std::function<ChatRepository&()> repository;
        std::function<corelink::NativeCoreApi&()> core;
        network::NetworkUtils* network = nullptr;
        std::function<Future<bool>()> isIntegratedChatEnabled;
        analytics::AnalyticsTrack track;
        std::function<void(const std::string& name, const std::string& value)> registerSuperProperty;
        std::function<void()> flushChatUsage;
        //! The application's sign-out, started without waiting.
        std::function<void()> logout;
        std::function<bool()> firstRoomsReported;
        std::function<void()> setFirstRoomsReported;
        std::function<int()> bridgeAccountCount;
        std::function<void(std::exception_ptr)> reportError;
        //! Whether a good sync start also starts the encryption; off, the start ends at once.
        bool startsEncryption = false;
        //! Sends left pending by an earlier run, re-sent at each start. Unset: the sender's own.
        std::function<void()> resumeOutstandingSends;
        //! Reloads the bridge accounts after a bridges update.
        std::function<Future<void>()> reloadBridges;
        //! Records whether this device counts as verified (the app's setting).
        std::function<void(bool verified)> setDeviceVerified;
        //! The holder's retirement of this instance, which `reset` calls; unset, the reset
        //! keeps the instance.
        std::function<void(const ChatService*)> retire;
    };

    //! ArgumentError when a required port is unset.
    explicit ChatService(Dependencies dependencies);
    ~ChatService() override;

    //! The chat's services, each of one concern; they live as long as this object.
    ChatSync& sync() { return *m_sync; }
    ChatSender& sender() { return *m_sender; }
    ChatEncryption& encryption() { return *m_encryption; }
    ChatViewState& viewState() { return *m_view; }
    ChatQueries& queries() { return *m_queries; }

    std::optional<QString> userId() const;
    std::optional<QString> deviceId() const;
    bool isAuthenticated() const;
    //! What the chat values built for this session read of it: from the start on, who is
    //! signed in; before the start, and once this service is gone, the empty context. A
    //! holder keeps the context it got, so a value outliving the service stays safe.
    std::shared_ptr<const ChatModelContext> modelContext() const { return m_modelContext; }

    //! Retires this instance from its holder.
    void reset() override;

    // The bridge accounts seen from the service (ChatServiceBridges.cpp).
    //! The repository's bridge accounts; StateError before its local start.
    Bridges& bridges();
    QUrl homeserverUri();
    //! The contact book refreshed once an account is connected, and listened to.
    void setContacts(std::shared_ptr<ChatContacts> contacts);
    //! The contact book given by setContacts(); null before.
    ChatContacts* contacts() const { return m_contacts.get(); }
    //! The history-import tracker started with the service and stopped by its wipe; one
    //! handed over after the service started is started at once.
    void setImports(ChatImports* imports);
    bool isWatchingConnecting() const { return m_connectingWatchTimer.has_value(); }

protected:
    Future<void> onInitialize() override;
    Future<void> onInitializeError(std::exception_ptr error) override;
    Future<void> onWipe() override;

private:
    //! At initialisation: listens to the bridges and the contact book, starts the imports.
    void startBridgeSide();
    //! At wipe: the watch ends, the listeners go and the imports stop.
    void stopBridgeSide();
    void onBridgesChanged();
    void watchConnecting();
    void onContactsUpdated();

    Dependencies m_deps;
    std::unique_ptr<ChatViewState> m_view;
    std::unique_ptr<ChatQueries> m_queries;
    std::unique_ptr<ChatEncryption> m_encryption;
    std::unique_ptr<ChatSender> m_sender;
    std::unique_ptr<ChatSync> m_sync;
    std::shared_ptr<const ChatModelContext> m_modelContext = std::make_shared<const ChatModelContext>();

    std::shared_ptr<ChatContacts> m_contacts;
    ChatImports* m_imports = nullptr;
    bool m_bridgeSideStarted = false;
    std::uint64_t m_nextTimerId = 0;
    std::optional<std::uint64_t> m_connectingWatchTimer;
    int m_connectingWatchTicks = 0;
};

} // namespace pellum::chat
