#pragma once

#include "core/lifecycle/RetiringSlot.h"
#include "services/analytics/models/AnalyticsTrack.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace pellum::corelink {
class NativeCore;
} // namespace pellum::corelink
namespace pellum::database {
class Connection;
class DatabaseService;
} // namespace pellum::database
namespace pellum::files {
class FilePaths;
class MediaCalls;
} // namespace pellum::files
namespace pellum::network {
class NetworkUtils;
} // namespace pellum::network

namespace pellum::settings {
class LocalAppRepository;
} // namespace pellum::settings
namespace pellum::supabase {
class SecretStore;
class SupabaseService;
} // namespace pellum::supabase

namespace pellum::analytics {
class ChatUsageService;
} // namespace pellum::analytics
namespace pellum::chat {
class ChatImports;
class ChatMediaSource;
class ChatModelContext;
class ChatRepository;
class ChatContacts;
class ChatService;
class ContactCardReader;
class LocalChatRepository;
} // namespace pellum::chat

namespace pellum::app {

class AccountsWiring;
class AppService;

//! \brief The program's chat engine, what it is built over (the chat repository and its
//! local store) and what works beside it (the history imports, the contact-card reader),
//! filled from the real neighbours. A sign-out's wipe retires the engine, the stores and the
//! reader, and the next use builds a fresh one; the retired ones stay alive until the process
//! ends, and so does the one history-import tracker. Lives as long as the process.
class ChatWiring
{
public:
    //! \a sessionStore keeps the chat's secrets; null means the system keystore. The chat
    //! signs in with the session of \a backend, keeps its store in the files of \a database,
    //! syncs, sends and decrypts through the native core \a core, keeps the current workspace
    //! of \a accounts and tells its app service of sign-outs and of the device's verification,
    //! reconnects when \a network sees the connection return, and keeps the history imports in
    //! the settings \a settings reaches; sent attachments are kept below the file roots
    //! \a paths, and sent media are re-encoded and detected through \a media; \a backend,
    //! \a database, \a core, \a accounts, \a network and \a paths must outlive this.
    ChatWiring(std::shared_ptr<supabase::SecretStore> sessionStore, supabase::SupabaseService& backend,
               database::DatabaseService& database, corelink::NativeCore& core, AccountsWiring& accounts,
               network::NetworkUtils& network, std::function<settings::LocalAppRepository&()> settings,
               files::FilePaths& paths, files::MediaCalls media,
               std::function<void(const std::string& name, const std::string& value)> registerProperty = {},
               analytics::AnalyticsTrack sendEvent = {});
    ~ChatWiring();
    ChatWiring(const ChatWiring&) = delete;
    ChatWiring& operator=(const ChatWiring&) = delete;

    //! The current chat service, built on first use.
    chat::ChatService& service();
    //! Whether a chat service is built and not retired.
    bool hasService() const;
    //! The current chat service's context for the chat values; the empty context while no
    //! service is built (asking builds none).
    std::shared_ptr<const chat::ChatModelContext> modelContext();
    //! The current chat repository, built on first use.
    chat::ChatRepository& repository();
    //! The current local chat store, built on first use.
    chat::LocalChatRepository& local();
    //! The history-import tracker, built on first use.
    chat::ChatImports& imports();
    //! The current contact-card reader, built on first use.
    chat::ContactCardReader& cards();
    //! Where the card reader downloads attachments (the program's chat media cache, which
    //! outlives this); until set, a read gives no cards.
    void setCardMedia(chat::ChatMediaSource* media) { m_cardMedia = media; }
    //! The contact book every chat service is given (the current one too): its bridge
    //! changes sync the book, and its changes redraw the rooms on screen. Until set, none.
    void setContactBook(std::shared_ptr<chat::ChatContacts> contacts);
    //! The usage counters the chat services report to: a flush each time a sync reports that
    //! it is initialised, and the send timings, failures and re-sends; until set, nothing.
    void setUsage(std::function<analytics::ChatUsageService&()> usage) { m_usage = std::move(usage); }
    //! The application database's current connection, which the chat store and the
    //! contact book read.
    std::function<std::shared_ptr<database::Connection>()> appConnection();
    //! The current app service, which the chat's screens also tell of the device's verification.
    AppService& appService() { return m_app(); }
    //! Where the chat area's product events go (the analytics service); the function may
    //! outlive this, and does nothing without analytics.
    analytics::AnalyticsTrack track() const;
    //! Registers an analytics super property (the chat device, the encryption state); the
    //! function may outlive this, and is empty without analytics.
    std::function<void(const std::string& name, const std::string& value)> registerProperty() const
    {
        return m_registerProperty;
    }
    //! The account area whose current workspace the chat keeps.
    AccountsWiring& accounts() { return m_accounts; }

private:
    std::function<void(const std::string& name, const std::string& value)> m_registerProperty;
    std::function<analytics::ChatUsageService&()> m_usage;
    //! Sends an event on to analytics; may be empty.
    analytics::AnalyticsTrack m_track;
    AccountsWiring& m_accounts;
    std::function<AppService&()> m_app;
    std::function<settings::LocalAppRepository&()> m_settings;
    network::NetworkUtils& m_network;
    database::DatabaseService& m_database;
    // In the order they are built over each other.
    lifecycle::RetiringSlot<chat::LocalChatRepository> m_local;
    lifecycle::RetiringSlot<chat::ChatRepository> m_repository;
    lifecycle::RetiringSlot<chat::ChatService> m_service;
    lifecycle::RetiringSlot<chat::ContactCardReader> m_cards;
    chat::ChatMediaSource* m_cardMedia = nullptr;
    std::shared_ptr<chat::ChatContacts> m_contactBook;
    // Never destroyed: its stop reaches the chat service, which may be gone at exit.
    chat::ChatImports* m_imports = nullptr;
};

} // namespace pellum::app
