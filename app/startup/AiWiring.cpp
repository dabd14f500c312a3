#include "app/startup/AiWiring.h"
#include "app/startup/AccountsWiring.h"
#include "app/startup/ChatWiring.h"
#include "app/startup/CollectionWiring.h"

#include "app/startup/AssistantSetupWiring.h"

#include "services/dorvik/drafting/UnlistedValues.h"
#include "services/extraction/runner/ExtractionFillWatch.h"

#include "app/localization/TextTable.h"
#include "core/async/Async.h"
#include "core/config/AppConfig.h"
#include "services/app/service/AppService.h"
#include "services/collection/service/CollectionService.h"
#include "services/user/service/UserService.h"
#include "services/dorvik/agents/AgentSearchRecord.h"
#include "services/dorvik/agents/DorvikRoomMessageExtended.h"
#include "services/dorvik/models/DorvikRoomMessage.h"
#include "app/startup/FillWiring.h"
#include "services/dorvik/varnel/VarnelControllers.h"
#include "services/dorvik/varnel/VarnelExtractionStatus.h"
#include "services/extraction/service/ExtractionService.h"
#include "services/chat/contact_cards/ContactCardReader.h"
#include "services/chat/service/ChatService.h"
#include "services/contact/service/ContactService.h"
#include "services/database/service/DatabaseService.h"
#include "services/dorvik/data/BackendProcedures.h"
#include "services/dorvik/data/DorvikRoutingRepository.h"
#include "services/dorvik/data/LiveApiKey.h"
#include "services/dorvik/data/LocalDorvikRepository.h"
#include "services/dorvik/inference/rest/core/AiAnalyticsLog.h"
#include "services/dorvik/services/DorvikServices.h"
#include "services/location/service/MapLinkResolver.h"
#include "services/organisation/service/OrganisationAiContextService.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/service/ChatReadResults.h"
#include "services/chat/data/repository/Bridges.h"
#include "services/supabase/SupabaseService.h"

