/*
 * Builds the chat's layers, each in a slot of its own: the local repository, the chat repository
 * over it, the chat service over that, and beside them the contact card reader. A layer reaches
 * the one below through an accessor, not a kept reference, so it finds the new one after a
 * retirement. The factories read the wiring's members when a slot builds, so a contact book set
 * beforehand is taken up then and one set afterwards is passed on by its setter. The chat imports
 * stand outside the slots and are made once.
 */
#include "app/startup/ChatWiring.h"

#include "app/startup/AccountsWiring.h"

#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "core/async/Async.h"
#include "core/network/NetworkUtils.h"
#include "services/analytics/service/ChatUsageService.h"
#include "services/app/service/AppService.h"
#include "services/chat/data/repository/Bridges.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/data/tables/ChatRoomDataAccess.h"
#include "services/chat/data/repository/LocalChatRepository.h"
#include "services/chat/data/tables/QueuedChatWriteTurn.h"
#include "services/chat/contact_cards/ContactCardReader.h"
#include "services/chat/import/ChatImports.h"
#include "services/chat/service/ChatKeystoreSecrets.h"
#include "services/chat/service/ChatSendPorts.h"
#include "services/chat/service/ChatSender.h"
#include "services/chat/service/ChatService.h"
#include "services/chat/service/ChatSync.h"
#include "services/database/service/DatabaseService.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/models/AppFile.h"
#include "services/files/paths/FilePaths.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/settings/LocalAppRepository.h"
#include "services/supabase/KeychainSecretStore.h"
#include "services/supabase/SupabaseService.h"
#include "services/user/service/UserService.h"

#include <QtCore/QSysInfo>

