#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatBridge.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pellum::supabase {
class HttpClient;
} // namespace pellum::supabase

namespace pellum::chat {

class BridgeApi;
class ChatBridgeDataAccess;
class ChatRepository;
class WhatsAppBridgeApi;

//! \brief One bridged network: its provisioning API and its linked accounts in insertion
//! order.
class Network
{
public:
    using SyncCallback = std::function<Future<void>(BridgeApi& api)>;

    Network(QString id, std::unique_ptr<BridgeApi> api, SyncCallback sync);
    ~Network();

    const QString& id() const { return m_id; }
    BridgeApi& api() const { return *m_api; }
    const std::vector<ChatBridge>& bridges() const { return m_bridges; }
    //! Brings the accounts up to date from the bridge.
    Future<void> sync();

private:
    friend class Bridges;

    QString m_id;
    std::unique_ptr<BridgeApi> m_api;
    SyncCallback m_sync;
    std::vector<ChatBridge> m_bridges;
};

//! \brief The linked accounts of every bridged network (WhatsApp, network id "whatsapp"),
//! kept for the screens and mirrored in chat_bridges.
//!
//! A change notifies, in this order and each guarded so that a failing one stops neither
//! the others nor the change: the chat service's slot, the chat screen's slot, the network
//! screen's slot, then the ordinary listeners and the `changed` signal.
class Bridges : public QObject
{
    Q_OBJECT
public:
    using Listener = std::function<void()>;

    struct Dependencies
    {
        std::function<ChatRepository&()> repository;
        QUrl homeserver;
        std::shared_ptr<supabase::HttpClient> http;
        std::function<ChatBridgeDataAccess&()> access;
        Network::SyncCallback sync;
    };

    explicit Bridges(Dependencies dependencies);
    ~Bridges() override;

    Network& whatsAppNetwork() const { return *m_whatsApp; }
    std::vector<Network*> networks() const { return {m_whatsApp.get()}; }
    //! The linked accounts of all networks, in list order.
    std::vector<ChatBridge> linked() const;
    //! Every account of all networks, in list order.
    std::vector<ChatBridge> all() const;

    //! Replaces the account with the same id in its network, or appends it; an account of
    //! an unknown network is ignored and nobody is told.
    void set(ChatBridge account);
    //! Takes the account out of its network and, unless \a skipStorage, deletes its row;
    //! a failed delete is logged and swallowed.
    Future<void> remove(ChatBridge account, bool skipStorage = false);
    Future<void> syncBridge(Network& network);

    Listener chatServiceListener;
    Listener chatScreenListener;
    Listener networkScreenListener;

    //! An ordinary listener; the handle removes it.
    std::uint64_t addListener(Listener listener);
    void removeListener(std::uint64_t handle);

signals:
    void changed();

private:
    Network* networkWithId(const QString& id) const;
    void notifyListeners();

    Dependencies m_deps;
    std::unique_ptr<Network> m_whatsApp;
    std::vector<std::pair<std::uint64_t, Listener>> m_listeners;
    std::uint64_t m_nextListener = 0;
};

} // namespace pellum::chat