namespace pellum::app {

struct AiWiring::Parts
{
    std::unique_ptr<dorvik::LocalDorvikStore> store;
    std::unique_ptr<dorvik::DorvikRoutingRepository> routing;
    std::unique_ptr<dorvik::LiveApiKey> liveKey;
    //! Until the map-link resolver exists: no resolved short links.
    location::NoMapLinkResolver mapLinks;
    std::unique_ptr<dorvik::DorvikServices> services;
    std::unique_ptr<dorvik::varnel::VarnelControllers> assistant;
    //! The consent dialog, shared with every controller the holder makes.
    std::shared_ptr<std::function<Future<std::optional<bool>>()>> consent =
        std::make_shared<std::function<Future<std::optional<bool>>()>>();
    //! The reports behind extraction_status, shared with every controller the holder makes.
    std::shared_ptr<std::shared_ptr<dorvik::varnel::VarnelExtractionStatusSource>> extractionStatus =
        std::make_shared<std::shared_ptr<dorvik::varnel::VarnelExtractionStatusSource>>();
    //! Where the assistant's product events go.
    std::shared_ptr<dorvik::AiAnalyticsLog> analytics = std::make_shared<dorvik::AiAnalyticsLog>();
};

namespace ai_wiring {

std::optional<QString> sessionToken(const supabase::SupabaseService& backend)
{
    if (!backend.isInitialized())
        return std::nullopt;
    const auto session = backend.session();
    return session ? std::optional<QString>(QString::fromStdString(session->accessToken)) : std::nullopt;
}

//! The collection service as the assistant's collection edits reach it; counts are within
//! what the signed-in user sees.
dorvik::varnel::VarnelCollectionPorts collectionPorts(CollectionWiring* collections)
{
    dorvik::varnel::VarnelCollectionPorts ports;
    ports.types = [collections] {
        return collections->hasService() ? collections->service().types() : std::vector<collection::Collection>{};
    };
    ports.countHolding = [collections](const QString& collectionUid, const QStringList& fieldUids) -> Future<std::map<QString, int>> {
        auto& service = collections->service();
        Future<QHash<QString, int>> counting = service.countHolding(collectionUid, fieldUids, service.mine());
        const QHash<QString, int> counts = co_await counting;
        std::map<QString, int> out;
        for (auto it = counts.begin(); it != counts.end(); ++it)
            out[it.key()] = it.value();
        co_return out;
    };
    ports.countHoldingOption = [collections](const QString& collectionUid, const QString& fieldUid, const QString& optionUid) {
        auto& service = collections->service();
        return service.countHoldingOption(collectionUid, fieldUid, optionUid, service.mine());
    };
    ports.countEntities = [collections](const QString& collectionUid) {
        auto& service = collections->service();
        collection::EntityQuery query;
        query.entityTypeUids = QStringList{collectionUid};
        query.scope = service.mine();
        return service.countEntities(std::move(query));
    };
    ports.holdingMisfitFiles = [collections](const QString& collectionUid, std::shared_ptr<const collection::FileSchemaField> field) {
        auto& service = collections->service();
        return service.holdingMisfitFiles(collectionUid, std::move(field), service.mine());
    };
    ports.updateCollectionSchema = [collections](collection::Collection updated, std::vector<collection::SchemaFieldPtr> added,
                                      QStringList removed, std::vector<collection::SchemaFieldPtr> changed) {
        return collections->service().updateCollectionSchema(std::move(updated), std::move(added), std::move(removed),
                                                                    std::move(changed));
    };
    ports.refreshCollection = [collections](const QString&) { return collections->service().refreshCollections(); };
    ports.trimFiles = [collections](std::shared_ptr<const collection::FileSchemaField> field, QSet<QString> records) {
        return collections->service().trimFiles(std::move(field), std::move(records));
    };
    return ports;
}

//! What the assistant controller reaches in the program. Without a consent dialog (no
//! assistant view is mounted) nothing is sent unless the consent was given before.
dorvik::varnel::VarnelControllerPorts assistantPorts(ChatWiring* chats, CollectionWiring* collections, FillWiring* fills,
                                                     supabase::SupabaseService* backend,
                                                     dorvik::DorvikServices* services,
                                                     dorvik::DorvikRoomMessage::Sources sources,
                                                     std::shared_ptr<std::function<Future<std::optional<bool>>()>> consent,
                                                     std::shared_ptr<dorvik::varnel::VarnelExtractionStatusSource> status,
                                                     std::shared_ptr<dorvik::AiAnalyticsSink> analytics,
                                                     AccountsWiring* accounts, const TextTable& texts)
{
    dorvik::varnel::VarnelControllerPorts ports;
    ports.collectionEnvironment = collections->sharedEnvironment();
    ports.extractionStatus = std::move(status);
    ports.analytics = std::move(analytics);
    ports.watchFinishedFills = [fills](std::function<void(const dorvik::varnel::VarnelFinishedFill&)> onFinished) {
        return extraction::watchFinishedFills(fills->fills(), [onFinished](const extraction::ExtractionFillPtr& fill) {
            onFinished(dorvik::varnel::VarnelFinishedFill::of(*fill));
        });
    };
    ports.takeUnlisted = [unlisted = fills->unlisted()](const QString& collectionUid) {
        return unlisted->take(collectionUid);
    };
    // What the assistant knows of the collections' extraction is read again after runs change.
    ports.watchExtractionRuns = [fills](std::function<void()> onChange) -> std::function<void()> {
        extraction::ExtractionService* service = fills->builtExtractionService();
        if (!service)
            return [] {};
        const QMetaObject::Connection connection =
            QObject::connect(service, &extraction::ExtractionService::runsChanged, std::move(onChange));
        return [connection] { QObject::disconnect(connection); };
    };
    ports.askAiTerms = [consent] {
        return *consent ? (*consent)() : Future<std::optional<bool>>::ready(std::nullopt);
    };
    ports.fetchRoom = [chats](const QString& roomId) { return chats->service().fetchRoom(roomId); };
    ports.collectionName = [collections](const QString& collectionId) -> std::optional<QString> {
        if (!collections->hasService())
            return std::nullopt;
        for (const collection::Collection& type : collections->service().types()) {
            if (type.uid() == collectionId)
                return type.name();
        }
        return std::nullopt;
    };
    ports.recordOfUid = [collections](const QString& uid) -> Future<std::optional<dorvik::varnel::VarnelOpenRecord>> {
        if (!collections->hasService())
            co_return std::nullopt;
        auto& service = collections->service();
        Future<std::optional<collection::Record>> fetching = service.getAnyByUid(uid);
        const std::optional<collection::Record> record = co_await fetching;
        if (!record)
            co_return std::nullopt;
        for (const collection::Collection& type : service.types()) {
            if (type.uid() == record->collectionUid())
                co_return dorvik::varnel::VarnelOpenRecord{record->uid(), type.uid(),
                                                           dorvik::AgentSearchRecord::renderRecord(
                                                               type, *record, collections->environment())};
        }
        co_return std::nullopt;
    };
    // Attached chat messages in the prompt form every model reads chats in, one model
    // message each.
    ports.renderAttached = [chats, sources](std::vector<chat::ChatEventPtr> events) {
        const QString userId = chats->service().userId().value_or(QString());
        std::vector<dorvik::MessagePtr> messages;
        for (const dorvik::DorvikRoomMessage& rendered : dorvik::DorvikRoomMessage::fromChatEvents(events, userId, sources)) {
            for (const chat::ChatEventPtr& event : events) {
                if (event->id() == rendered.id()) {
                    messages.push_back(
                        std::make_shared<dorvik::DorvikRoomMessageExtended>(event, rendered.toString().toStdString()));
                    break;
                }
            }
        }
        return Future<std::vector<dorvik::MessagePtr>>::ready(std::move(messages));
    };
    ports.initializeServices = [services, collections, accounts] {
        std::vector<Future<void>> starts{accounts->workspaces().initialize(), accounts->users().initialize(),
                                         services->service().initialize()};
        if (collections->hasService())
            starts.push_back(collections->service().initialize());
        return async::whenAll(std::move(starts));
    };
    ports.completeConversation = [services](dorvik::ConversationPtr conversation, std::function<void()> onStep) {
        return services->service().completeConversation(std::move(conversation), std::move(onStep));
    };
    ports.aiTermsAccepted = [accounts] { return accounts->appService().aiTermsAccepted(); };
    ports.acceptAiTerms = [accounts] { return accounts->appService().acceptAiTerms(); };
    ports.text = [texts = &texts](const QString& key) { return texts->tr(key); };
    ports.plural = [texts = &texts](const QString& key, qint64 count) { return texts->plural(key, count); };
    ports.collections = collectionPorts(collections);
    ports.setup = assistantSetupPorts(*chats, *collections, *fills, *backend);
    // Reading chats into collections on request, through the program's fill queue; new
    // and changed fields go into the workspace's fill offer.
    ports.readChats = [fills](dorvik::Json arguments, QString conversationId) {
        return fills->readChatsFor(std::move(arguments), std::move(conversationId));
    };
    ports.scope = fills->scopeReads();
    ports.visibleChats = [chats]() -> Future<std::vector<chat::ChatRoom>> {
        Future<std::vector<QString>> listing = chats->service().fetchVisibleRoomIds(std::nullopt, true);
        const std::vector<QString> ids = co_await listing;
        Future<std::map<QString, chat::ChatRoom>> reading = chats->service().fetchRoomsByIds(QSet<QString>(ids.begin(), ids.end()));
        const std::map<QString, chat::ChatRoom> rooms = co_await reading;
        std::vector<chat::ChatRoom> out;
        for (const QString& id : ids)
            if (const auto found = rooms.find(id); found != rooms.end())
                out.push_back(found->second);
        co_return out;
    };
    ports.collections.refillPending = [fills](const extraction::ExtractionRefillTarget& target) {
        return fills->refillPendingOf(target);
    };
    ports.collections.fillRecords = [fills](const extraction::ExtractionRefillTarget& target, const QString& conversationId) {
        return fills->fillRecordsFor(target, conversationId);
    };
    ports.collections.addFillFields = [fills](const QString& collectionUid, const QStringList& blank,
                                              const QStringList& optionsChanged) {
        return fills->fillOffer()->addFields(collectionUid, blank, optionsChanged);
    };
    ports.watchCollections = [collections](const std::string& key, std::function<void()> onChange) -> std::function<void()> {
        if (!collections->hasService())
            return [] {};
        collections->service().setListener(key, std::move(onChange));
        return [key, collections] {
            if (collections->hasService())
                collections->service().removeListener(key);
        };
    };
    ports.collectionNames = [collections] {
        std::vector<QString> names;
        if (collections->hasService()) {
            for (const collection::Collection& type : collections->service().types())
                names.push_back(type.name());
        }
        return names;
    };
    return ports;
}

//! What the design helper holds between a design's preparation and its synchronous reads.
struct DesignState
{
    std::vector<dorvik::varnel::VarnelResearchRoom> rooms;
    std::vector<chat::ChatBridge> linked;
    std::optional<QString> note;
};

//! What the design helper reaches in the program.
dorvik::varnel::VarnelDesignPorts designPorts(ChatWiring* wiring, CollectionWiring* collections, FillWiring* fills,
                                              supabase::SupabaseService* backend,
                                              dorvik::DorvikServices* services,
                                              dorvik::DorvikRoomMessage::Sources sources,
                                              std::shared_ptr<dorvik::AiAnalyticsSink> analytics, AccountsWiring* accounts,
                                              const TextTable& texts)
{
    using namespace dorvik::varnel;
    auto state = std::make_shared<DesignState>();
    const VarnelControllerPorts assistant =
        assistantPorts(wiring, collections, fills, backend, services, sources, {}, {}, {}, accounts, texts);
    VarnelDesignPorts ports;
    ports.analytics = std::move(analytics);
    ports.completeConversation = assistant.completeConversation;
    ports.text = assistant.text;
    ports.plural = assistant.plural;
    ports.prepare = [wiring, state, accounts]() -> Future<void> {
        auto& chats = wiring->service();
        state->linked = chats.bridges().linked();
        Future<std::vector<QString>> listing = chats.fetchVisibleRoomIds();
        const std::vector<QString> ids = co_await listing;
        Future<std::map<QString, chat::ChatRoom>> fetching = chats.fetchRoomsByIds(QSet<QString>(ids.begin(), ids.end()));
        const std::map<QString, chat::ChatRoom> rooms = co_await fetching;
        state->rooms.clear();
        for (const QString& id : ids) {
            if (const auto room = rooms.find(id); room != rooms.end())
                state->rooms.push_back({id, room->second.displayName(), !room->second.isDm()});
        }
        if (const std::optional<QString> workspace = accounts->currentWorkspaceUid()) {
            Future<std::optional<QString>> loading = async::withTimeout(
                accounts->workspaceNotes().load(*workspace), std::chrono::seconds(5));
            try {
                state->note = co_await loading;
            } catch (const std::exception&) {
                state->note.reset();
            }
        }
    };
    ports.research.rooms = [state] { return state->rooms; };
    // What the chats hold, for the plan's warning about files nobody looked inside.
    ports.research.fileCounts = [wiring](QSet<QString> roomIds) -> Future<std::map<QString, dorvik::varnel::VarnelChatFiles>> {
        Future<QHash<QString, chat::RoomFileCounts>> counting = wiring->service().fetchFileCounts(std::move(roomIds));
        const QHash<QString, chat::RoomFileCounts> counts = co_await counting;
        std::map<QString, dorvik::varnel::VarnelChatFiles> out;
        for (auto it = counts.begin(); it != counts.end(); ++it)
            out[it.key()] = {it.value().photos, it.value().documents, it.value().voiceNotes};
        co_return out;
    };
    ports.research.messageCounts = [wiring](QSet<QString> roomIds) -> Future<std::map<QString, qint64>> {
        Future<QHash<QString, std::int64_t>> counting = wiring->service().fetchMessageCounts(std::move(roomIds));
        const QHash<QString, std::int64_t> counts = co_await counting;
        std::map<QString, qint64> out;
        for (auto it = counts.begin(); it != counts.end(); ++it)
            out[it.key()] = it.value();
        co_return out;
    };
    ports.research.readChat = [wiring, sources](const QString& roomId, int limit) -> Future<std::string> {
        auto& chats = wiring->service();
        Future<chat::TimelinePage> reading = chats.fetchTimeline(roomId, limit, chat::TimelineOptions{});
        const chat::TimelinePage page = co_await reading;
        std::vector<chat::ChatEventPtr> events;
        for (const chat::ChatEvent& event : page.events)
            events.push_back(std::make_shared<const chat::ChatEvent>(event));
        const QString userId = chats.userId().value_or(QString());
        co_return dorvik::DorvikRoomMessage::stitch(dorvik::DorvikRoomMessage::fromChatEvents(events, userId, sources))
            .toStdString();
    };
    ports.linkedAccounts = [state] {
        std::vector<VarnelLinkedAccount> out;
        for (const chat::ChatBridge& bridge : state->linked) {
            const QString network = bridge.networkName.value_or(bridge.network);
            const QString account = bridge.phone.value_or(bridge.bridgeId.value_or(bridge.id));
            out.push_back({network + QStringLiteral(" (") + account + QStringLiteral(")"),
                           bridge.syncStatus == chat::BridgeSyncStatus::syncing});
        }
        return out;
    };
    ports.chatsPhone = [state]() -> std::optional<QString> {
        for (const chat::ChatBridge& bridge : state->linked) {
            if (bridge.state == chat::BridgeState::connected && bridge.phone && !bridge.phone->trimmed().isEmpty())
                return bridge.phone->trimmed();
        }
        return std::nullopt;
    };
    ports.owner = [accounts]() -> Future<VarnelOwner> {
        const auto& workspaces = accounts->workspaces();
        if (!workspaces.hasCurrentOrganisation())
            throw StateError("No organisation is currently selected");
        const organisation::Organisation& current = workspaces.currentOrganisation();
        VarnelOwner owner{std::nullopt, current.name, current.country, {}};
        const auto& users = accounts->users();
        std::optional<QString> me;
        if (users.hasUserData()) {
            owner.fullName = users.userData().fullName;
            me = users.userData().uid;
        }
        for (const user::OrganisationUser& member : users.users()) {
            if (member.user != me.value_or(QString()) && member.users.fullName)
                owner.others << *member.users.fullName;
        }
        return Future<VarnelOwner>::ready(std::move(owner));
    };
    ports.businessNote = [state] { return state->note; };
    ports.canEditBusinessNote = [accounts] {
        const auto& users = accounts->users();
        const auto& workspaces = accounts->workspaces();
        return users.hasUserData() && workspaces.hasCurrentOrganisation()
               && users.userData().uid == workspaces.currentOrganisation().superadminUid;
    };
    ports.saveBusinessNote = [state, accounts](const QString& note) -> Future<bool> {
        const std::optional<QString> workspace = accounts->currentWorkspaceUid();
        if (!workspace)
            co_return false;
        Future<bool> saving = accounts->workspaceNotes().save(*workspace, note);
        const bool saved = co_await saving;
        if (saved)
            state->note = note;
        co_return saved;
    };
    ports.collections = [collections] {
        return collections->hasService() ? collections->service().types()
                                                       : std::vector<collection::Collection>{};
    };
    ports.workspaceUid = [collections] { return collections->environment().currentOrganisation(); };
    ports.createCollections = [collections](std::vector<collection::Collection> made) {
        return collections->service().createCollections(std::move(made));
    };
    return ports;
}

} // namespace ai_wiring

AiWiring::AiWiring(std::shared_ptr<supabase::SecretStore> secrets, std::string projectUrl,
                   supabase::SupabaseService& backend, database::DatabaseService& database,
                   contact::ContactService& contacts, ChatWiring& chats, CollectionWiring& collections,
                   FillWiring& fills, AccountsWiring& accounts, const TextTable& texts)
    : m(std::make_unique<Parts>())
{
    dorvik::LocalDorvikPorts localPorts;
    localPorts.initializeDatabase = [db = &database] { return db->initialize(); };
    localPorts.appConnection = database.appConnection();
    m->store = std::make_unique<dorvik::LocalDorvikStore>(std::move(localPorts));

    dorvik::DorvikRoutingPorts routingPorts;
    routingPorts.initializeBackend = [&backend] { return backend.initialize(); };
    routingPorts.callProcedure =
        dorvik::backendProcedures([&backend]() -> supabase::SupabaseClient& { return backend.client(); });
    routingPorts.store = m->store.get();
    m->routing = std::make_unique<dorvik::DorvikRoutingRepository>(std::move(routingPorts));

    dorvik::LiveApiKey::Ports keyPorts;
    keyPorts.secrets = std::move(secrets);
#ifndef PELLUM_SHIPPED
    keyPorts.environment = [] {
        const QString key = qEnvironmentVariable(dorvik::LiveApiKey::kEnvironmentVariable);
        return key.isEmpty() ? std::nullopt : std::optional<QString>(key);
    };
#endif
    m->liveKey = std::make_unique<dorvik::LiveApiKey>(std::move(keyPorts));

    dorvik::DorvikRepositoryPorts repository;
    repository.store = m->store.get();
    repository.inference.context.organisationUid = [accounts = &accounts] { return accounts->currentWorkspaceUid(); };
    repository.inference.context.routingUpdatedAt = [routing = m->routing.get()] { return routing->routingUpdatedAt(); };
    repository.routing = m->routing.get();
    repository.sessionToken = [&backend] { return ai_wiring::sessionToken(backend); };
    repository.projectUrl = QString::fromStdString(projectUrl.empty() ? config::AppConfig::supabaseUrl() : projectUrl);
    repository.loadLiveApiKey = [key = m->liveKey.get()] { return key->load(); };
    repository.liveApiKey = [key = m->liveKey.get()] { return key->key(); };
    repository.userId = [&chats] { return chats.service().userId().value_or(QString()); };
    repository.roomSources.cards = &chats.cards();
    repository.roomSources.shortLinks = [links = &m->mapLinks](const QString& link) { return links->cached(link); };
    repository.roomSources.contacts = &contacts;

    dorvik::DorvikServicePorts service;
    service.initializeChat = [&chats] { return chats.service().initialize(); };
    service.routing = m->routing.get();
    m->services = std::make_unique<dorvik::DorvikServices>(std::move(service), std::move(repository));
    dorvik::DorvikRoomMessage::Sources roomSources;
    roomSources.cards = &chats.cards();
    roomSources.shortLinks = [links = &m->mapLinks](const QString& link) { return links->cached(link); };
    roomSources.contacts = &contacts;
    m->assistant = std::make_unique<dorvik::varnel::VarnelControllers>(
        [chats = &chats, collections = &collections, fills = &fills, backend = &backend, services = m->services.get(),
         roomSources, consent = m->consent, status = m->extractionStatus, analytics = m->analytics, accounts = &accounts,
         texts = &texts] {
            return ai_wiring::assistantPorts(chats, collections, fills, backend, services, roomSources, consent, *status,
                                             analytics, accounts, *texts);
        },
        [chats = &chats, collections = &collections, fills = &fills, backend = &backend, services = m->services.get(),
         roomSources, analytics = m->analytics, accounts = &accounts, texts = &texts] {
            return ai_wiring::designPorts(chats, collections, fills, backend, services, roomSources, analytics, accounts,
                                          *texts);
        });
}

AiWiring::~AiWiring() = default;

dorvik::DorvikServices& AiWiring::services()
{
    return *m->services;
}

dorvik::varnel::VarnelControllers& AiWiring::assistant()
{
    return *m->assistant;
}

void AiWiring::setExtractionStatus(std::shared_ptr<dorvik::varnel::VarnelExtractionStatusSource> status)
{
    *m->extractionStatus = std::move(status);
}

void AiWiring::setAssistantSurface(const QString& surface)
{
    m->analytics->setSurface(surface.toStdString());
}

void AiWiring::setConsentDialog(std::function<Future<std::optional<bool>>()> ask)
{
    *m->consent = std::move(ask);
}

} // namespace pellum::app