namespace pellum::app {

namespace {

//! Where the chat's secrets are kept: \a store, else the system keystore.
std::shared_ptr<supabase::SecretStore> keptIn(std::shared_ptr<supabase::SecretStore> store)
{
    return store ? store : std::make_shared<supabase::KeychainSecretStore>(QStringLiteral("Pellum Chat"));
}

//! The send side's re-encoding and file detection, through the program's media library, and
//! where sent attachments and their re-encoded copies lie: below the program's file roots \a paths.
chat::ChatSendPorts sendPorts(const files::MediaCalls& media, files::FilePaths& paths,
                              const std::function<analytics::ChatUsageService&()>& usage)
{
    chat::ChatSendPorts sends;
    // Without a usage accessor the four reporting ports stay unset; the folder and media ports
    // below are filled in either case.
    if (usage) {
        sends.recordTiming = [usage](const QString& timing, std::chrono::milliseconds elapsed) {
            // Two timings are told apart: "delivered" counts as delivered, and whatever else is
            // passed counts as sent.
            usage().sendTimed(timing == QLatin1String("delivered") ? analytics::ChatUsageTiming::delivered
                                                                    : analytics::ChatUsageTiming::sent,
                              elapsed);
        };
        sends.sendFailed = [usage](const chat::ChatSendPorts::Failure& f) {
            usage().sendFailed(f.errorType, f.isAutoRetry, f.isRetry, f.messageType, f.stage);
        };
        sends.autoResent = [usage](int count, std::chrono::milliseconds oldestAge) {
            usage().autoResent(count, oldestAge);
        };
        // An action with another name than these three is not counted, so a new one needs its own
        // branch here.
        sends.countAction = [usage](const QString& action) {
            if (action == QLatin1String("reactionAdded"))
                usage().count(analytics::ChatUsageCount::reactionAdded);
            else if (action == QLatin1String("reactionRemoved"))
                usage().count(analytics::ChatUsageCount::reactionRemoved);
            else if (action == QLatin1String("actionFailed"))
                usage().count(analytics::ChatUsageCount::actionFailed);
        };
    }
    // The path roots are held by reference and must outlive the ports, while the media calls below
    // are copied into each function.
    sends.roomFolder = [&paths](const QString& roomId) { return paths.storage().chat().room(roomId).directory(); };
    sends.temporaryFolder = [&paths] { return paths.temporaryRoot(); };
    sends.imageCompress = [media](QString input, QString output, int quality, int maxWidth, int maxHeight) {
        return media.imageCompress(std::move(input), std::move(output), quality, maxWidth, maxHeight);
    };
    sends.videoCompress = [media](QString input, QString output) {
        return media.videoCompress(std::move(input), std::move(output));
    };
    sends.audioRemux = [media](QString input, QString output) {
        return media.audioRemux(std::move(input), std::move(output));
    };
    sends.fileFromPath = [media](QString path, QString name) {
        return files::AppFile::fromFile(media, std::move(path), std::move(name));
    };
    return sends;
}

} // namespace

ChatWiring::ChatWiring(std::shared_ptr<supabase::SecretStore> sessionStore, supabase::SupabaseService& backend,
                       database::DatabaseService& database, corelink::NativeCore& core,
                       AccountsWiring& accounts, network::NetworkUtils& network,
                       std::function<settings::LocalAppRepository&()> settings, files::FilePaths& paths,
                       files::MediaCalls media,
                       std::function<void(const std::string& name, const std::string& value)> registerProperty,
                       analytics::AnalyticsTrack sendEvent)
    : m_registerProperty(std::move(registerProperty)), m_track(std::move(sendEvent)),
      m_accounts(accounts),
      m_app([&accounts]() -> AppService& { return accounts.appService(); }), m_settings(std::move(settings)),
      m_network(network), m_database(database),
      m_local([this, secrets = std::make_shared<chat::ChatKeystoreSecrets>(keptIn(std::move(sessionStore))),
               turn = std::make_shared<chat::QueuedChatWriteTurn>(database.writeQueue())] {
          // The secrets and the write turn are made once, in the captures of this factory, so a
          // local repository built after a retirement shares them with the one before it.
          chat::LocalChatRepository::Dependencies local;
          local.openDatabases = [this] { return m_database.initialize(); };
          // The database service returns a function and the second pair of parentheses calls it,
          // so the connection is asked for at each use and not kept.
          local.app = [this] { return m_database.appConnection()(); };
          local.matrix = [this] { return m_database.matrixConnection()(); };
          local.turn = turn;
          local.secrets = secrets;
          // With no current workspace the repository gets an empty string, not an absent value.
          local.workspaceUid = [this] { return m_accounts.currentWorkspaceUid().value_or(QString()); };
          local.onWorkspaceChange = [this](const std::string& name, std::function<void()> callback) {
              m_accounts.workspaces().setCallback(name, std::move(callback));
          };
          local.retire = m_local.retirement();
          return std::make_unique<chat::LocalChatRepository>(std::move(local));
      }),
      m_repository([this, &backend] {
          chat::ChatRepository::Dependencies repository;
          repository.local = m_local.accessor();
          repository.backendToken = [&backend]() -> std::optional<QString> {
              // A holder that is not initialised and one without a session both give no token. The
              // session is read on each call, so a renewed access token is picked up without
              // rebuilding the repository.
              if (!backend.isInitialized())
                  return std::nullopt;
              const auto session = backend.session();
              return session ? std::optional<QString>(QString::fromStdString(session->accessToken)) : std::nullopt;
          };
          repository.deviceName = [] { return QSysInfo::machineHostName(); };
          repository.profileName = [this]() -> std::optional<QString> {
              const auto& users = m_accounts.users();
              // The user data is read only once it is there; until then, as for a user without a
              // full name, there is no profile name.
              return users.hasUserData() ? users.userData().fullName : std::nullopt;
          };
          repository.track = track();
          repository.retire = m_repository.retirement();
          return std::make_unique<chat::ChatRepository>(std::move(repository));
      }),
      m_service([this, &core, &paths, media = std::move(media)] {
          chat::ChatService::Dependencies service;
          service.repository = m_repository.accessor();
          service.core = [&core]() -> corelink::NativeCoreApi& { return core.api(); };
          service.network = &m_network;
          // Detached, so the chat service does not wait for the app's sign-out to end.
          service.logout = [this] { async::detach(m_app().logout(), "CHAT SERVICE: sign-out"); };
          service.startsEncryption = true;
          service.setDeviceVerified = [this](bool verified) { m_app().setDeviceVerified(verified); };
          service.reloadBridges = [this] { return repository().reloadBridges(); };
          service.track = track();
          service.registerSuperProperty = m_registerProperty;
          // Tests the usage accessor on each call, so one set after the service was built is still
          // flushed; while unset, the flush does nothing.
          service.flushChatUsage = [this] {
              if (m_usage)
                  async::detach(m_usage().flush(), "CHAT USAGE: flush");
          };
          service.retire = m_service.retirement();
          auto made = std::make_unique<chat::ChatService>(std::move(service));
          // Which usage reports the sender gets is settled here, by the accessor as it stands when
          // the service is built. The media calls are passed on without being moved from, since
          // this factory may run again.
          made->sender().setSendPorts(sendPorts(media, paths, m_usage));
          // Covers a contact book that was set before the service existed; setContactBook() covers
          // the other order.
          if (m_contactBook)
              made->setContacts(m_contactBook);
          return made;
      }),
      m_cards([this] {
          chat::ContactCardReader::Dependencies cards;
          // The member is read when the reader asks for its media, not when the reader is built.
          cards.media = [this] { return m_cardMedia; };
          cards.retire = m_cards.retirement();
          return std::make_unique<chat::ContactCardReader>(std::move(cards));
      })
{
}

ChatWiring::~ChatWiring() = default;

analytics::AnalyticsTrack ChatWiring::track() const
{
    // Copies the sender and not this, so the function does not depend on the wiring's lifetime.
    // With no sender set, events are dropped quietly, and callers need no test of their own.
    return [send = m_track](analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& properties) {
        if (send)
            send(event, properties);
    };
}

std::function<std::shared_ptr<database::Connection>()> ChatWiring::appConnection()
{
    return m_database.appConnection();
}

// Builds the service if there is none, and with it the send ports and the contacts. Code that must
// not start the chat asks hasService() first.
chat::ChatService& ChatWiring::service()
{
    return m_service.get();
}

void ChatWiring::setContactBook(std::shared_ptr<chat::ChatContacts> contacts)
{
    // Kept before the slot is looked at, so services built later get the book too. The test keeps
    // this call from building a service merely to hand it over.
    m_contactBook = std::move(contacts);
    if (m_service.exists())
        m_service.get().setContacts(m_contactBook);
}

bool ChatWiring::hasService() const
{
    return m_service.exists();
}

std::shared_ptr<const chat::ChatModelContext> ChatWiring::modelContext()
{
    // Without a service the caller gets an empty context and not null, and asking for it does not
    // start the chat.
    if (!m_service.exists())
        return std::make_shared<const chat::ChatModelContext>();
    return m_service.get().modelContext();
}

chat::ChatRepository& ChatWiring::repository()
{
    return m_repository.get();
}

chat::LocalChatRepository& ChatWiring::local()
{
    return m_local.get();
}

chat::ChatImports& ChatWiring::imports()
{
    // The imports are made on the first call and the same object is returned from then on. Since
    // it stays while the slots may be retired, its ports go through repository() and service() on
    // each call and hold neither.
    if (m_imports)
        return *m_imports;
    chat::ChatImports::Dependencies imports;
    imports.countChats = [this](QString accountId) {
        return repository().local().rooms().countForBridgeAccount(std::move(accountId));
    };
    imports.readStored = [this] { return m_settings().chatImports(); };
    imports.writeStored = [this](std::optional<QString> json) { m_settings().setChatImports(std::move(json)); };
    imports.setRoomsCallback = [this](const std::string& key, std::function<void(const QStringList&)> callback) {
        // Goes through service(), so registering a callback builds the chat service if there is
        // none.
        service().sync().setRoomsUpdatedCallback(key, std::move(callback));
    };
    imports.disposeRoomsCallback = [this](const std::string& key) { service().sync().disposeRoomsUpdatedCallback(key); };
    imports.bridges = [this]() -> chat::Bridges* {
        auto& chats = repository();
        // Whether bridges exist is asked before they are fetched; null tells the imports that
        // there are none at present.
        return chats.hasBridges() ? &chats.bridges() : nullptr;
    };
    imports.network = &m_network;
    imports.track = track();
    m_imports = new chat::ChatImports(std::move(imports));
    return *m_imports;
}

chat::ContactCardReader& ChatWiring::cards()
{
    // The reader is built on first use, and anew after its slot was retired, so callers should not
    // keep the reference.
    return m_cards.get();
}

} // namespace pellum::app
