#include "app/startup/ChatWiring.h"

#include "bridge/NativeCore.h"
#include "bridge/NativeCoreApi.h"
#include "core/async/Async.h"
#include "core/network/NetworkUtils.h"
#include "services/app/service/AppService.h"
#include "services/chat/data/repository/Bridges.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/data/repository/ChatRoomDataAccess.h"
#include "services/chat/data/repository/LocalChatRepository.h"
#include "services/chat/data/tables/QueuedChatWriteTurn.h"
#include "services/chat/import/ChatImports.h"
#include "services/chat/service/ChatAnalytics.h"
#include "services/chat/service/ChatKeystoreSecrets.h"
#include "services/chat/service/ChatService.h"
#include "services/chat/service/ChatSync.h"
#include "services/database/service/DatabaseService.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/settings/LocalAppRepository.h"
#include "services/supabase/KeychainSecretStore.h"
#include "services/supabase/SupabaseService.h"
#include "services/users/service/UserService.h"

#include <QtCore/QSysInfo>

namespace pellum::app {

namespace {

void trackChat(const std::string& event, const std::map<std::string, std::string>& properties)
{
    chat::ChatAnalytics::current().track(event, properties);
}

} // namespace

ChatWiring::ChatWiring(std::shared_ptr<supabase::SecretStore> sessionStore)
    : m_service([this] {
          chat::ChatService::Dependencies service;
          service.repository = []() -> chat::ChatRepository& { return chat::ChatRepository::instance(); };
          service.core = []() -> bridge::NativeCoreApi& { return bridge::NativeCore::instance().api(); };
          service.network = &network::NetworkUtils::instance();
          service.logout = [] { async::detach(AppService::instance().logout(), "CHAT SERVICE: sign-out"); };
          service.startsEncryption = true;
          service.setDeviceVerified = [](bool verified) { AppService::instance().setDeviceVerified(verified); };
          service.reloadBridges = [] { return chat::ChatRepository::instance().reloadBridges(); };
          service.track = trackChat;
          service.retire = m_service.retirement();
          return std::make_unique<chat::ChatService>(std::move(service));
      })
{
    std::shared_ptr<supabase::SecretStore> store = std::move(sessionStore);
    if (!store)
        store = std::make_shared<supabase::KeychainSecretStore>(QStringLiteral("Pellum Chat"));
    chat::LocalChatRepository::Dependencies local;
    local.openDatabases = [] { return database::DatabaseService::instance().initialize(); };
    local.app = [] { return database::DatabaseService::instance().appConnection()(); };
    local.matrix = [] { return database::DatabaseService::instance().matrixConnection()(); };
    local.turn = std::make_shared<chat::QueuedChatWriteTurn>();
    local.secrets = std::make_shared<chat::ChatKeystoreSecrets>(store);
    local.workspaceUid = [] {
        const auto& workspaces = organisation::OrganisationService::instance();
        return workspaces.hasCurrentOrganisation() ? workspaces.currentOrganisation().uid : QString();
    };
    local.onWorkspaceChange = [](const std::string& name, std::function<void()> callback) {
        organisation::OrganisationService::instance().setCallback(name, std::move(callback));
    };
    chat::LocalChatRepository::setDefaultDependencies(std::move(local));

    chat::ChatRepository::Dependencies repository;
    repository.backendToken = []() -> std::optional<QString> {
        auto& backend = supabase::SupabaseService::instance();
        if (!backend.isInitialized())
            return std::nullopt;
        const auto session = backend.session();
        return session ? std::optional<QString>(QString::fromStdString(session->accessToken)) : std::nullopt;
    };
    repository.deviceName = [] { return QSysInfo::machineHostName(); };
    repository.profileName = []() -> std::optional<QString> {
        const auto& users = users::UserService::instance();
        return users.hasUserData() ? users.userData().fullName : std::nullopt;
    };
    repository.track = trackChat;
    chat::ChatRepository::setDefaultDependencies(std::move(repository));

    chat::ChatImports::Dependencies imports;
    imports.countChats = [](QString accountId) {
        return chat::ChatRepository::instance().local().rooms().countForBridgeAccount(std::move(accountId));
    };
    imports.readStored = [] { return settings::LocalAppRepository::instance().chatImports(); };
    imports.writeStored = [](std::optional<QString> json) {
        settings::LocalAppRepository::instance().setChatImports(std::move(json));
    };
    imports.setRoomsCallback = [this](const std::string& key, std::function<void(const QStringList&)> callback) {
        service().sync().setRoomsUpdatedCallback(key, std::move(callback));
    };
    imports.disposeRoomsCallback = [this](const std::string& key) { service().sync().disposeRoomsUpdatedCallback(key); };
    imports.bridges = []() -> chat::Bridges* {
        auto& repository = chat::ChatRepository::instance();
        return repository.hasBridges() ? &repository.bridges() : nullptr;
    };
    imports.network = &network::NetworkUtils::instance();
    imports.track = trackChat;
    chat::ChatImports::setDefaultDependencies(std::move(imports));
}

ChatWiring::~ChatWiring() = default;

chat::ChatService& ChatWiring::service()
{
    return m_service.get();
}

bool ChatWiring::hasService() const
{
    return m_service.exists();
}

} // namespace pellum::app
