/*
 * Connects the assistant and its design helper to the program's chats, collections, fills,
 * accounts and files. The constructor builds the AI layer from the bottom up (store, routing, key,
 * services) and records in a Reach what the assistant may touch. When the controller holder makes
 * a controller or a design helper, it calls back into Parts, which turns the Reach into a set of
 * ports, mostly closures that look up their service when called. Collaborators that arrive after
 * construction are put by the setters into shared cells; some cells are read when a port set is
 * made, others on each call, which decides whether an existing controller notices a change.
 */
#include "app/startup/AiWiring.h"

#include "app/startup/ReferenceWiring.h"
#include "services/reference/service/UnitsService.h"
#include "app/startup/AccountsWiring.h"
#include "app/startup/ChatWiring.h"
#include "app/startup/CollectionWiring.h"
#include "app/startup/ExtractionWiring.h"

#include "app/startup/AssistantSetupWiring.h"
#include "app/startup/FileWiring.h"

#include "services/dorvik/drafting/UnlistedValues.h"
#include "services/extraction/runner/ExtractionFillWatch.h"

#include "app/localization/TextTable.h"
#include "core/async/Async.h"
#include "core/config/AppConfig.h"
#include "core/errors/ErrorReporting.h"
#include "core/logging/LogCategories.h"
#include "core/utils/CountriesUtil.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatSender.h"
#include "services/dorvik/data/DorvikMediaReadingDataAccess.h"
#include "services/dorvik/drafting/AttachmentResolver.h"
#include "services/dorvik/varnel/tools/VarnelChatTools.h"
#include "services/dorvik/varnel/tools/VarnelMediaTools.h"
#include "services/dorvik/varnel/VarnelBrief.h"
#include "services/dorvik/varnel/VarnelSetupTexts.h"
#include "services/extraction/models/ExtractionRunResult.h"
#include "services/extraction/runner/ReadChatsRun.h"
#include "services/files/models/AppFile.h"
#include "services/files/models/MatrixFile.h"
#include "services/files/service/ChatMediaDownloads.h"
#include "services/files/service/FileActions.h"
#include "services/dorvik/media/ModelMedia.h"
#include "services/files/service/FileService.h"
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
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/extraction/data/repository/LocalExtractionRepository.h"
#include "services/extraction/data/tables/ExtractionRoomStateDataAccess.h"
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
#include "services/location/service/HttpMapLinkResolver.h"
#include "services/location/service/QtMapLinkClient.h"
#include "services/organisation/service/OrganisationAiContextService.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/service/ChatReadResults.h"
#include "services/chat/data/repository/Bridges.h"
#include "services/chat/import/ChatImports.h"
#include "services/review/ReviewService.h"
#include "services/supabase/SupabaseService.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace pellum::app {

namespace ai_wiring {

//! What the assistant's ports reach in the program; everything outlives the AI wiring.
struct Reach
{
    // The plain pointers stay null until the AiWiring constructor sets them. Copying a Reach
    // copies these pointers but shares the cells further down, so a closure holding its own copy
    // still sees what a setter puts into a cell later.
    ChatWiring* chats = nullptr;
    CollectionWiring* collections = nullptr;
    FillWiring* fills = nullptr;
    supabase::SupabaseService* backend = nullptr;
    AccountsWiring* accounts = nullptr;
    FileWiring* files = nullptr;
    const TextTable* texts = nullptr;
    dorvik::DorvikServices* services = nullptr;
    // Filled with the same card reader, link cache and contacts as the repository's roomSources,
    // so that messages rendered here and in the AI layer draw on the same data.
    dorvik::DorvikRoomMessage::Sources sources;
    //! The resolver of short map links whose cache `sources` reads.
    location::MapLinkResolver* mapLinks = nullptr;
    //! What search_records counts, pages and finds places with; unset until the program
    //! gives them.
    std::shared_ptr<std::shared_ptr<dorvik::RecordLookups>> recordLookups =
        std::make_shared<std::shared_ptr<dorvik::RecordLookups>>();
    // A cell holding a pointer: the outer shared_ptr is there from the start, while the inner
    // pointer stays null until setRecordSearch. assistantPorts tests the inner one.
    std::shared_ptr<location::LocationService*> places = std::make_shared<location::LocationService*>(nullptr);
    //! How draft_records is made and a conversation's staging opened; unset until given.
    using DraftRecordsMaker = std::function<dorvik::DorvikLlmTool(const dorvik::varnel::VarnelRecordReach&)>;
    // Set together with openDraftStaging; assistantPorts tests only this one and then passes on
    // both.
    std::shared_ptr<DraftRecordsMaker> draftRecords = std::make_shared<DraftRecordsMaker>();
    std::shared_ptr<std::function<dorvik::varnel::ChatDraftStaging()>> openDraftStaging =
        std::make_shared<std::function<dorvik::varnel::ChatDraftStaging()>>();
    //! The current assistant controller, which keeps the media readings; null before one.
    std::function<dorvik::varnel::VarnelController*()> controller;
};

//! What rendering the messages for the assistant reads ahead: their contact cards and short
//! map links, both at once.
Future<void> readAhead(ChatWiring* chats, location::MapLinkResolver* mapLinks, std::vector<chat::ChatEvent> events)
{
    // The resolver may be null, and then a finished future stands in for its work. Both futures
    // are made before the first await, so that reading the cards does not wait for the links.
    Future<void> links = mapLinks ? mapLinks->resolveIn(events) : Future<void>::ready();
    Future<void> cards = chats->cards().readIn(events);
    co_await links;
    co_await cards;
}

// The options keep a reference to the given clients, not a copy, so the clients must outlive the
// resolver made from these options. A client is made anew whenever the resolver asks for one.
location::HttpMapLinkResolver::Options mapLinkOptions(location::QtMapLinkClients& clients)
{
    location::HttpMapLinkResolver::Options options;
    options.client = [&clients] { return clients.make(); };
    return options;
}

} // namespace ai_wiring

// The member order matters: members are destroyed in reverse, and later ones hold raw pointers to
// earlier ones. The assistant goes before the services, the services before the link resolver,
// key, routing and store they reach.
struct AiWiring::Parts
{
    ai_wiring::Reach reach;
    std::unique_ptr<dorvik::LocalDorvikStore> store;
    // Holds a plain pointer to the store, so it has to stay declared after it.
    std::unique_ptr<dorvik::DorvikRoutingRepository> routing;
    // The repository's key closures hold a plain pointer to this object, which the services
    // therefore must not outlive.
    std::unique_ptr<dorvik::LiveApiKey> liveKey;
    //! The clients of short map links (a development run may send the map hosts to a local
    //! test server) and the resolver whose cache rendering reads.
    location::QtMapLinkClients mapLinkClients{location::QtMapLinkClients::developmentRouting()};
    // Initialised from mapLinkClients, which it keeps using by reference; swapping the two
    // declarations would hand it an object not yet constructed.
    location::HttpMapLinkResolver mapLinks{ai_wiring::mapLinkOptions(mapLinkClients)};
    std::unique_ptr<dorvik::DorvikServices> services;
    // Made last in the constructor, since its two factories use everything above. It is null until
    // then, which is why the code that looks for a controller tests it first.
    std::unique_ptr<dorvik::varnel::VarnelControllers> assistant;
    //! The consent dialog, shared with every controller the holder makes.
    std::shared_ptr<std::function<Future<std::optional<bool>>()>> consent =
        std::make_shared<std::function<Future<std::optional<bool>>()>>();
    //! The reports behind extraction_status, shared with every controller the holder makes.
    std::shared_ptr<std::shared_ptr<dorvik::varnel::VarnelExtractionStatusSource>> extractionStatus =
        std::make_shared<std::shared_ptr<dorvik::varnel::VarnelExtractionStatusSource>>();
    //! Where the assistant's product events go.
    std::shared_ptr<dorvik::AiAnalyticsLog> analytics = std::make_shared<dorvik::AiAnalyticsLog>();
    //! Whether the application is in the background, shared with every controller.
    std::shared_ptr<std::function<bool()>> inBackground = std::make_shared<std::function<bool()>>();

    dorvik::varnel::VarnelControllerPorts controllerPorts() const;
    dorvik::varnel::VarnelDesignPorts designPorts() const;
};

namespace ai_wiring {

// Gives no token before the backend is initialised, without asking it for a session, and none when
// there is no session.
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
    // An empty list stands for "no collection service yet", so callers need no separate case for
    // it. The same guard is repeated wherever the assistant lists collections.
    ports.types = [collections] {
        return collections->hasService() ? collections->service().types() : std::vector<collection::Collection>{};
    };
    // The service answers with a hash and the port promises an ordered map, so the counts are
    // copied over one by one. A field the service leaves out is missing from the result too, not
    // zero.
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
    // The scope limits the count to what mine() covers. The design helper's recordCounts sets no
    // scope, so the two numbers for one collection can differ.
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
    // The uid is ignored: the service refreshes its collections together, which covers the one
    // asked for.
    ports.refreshCollection = [collections](const QString&) { return collections->service().refreshCollections(); };
    ports.trimFiles = [collections](std::shared_ptr<const collection::FileSchemaField> field, QSet<QString> records) {
        return collections->service().trimFiles(std::move(field), std::move(records));
    };
    return ports;
}

//! The current workspace's business note, loaded through the notes service (which keeps it
//! for the design's brief); nothing without a workspace.
Future<void> loadBusinessNote(AccountsWiring* accounts)
{
    const std::optional<QString> workspace = accounts->currentWorkspaceUid();
    if (!workspace)
        co_return;
    // The loaded text is dropped on purpose; the load is awaited for its effect on the notes
    // service, whose cached() the identity port reads later without waiting.
    Future<std::optional<QString>> loading = accounts->workspaceNotes().load(*workspace);
    co_await loading;
}

//! The room of \a roomId for a send; StateError when the chat is not known here.
Future<chat::ChatRoom> roomToSend(ChatWiring* chats, QString roomId)
{
    Future<std::optional<chat::ChatRoom>> fetching = chats->service().queries().fetchRoom(roomId);
    const std::optional<chat::ChatRoom> room = co_await fetching;
    // Throwing here ends the share before a file is made or anything is sent, as each share port
    // finds its room first.
    if (!room)
        throw StateError("The chat " + roomId.toStdString() + " is not known here");
    co_return *room;
}

// The file takes the last part of its path as its name, so a local copy at /tmp/x/scan.pdf is sent
// as scan.pdf.
Future<std::shared_ptr<files::AppFile>> fileToSend(FileWiring* files, QString localPath)
{
    return files::AppFile::fromFile(files->mediaLibrary(), localPath, QFileInfo(localPath).fileName());
}

//! A record's share through the chat sender: the file made from its local copy and fitted
//! to the chat, then sent as the composer sends it.
dorvik::varnel::VarnelSharePorts sharePorts(ChatWiring* chats, FileWiring* files)
{
    dorvik::varnel::VarnelSharePorts share;
    // The question is put about the file as it was made from the local copy, before it is fitted
    // to the chat; sendAttachment fits it afterwards. Both need the room, because the answer
    // depends on the chat.
    share.supportsCaption = [chats, files](const QString& roomId, const QString& localPath) -> Future<bool> {
        Future<chat::ChatRoom> finding = roomToSend(chats, roomId);
        const chat::ChatRoom room = co_await finding;
        Future<std::shared_ptr<files::AppFile>> making = fileToSend(files, localPath);
        const std::shared_ptr<files::AppFile> file = co_await making;
        co_return chats->service().sender().supportsCaption(room, *file);
    };
    // The steps run strictly one after another: find the room, make the file, fit it to that room,
    // send. A step that throws ends the coroutine, so nothing is sent unless the earlier ones
    // succeeded.
    share.sendAttachment = [chats, files](const QString& roomId, const QString& localPath,
                                          const QString& caption) -> Future<void> {
        Future<chat::ChatRoom> finding = roomToSend(chats, roomId);
        const chat::ChatRoom room = co_await finding;
        Future<std::shared_ptr<files::AppFile>> making = fileToSend(files, localPath);
        const std::shared_ptr<files::AppFile> file = co_await making;
        // What is sent is the file this step returns, not the one made above; passing the first
        // one on would skip the fitting to the chat.
        Future<std::shared_ptr<files::AppFile>> fitting = chats->service().sender().transcodeForRoom(room, file);
        const std::shared_ptr<files::AppFile> fitted = co_await fitting;
        Future<void> sending = chats->service().sender().sendAttachment(room, caption, fitted);
        co_await sending;
    };
    share.sendText = [chats](const QString& roomId, const QString& text) -> Future<void> {
        Future<chat::ChatRoom> finding = roomToSend(chats, roomId);
        const chat::ChatRoom room = co_await finding;
        Future<void> sending = chats->service().sender().sendText(room, text, {});
        co_await sending;
    };
    return share;
}

//! The AI layer's table of media readings; null while its store is not open.
dorvik::DorvikMediaReadingDataAccess* mediaReadings(dorvik::DorvikServices* services)
{
    // Only a StateError is read as "not open"; other exceptions go on to the caller. Nothing is
    // remembered, so a call made after the store has opened gets the table.
    try {
        return &services->service().mediaReadingsDao();
    } catch (const StateError&) {
        return nullptr;
    }
}

//! The chats, collections and fill queue behind the assistant's read of whole chats.
dorvik::varnel::VarnelReadPathPorts readPathPorts(ChatWiring* chats, CollectionWiring* collections, FillWiring* fills)
{
    // The closures keep the plain wiring pointers and look up the service inside each call, so
    // this can be put together before the services behind them are ready.
    dorvik::varnel::VarnelReadPathPorts p;
    p.linkedAccounts = [chats] { return chats->service().bridges().linked(); };
    p.importingAccounts = [chats] { return chats->imports().importing(chats->service().bridges()); };
    p.visibleRooms = [chats](std::optional<bool> direct) {
        return chats->service().queries().fetchVisibleRoomIds(direct, true);
    };
    p.searchRooms = [chats](QString query) { return chats->service().queries().searchRoomIds(std::move(query), true); };
    p.nthNewest = [chats](QSet<QString> rooms, int n) {
        return chats->service().queries().fetchCatchUpStarts(std::move(rooms), n);
    };
    p.collections = [collections] {
        return collections->hasService() ? collections->service().types() : std::vector<collection::Collection>{};
    };
    // The collections are passed by value and moved on, so the fill wiring owns its list and the
    // caller's may change meanwhile.
    p.ownChats = [fills](std::vector<collection::Collection> chosen) { return fills->ownChatsOf(std::move(chosen)); };
    p.start = [fills](extraction::ReadChatsRequest request, QString conversationId) {
        return fills->readChatsFor(std::move(request), std::move(conversationId));
    };
    p.takeNew = [fills](QStringList uids) { return fills->fillOffer()->takeNew(std::move(uids)); };
    return p;
}

//! search_records over the AI service's conversations and the collection service's records.
dorvik::AgentSearchRecord::ToolPorts searchPorts(dorvik::DorvikServices* services, CollectionWiring* collections,
                                                 std::shared_ptr<dorvik::RecordLookups> lookups,
                                                 location::LocationService& places,
                                                 const dorvik::varnel::VarnelRecordReach& reach)
{
    dorvik::AgentSearchRecord::ToolPorts ports;
    // The search runs its own conversation through the same completion call as the assistant,
    // looked up on the services when a search starts.
    ports.services.dorvikService = [services](dorvik::ConversationPtr conversation, std::function<void()> onStep) {
        return services->service().completeConversation(std::move(conversation), std::move(onStep));
    };
    // Not owned: the place search outlives the program's assistant.
    ports.services.locationService = std::shared_ptr<location::LocationService>(std::shared_ptr<void>(), &places);
    // Taken from the conversation's reach, as are knownRecords and show below, so these three
    // belong to the conversation the tool is made for, while the other ports are shared by the
    // program.
    ports.services.subAgentCache = reach.subAgentCache;
    ports.services.lookups = std::move(lookups);
    ports.services.environment = collections->sharedEnvironment();
    ports.collections = [collections] {
        return collections->hasService() ? collections->service().types() : std::vector<collection::Collection>{};
    };
    ports.knownRecords = reach.knownRecords;
    ports.show = reach.showSearch;
    return ports;
}

//! How a fill's note counts and names \a drafts: the group of each by its collection's
//! first status field, and its primary value, as the collections show them.
std::vector<dorvik::varnel::VarnelDraftSummary> draftSummaries(const std::vector<collection::Record>& drafts,
                                                               const std::vector<collection::Collection>& collections,
                                                               const collection::CollectionEnvironment& environment)
{
    std::vector<dorvik::varnel::VarnelDraftSummary> out;
    for (const collection::Record& draft : drafts) {
        // Starts with no status and no primary value and holds its own copy of the draft, so the
        // summary stays valid after the list of drafts is gone.
        dorvik::varnel::VarnelDraftSummary summary{draft.collectionUid(), std::nullopt, std::nullopt,
                                                   std::make_shared<const collection::Record>(draft)};
        const auto type = std::find_if(collections.begin(), collections.end(),
                                       [&draft](const collection::Collection& c) { return c.uid() == draft.collectionUid(); });
        // A draft whose collection is not among those given is still listed, only without status
        // and primary value, so the number of summaries equals the number of drafts.
        if (type != collections.end()) {
            // Searches the draft's values for the field and stops at the first match. A missing
            // value and one that displays as empty text both come back as nothing, so the callers
            // have one case to handle.
            const auto valueOf = [&draft, &environment](const QString& fieldUid) -> std::optional<QString> {
                for (const collection::FieldValuePtr& value : draft.values()) {
                    if (value && value->fieldUid() == fieldUid) {
                        const QString text = value->display(environment);
                        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
                    }
                }
                return std::nullopt;
            };
            for (const collection::SchemaFieldPtr& field : type->fields()) {
                if (field && field->type() == collection::FieldType::status) {
                    // A draft without a value is still put in a group: for a field named Stage it
                    // reads "no Stage". The break keeps to the first status field; without it a
                    // later one would overwrite the group.
                    summary.status = valueOf(field->uid()).value_or(QStringLiteral("no ") + field->name());
                    break;
                }
            }
            // A collection may have no primary field, and its draft then stays without a name in
            // the note.
            if (type->primaryFieldUid())
                summary.primary = valueOf(*type->primaryFieldUid());
        }
        out.push_back(std::move(summary));
    }
    return out;
}

//! What the workspace event before each turn reads in the program: the workspace and its
//! owner, the cached business note, the linked accounts, the collections and how the
//! user's agent reads them, and what the extraction runs and the chats say is new.
dorvik::varnel::VarnelWorkspacePorts workspacePorts(const Reach& r, const dorvik::varnel::VarnelSetupPorts& setup)
{
    using namespace dorvik::varnel;
    ChatWiring* chats = r.chats;
    CollectionWiring* collections = r.collections;
    FillWiring* fills = r.fills;
    AccountsWiring* accounts = r.accounts;
    VarnelWorkspacePorts ports;
    // The identity port below looks countries up synchronously with findByCode, so the country
    // list is loaded ahead of it here.
    ports.prepare = [] { return utils::CountriesUtil::load(); };
    // Wraps the load to fit a port that returns nothing; the loaded offer is read afterwards
    // through the offer port.
    ports.loadFillOffer = [fills]() -> Future<void> {
        Future<extraction::ExtractionFillOffered> loading = fills->fillOffer()->load();
        co_await loading;
    };
    ports.offer = [fills] { return fills->fillOffer()->offered().value(); };
    // This and the two room ports below are copied from the setup ports, so the workspace event
    // and the setup tools ask the same functions. The setup ports must therefore be filled in
    // before this function is called.
    ports.agent = setup.agent;
    ports.collections = [collections] {
        return collections->hasService() ? collections->service().types() : std::vector<collection::Collection>{};
    };
    ports.visibleRoomIds = setup.visibleRoomIds;
    ports.roomNames = setup.roomNames;
    const VarnelScopeReads reads = fills->scopeReads();
    // Only the collections' uids are handed on; the second argument is left empty, so no further
    // selection is made here.
    ports.lastReads = [reads](std::vector<collection::Collection> watched) {
        QStringList uids;
        for (const collection::Collection& c : watched)
            uids << c.uid();
        return reads.lastRead(uids, {});
    };
    ports.watchChats = [](const extraction::ExtractionWatch& watch, const std::vector<QString>& direct,
                          const std::vector<QString>& groups) {
        return extraction::ReadChatsRun::watchChats(watch, extraction::ReadChatsVisible{direct, groups});
    };
    // Copies the counts into the ordered map that the port returns; a room the count leaves out
    // stays out and is not entered as zero.
    ports.messageCounts = [reads](QSet<QString> rooms, QDateTime from) -> Future<std::map<QString, qint64>> {
        Future<QHash<QString, std::int64_t>> counting = reads.messageCounts(std::move(rooms), std::move(from));
        const QHash<QString, std::int64_t> counts = co_await counting;
        std::map<QString, qint64> out;
        for (auto it = counts.begin(); it != counts.end(); ++it)
            out[it.key()] = it.value();
        co_return out;
    };
    ports.finishedRuns = [fills] {
        std::vector<std::pair<utils::Instant, VarnelFinishedRun>> finished;
        // Uses the extraction service only if it has been built already: asking what has finished
        // must not be what starts it. Without it there are no runs to tell of.
        const extraction::ExtractionService* service = fills->builtExtractionService();
        if (!service)
            return std::vector<VarnelFinishedRun>{};
        for (const extraction::ExtractionRunPtr& run : service->runs()) {
            const extraction::ExtractionRunStatus status = run->status();
            // A run still going or waiting for consent is not finished. The other states are kept,
            // failed ones included, and told apart by the done flag below.
            if (status == extraction::ExtractionRunStatus::running || status == extraction::ExtractionRunStatus::awaitingConsent)
                continue;
            VarnelFinishedRun out;
            // The run's collections are loose JSON, so the shape is tested at each level. An entry
            // that is not an object with a string uid is skipped and the rest still count.
            if (run->collections().is_array()) {
                for (const collection::Json& entry : run->collections()) {
                    if (entry.is_object() && entry.contains("uid") && entry["uid"].is_string())
                        out.collections.insert(QString::fromStdString(entry["uid"].get<std::string>()));
                }
            }
            out.done = status == extraction::ExtractionRunStatus::done;
            const collection::Json& progress = run->progress();
            // The remaining count is optional and nested: each level is checked before it is read,
            // and messagesLeft keeps its default when one is missing. The number is read as a
            // double and cut to a whole one, so 12.0 gives 12.
            if (progress.is_object() && progress.contains("remaining") && progress["remaining"].is_object()) {
                const collection::Json& remaining = progress["remaining"];
                if (remaining.contains("messages") && remaining["messages"].is_number())
                    out.messagesLeft = static_cast<int>(remaining["messages"].get<double>());
            }
            out.setAside = extraction::ExtractionRunOutcome::of(*run).setAside;
            // A run without a finishing time is placed by its start, so that it still has a place
            // in the order below.
            finished.emplace_back(run->finishedAt().value_or(run->startedAt()), std::move(out));
        }
        // Puts the latest run first. The sort is stable, so two runs with the same time keep the
        // order in which the service lists them.
        std::stable_sort(finished.begin(), finished.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        // The times served only for sorting and are dropped here; the order of the list is what
        // carries them on.
        std::vector<VarnelFinishedRun> out;
        for (auto& [at, run] : finished)
            out.push_back(std::move(run));
        return out;
    };
    // Reads the workspace and the user synchronously, from what the two services hold already.
    // With no workspace selected, its name, country and owner flag keep their defaults; the user's
    // name is filled in independently of that.
    ports.identity = [accounts] {
        VarnelWorkspaceIdentity who;
        auto& workspaces = accounts->workspaces();
        auto& users = accounts->users();
        if (workspaces.hasCurrentOrganisation()) {
            const organisation::Organisation& current = workspaces.currentOrganisation();
            who.workspaceName = current.name;
            const std::optional<utils::CountryInfoModel> country = utils::CountriesUtil::findByCode(current.country);
            // Falls back to the stored code when the country is not in the list or has no name
            // there, so the line is not left blank for an unknown code.
            who.country = country && country->name ? *country->name : current.country;
            // Counts as owner only when the user's data is loaded and the uid equals the
            // workspace's superadmin; before that data arrives the answer is no.
            who.owner = users.hasUserData() && users.userData().uid == current.superadminUid;
            // Reads the cache and does not load: the note shows up here only after
            // loadBusinessNote has gone through for this workspace.
            who.businessNote = accounts->workspaceNotes().cached(current.uid);
        }
        if (users.hasUserData())
            who.userName = users.userData().fullName.value_or(QString());
        return who;
    };
    ports.chatsLine = [chats] {
        std::vector<VarnelLinkedAccount> linked;
        for (const chat::ChatBridge& bridge : chats->service().bridges().linked())
            linked.push_back({varnelAccountName(bridge), bridge.syncStatus == chat::BridgeSyncStatus::syncing});
        return varnelChatsLine(linked);
    };
    ports.setUpAs = [](const collection::Collection& c, const std::optional<extraction::ExtractionAgent>& agent,
                       const std::map<QString, QString>& names) {
        // The inner lambda borrows names by reference, which holds because it is used within this
        // call. A chat missing from the map gives no name, leaving it to varnelSetUpAs what to
        // write instead.
        return varnelSetUpAs(c, agent, [&names](const QString& id) -> std::optional<QString> {
            const auto found = names.find(id);
            return found == names.end() ? std::nullopt : std::optional<QString>(found->second);
        });
    };
    ports.readingNow = [fills](const QString& collectionUid) {
        // Looks only at the fill that is current now. One that has finished but is still held as
        // current does not count as reading.
        const extraction::ExtractionFillPtr current = fills->fills().current().value();
        if (!current || current->finished())
            return false;
        for (const collection::Collection& c : current->collections()) {
            if (c.uid() == collectionUid)
                return true;
        }
        return false;
    };
    return ports;
}

//! What the assistant controller reaches in the program. Without a consent dialog (no
//! assistant view is mounted) nothing is sent unless the consent was given before.
dorvik::varnel::VarnelMediaReads mediaReads(dorvik::DorvikServices* services, FileWiring* files);

//! The chat store as the assistant's chat reading tools read it.
dorvik::varnel::VarnelChatReads chatReadsOf(const Reach& r)
{
    // Each closure asks the chat wiring for its service when it is called. They copy the pointer
    // out of r, since r itself is only borrowed for the length of this call.
    ChatWiring* chats = r.chats;
    dorvik::varnel::VarnelChatReads reads;
    reads.visibleRoomIds = [chats] { return chats->service().queries().fetchVisibleRoomIds(); };
    reads.searchRoomIds = [chats](QString query) { return chats->service().queries().searchRoomIds(std::move(query)); };
    reads.roomsByIds = [chats](QSet<QString> ids) { return chats->service().queries().fetchRoomsByIds(std::move(ids)); };
    reads.timeline = [chats](QString roomId, int limit, chat::TimelineOptions options) {
        return chats->service().queries().fetchTimeline(std::move(roomId), limit, std::move(options));
    };
    reads.searchMessages = [chats](QString query, int limit, std::optional<QSet<QString>> rooms) {
        return chats->service().queries().searchMessages(std::move(query), limit, std::move(rooms));
    };
    reads.eventById = [chats](QString roomId, QString eventId) {
        return chats->service().queries().fetchEventById(std::move(roomId), std::move(eventId));
    };
    // Reduces the bridges that are importing to the set of their ids, which is all the reading
    // tools need to recognise an affected account.
    reads.importingAccounts = [chats] {
        std::set<QString> ids;
        for (const chat::ChatBridge& bridge : chats->imports().importing(chats->service().bridges()))
            ids.insert(bridge.id);
        return ids;
    };
    // readAhead takes events by value and may run on after this call, so they are copied out of
    // their pointers. Each pointer is dereferenced, so the list must not hold a null.
    reads.prepare = [chats, links = r.mapLinks](std::vector<chat::ChatEventPtr> events) {
        std::vector<chat::ChatEvent> plain;
        for (const chat::ChatEventPtr& event : events)
            plain.push_back(*event);
        return readAhead(chats, links, std::move(plain));
    };
    reads.chatFacts = [chats](std::vector<QString> roomIds) {
        return extraction::ChunkChats::load(
            [chats](QSet<QString> ids) { return chats->service().queries().fetchRoomsByIds(std::move(ids)); },
            std::move(roomIds));
    };
    // An unknown user id becomes an empty string, here and in the other ports that give it, so the
    // readers deal with one type and no optional.
    reads.userId = [chats] { return chats->service().userId().value_or(QString()); };
    reads.sources = r.sources;
    reads.text = [texts = r.texts](const QString& key) { return texts->tr(key); };
    return reads;
}

// Fills the full port set, partly from r and partly from the shared cells it is given. The
// closures capture the pointers copied out below, not r, which is only a reference. Some ports are
// set conditionally, so a controller can tell a missing ability by an empty port.
dorvik::varnel::VarnelControllerPorts assistantPorts(const Reach& r,
                                                     std::shared_ptr<std::function<Future<std::optional<bool>>()>> consent,
                                                     std::shared_ptr<dorvik::varnel::VarnelExtractionStatusSource> status,
                                                     std::shared_ptr<dorvik::AiAnalyticsSink> analytics,
                                                     std::shared_ptr<std::function<bool()>> inBackground)
{
    ChatWiring* chats = r.chats;
    CollectionWiring* collections = r.collections;
    FillWiring* fills = r.fills;
    dorvik::DorvikServices* services = r.services;
    const dorvik::DorvikRoomMessage::Sources sources = r.sources;
    AccountsWiring* accounts = r.accounts;
    const TextTable& texts = *r.texts;
    dorvik::varnel::VarnelControllerPorts ports;
    // Failed completions and other errors of the assistant reach the program's error reports.
    ports.reportError = [](std::exception_ptr error) { ErrorReporting::captureException(error); };
    // Three tests in order: the cell may be absent (the design helper passes none), it may hold no
    // function yet, and only then is the function called. With either missing the application
    // counts as being in the foreground.
    ports.inBackground = [inBackground = std::move(inBackground)] {
        return inBackground && *inBackground && (*inBackground)();
    };
    ports.loadBusinessNote = [accounts] { return loadBusinessNote(accounts); };
    ports.mediaReadings = [services] { return mediaReadings(services); };
    ports.share = sharePorts(chats, r.files);
    ports.collectionEnvironment = collections->sharedEnvironment();
    ports.extractionStatus = std::move(status);
    ports.analytics = std::move(analytics);
    // Translates between the two layers: the extraction side reports its own fill object, and the
    // assistant is handed the summary made from it. The return value comes from the inner watch
    // and is passed through unchanged.
    ports.watchFinishedFills = [fills](std::function<void(const dorvik::varnel::VarnelFinishedFill&)> onFinished) {
        return extraction::watchFinishedFills(fills->fills(), [onFinished](const extraction::ExtractionFillPtr& fill) {
            onFinished(dorvik::varnel::VarnelFinishedFill::of(fill));
        });
    };
    // Gives the fill held at the moment of the call, which may be null, and does not follow later
    // changes.
    ports.currentFill = [fills] { return fills->fills().current().value(); };
    // Waits for the run's unreviewed records and only then reads the collection types, so names
    // and status fields match the collections as they are after the wait. Without a collection
    // service the type list is empty and the drafts are summarised without status.
    ports.draftsOfRun = [collections](const QString& runUid) -> Future<std::vector<dorvik::varnel::VarnelDraftSummary>> {
        Future<std::vector<collection::Record>> reading = collections->review().unreviewedForRun(runUid);
        const std::vector<collection::Record> records = co_await reading;
        co_return draftSummaries(records, collections->hasService() ? collections->service().types()
                                                                    : std::vector<collection::Collection>{},
                                 collections->environment());
    };
    // Captures the store of unlisted values once, when the ports are made, in contrast to the
    // ports that go through fills on each call.
    ports.takeUnlisted = [unlisted = fills->unlisted()](const QString& collectionUid) {
        return unlisted->take(collectionUid);
    };
    // What the assistant knows of the collections' extraction is read again after runs change.
    ports.watchExtractionRuns = [fills](std::function<void()> onChange) -> std::function<void()> {
        // As with finishedRuns, watching does not build the service. If it is not there, the
        // caller gets a stop function that does nothing and will not hear of runs from a service
        // built later.
        extraction::ExtractionService* service = fills->builtExtractionService();
        if (!service)
            return [] {};
        const QMetaObject::Connection connection =
            QObject::connect(service, &extraction::ExtractionService::runsChanged, std::move(onChange));
        // The caller has to keep this function and call it to stop. The connection has no receiver
        // object to end it, so it lasts until then or until the extraction service is destroyed.
        return [connection] { QObject::disconnect(connection); };
    };
    // The cell is read when the question comes up, so a dialog set or cleared after the controller
    // was made takes effect at once. Without one the answer is "no answer", which is different
    // from a refusal.
    ports.askAiTerms = [consent] {
        return *consent ? (*consent)() : Future<std::optional<bool>>::ready(std::nullopt);
    };
    // Set only when both the lookups and the place search have been given. Their current values
    // are copied into the closure, so a later setRecordSearch reaches only port sets made after
    // it.
    if (*r.recordLookups && *r.places)
        ports.searchRecords = [services, collections, lookups = *r.recordLookups,
                               places = *r.places](const dorvik::varnel::VarnelRecordReach& reach) {
            return dorvik::AgentSearchRecord::asTool(searchPorts(services, collections, lookups, *places, reach));
        };
    if (*r.draftRecords) {
        // Copies both functions out of their cells, so calling setDraftRecords again does not
        // change a port set that exists already.
        ports.draftRecords = *r.draftRecords;
        ports.openDraftStaging = *r.openDraftStaging;
    }
    ports.fetchRoom = [chats](const QString& roomId) { return chats->service().queries().fetchRoom(roomId); };
    // Tells an unknown collection from a known one by returning nothing; a missing collection
    // service looks the same to the caller.
    ports.collectionName = [collections](const QString& collectionId) -> std::optional<QString> {
        if (!collections->hasService())
            return std::nullopt;
        for (const collection::Collection& type : collections->service().types()) {
            if (type.uid() == collectionId)
                return type.name();
        }
        return std::nullopt;
    };
    // Finds the record first and its collection second, as the text for the model is rendered from
    // the collection's fields. A record whose collection is not among the current types is
    // answered as not found, since it could not be rendered.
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
        // The rendering itself is synchronous and the result goes out as a finished future, only
        // to fit the port. Card and link contents come through sources, whose caches the prepare
        // port of the chat reads fills.
        std::vector<dorvik::MessagePtr> messages;
        for (auto& message : dorvik::DorvikRoomMessageExtended::fromChatEvents(std::move(events), userId, sources))
            messages.push_back(std::move(message));
        return Future<std::vector<dorvik::MessagePtr>>::ready(std::move(messages));
    };
    ports.chatReads = chatReadsOf(r);
    // Without file wiring the media reads stay at their defaults, because downloading a medium
    // needs it.
    if (r.files)
        ports.mediaReads = mediaReads(services, r.files);
    ports.initializeServices = [services, collections, accounts] {
        // The starts are collected first and then awaited as one, so the services need not wait
        // for each other. The collection service joins in only when there is one; asking for it
        // unguarded is avoided here.
        std::vector<Future<void>> starts{accounts->workspaces().initialize(), accounts->users().initialize(),
                                         services->service().initialize()};
        if (collections->hasService())
            starts.push_back(collections->service().initialize());
        return async::whenAll(std::move(starts));
    };
    ports.completeConversation = [services](dorvik::ConversationPtr conversation, std::function<void()> onStep) {
        return services->service().completeConversation(std::move(conversation), std::move(onStep));
    };
    // The app service is fetched on each call because a sign-out replaces it; a reference kept
    // here would go on answering for the old one.
    ports.aiTermsAccepted = [accounts] { return accounts->appService().aiTermsAccepted(); };
    ports.acceptAiTerms = [accounts] { return accounts->appService().acceptAiTerms(); };
    // Captures the address of the text table itself, as texts is a reference to it, so the closure
    // does not depend on this function's locals.
    ports.text = [texts = &texts](const QString& key) { return texts->tr(key); };
    ports.plural = [texts = &texts](const QString& key, qint64 count) { return texts->plural(key, count); };
    // Assigns the collections group as a whole. The refill ports further down are added to this
    // same group, so this line must stay above them or it would wipe them out.
    ports.collections = collectionPorts(collections);
    ports.setup = assistantSetupPorts(*chats, *collections, *fills, *r.backend);
    // Takes the setup ports filled in on the line before and copies three of them; in the other
    // order those copies would be empty.
    ports.workspace = workspacePorts(r, ports.setup);
    // Reading chats into collections on request, through the program's fill queue; new
    // and changed fields go into the workspace's fill offer.
    ports.readPath = readPathPorts(chats, collections, fills);
    ports.scope = fills->scopeReads();
    // The list of ids carries the order and the map carries the rooms, so both are needed. The
    // final loop follows the ids and leaves out one that has no room: ids c, a, b with rooms for a
    // and c give c, a.
    ports.visibleChats = [chats]() -> Future<std::vector<chat::ChatRoom>> {
        Future<std::vector<QString>> listing = chats->service().queries().fetchVisibleRoomIds(std::nullopt, true);
        const std::vector<QString> ids = co_await listing;
        Future<std::map<QString, chat::ChatRoom>> reading = chats->service().queries().fetchRoomsByIds(QSet<QString>(ids.begin(), ids.end()));
        const std::map<QString, chat::ChatRoom> rooms = co_await reading;
        std::vector<chat::ChatRoom> out;
        for (const QString& id : ids)
            if (const auto found = rooms.find(id); found != rooms.end())
                out.push_back(found->second);
        co_return out;
    };
    // From here on ports are added to the collections and fill offer groups. They go through
    // fills, since refilling is the business of the fill queue and not of the collection service
    // that serves the rest of the group.
    ports.collections.refillPending = [fills](const extraction::ExtractionRefillTarget& target) {
        return fills->refillPendingOf(target);
    };
    ports.collections.fillRecords = [fills](const extraction::ExtractionRefillTarget& target, const QString& conversationId) {
        return fills->fillRecordsFor(target, conversationId);
    };
    ports.collections.refillTarget = [fills](const QString& collectionUid, const QStringList& blank,
                                             const QStringList& optionsChanged) {
        return fills->refillTarget(collectionUid, blank, optionsChanged);
    };
    ports.fillOffer.load = [fills] { return fills->fillOffer()->load(); };
    ports.fillOffer.takeFields = [fills](QString collectionUid, QStringList fieldUids) {
        return fills->fillOffer()->takeFields(std::move(collectionUid), std::move(fieldUids));
    };
    ports.fillOffer.reject = [fills] { return fills->fillOffer()->reject(); };
    // Starts a refill with the user's instructions, which are optional and are passed on as they
    // come, as opposed to fillRecords, which takes none.
    ports.collections.startRefill = [fills](const extraction::ExtractionRefillTarget& target, const QString& conversationId,
                                            const std::optional<QString>& instructions) {
        return fills->startRefillFor(target, conversationId, instructions);
    };
    ports.collections.addFillFields = [fills](const QString& collectionUid, const QStringList& blank,
                                              const QStringList& optionsChanged) {
        return fills->fillOffer()->addFields(collectionUid, blank, optionsChanged);
    };
    ports.watchCollections = [collections](const std::string& key, std::function<void()> onChange) -> std::function<void()> {
        if (!collections->hasService())
            return [] {};
        collections->service().setListener(key, std::move(onChange));
        // Checks again for the service, because it may be gone by the time the caller stops
        // listening. The key is copied into the closure, since the parameter is only a reference.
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
    // Filled by the prepare port and read by ports that cannot wait. The state sits behind a
    // shared_ptr that those closures share, so they see the result of the latest preparation, and
    // empty values before the first.
    std::vector<dorvik::varnel::VarnelResearchRoom> rooms;
    std::vector<chat::ChatBridge> linked;
    // Changed in two places: by prepare, from the notes service, and by saveBusinessNote after a
    // successful save, so the design sees the new text without preparing again.
    std::optional<QString> note;
    //! The reviewed records of each collection, by collection uid.
    std::map<QString, int> recordCounts;
};

//! \a event's medium, downloaded into the chat media cache when not there yet (a transfer
//! past what the model is given stops while it is received) and detected by its content;
//! null when it could not be downloaded.
Future<std::shared_ptr<files::AppFile>> chatMedium(FileWiring* files, chat::ChatEvent event)
{
    // Held by a shared_ptr in the coroutine's frame, so the medium stays alive while its download
    // is awaited.
    auto medium = std::make_shared<files::MatrixFile>(files::MatrixFile::fromChatEvent(event));
    Future<bool> downloading = medium->download(files->storage(), files->service().chatMedia().access(), {},
                                                dorvik::varnel::VarnelMediaTools::kMaxBytes);
    const bool downloaded = co_await downloading;
    // The local file is asked for only after a successful download; a failed one is told by a null
    // pointer, not by an exception raised here.
    co_return downloaded ? medium->localFile() : nullptr;
}

//! The AI service's readings of chat media, over media downloaded through \a files and made
//! ready by the media library.
dorvik::varnel::VarnelMediaReads mediaReads(dorvik::DorvikServices* services, FileWiring* files)
{
    // The first group of ports gets a medium ready through files, the second has it read by the AI
    // service. Both wirings are captured as plain pointers and have to outlive the controller that
    // holds these ports.
    dorvik::varnel::VarnelMediaReads reads;
    reads.download = [files](chat::ChatEvent event) { return chatMedium(files, std::move(event)); };
    reads.mediaSupport = [services] { return services->service().mediaSupport(); };
    reads.prepareImage = [files](std::shared_ptr<files::ImageFile> image) {
        return files::ImageFileConversion::compressForModel(files->paths(), files->storage().media, std::move(image));
    };
    // A coroutine on purpose: media is a local object that the conversion uses, and awaiting the
    // result here keeps it alive until the conversion ends. Returning the inner future directly
    // would destroy it too early.
    reads.remuxAudio = [files](std::shared_ptr<files::AudioFile> audio) -> Future<std::shared_ptr<files::AudioFile>> {
        const dorvik::ModelMedia media(files->paths(), files->storage().media);
        Future<std::shared_ptr<files::AudioFile>> converting = media.toSupportedAudio(std::move(audio));
        co_return co_await converting;
    };
    reads.pdfPageCount = [files](QString path) { return files->storage().media.pdfPageCountAsync(std::move(path)); };
    // The bytes and texts are moved through, not copied, as a medium can be large; the caller
    // gives them up with the call.
    reads.describeImage = [services](QByteArray bytes, std::optional<QString> caption, std::optional<QString> focus,
                                     QString mimeType) {
        return services->service().describeImage(std::move(bytes), std::move(caption), std::move(focus), std::move(mimeType));
    };
    reads.transcribeAudio = [services](QByteArray bytes, double seconds, std::optional<QString> hint, QString mimeType) {
        return services->service().transcribeAudio(std::move(bytes), seconds, std::move(hint), std::move(mimeType));
    };
    reads.readDocument = [services](QByteArray bytes, std::optional<QString> caption, std::optional<QString> name,
                                    std::optional<QString> focus, int pages) {
        return services->service().readDocument(std::move(bytes), std::move(caption), std::move(name), std::move(focus),
                                                pages);
    };
    return reads;
}

//! The media readings of the current assistant conversation, else those of the table alone.
dorvik::varnel::VarnelMediaCache mediaCacheOf(const Reach& r)
{
    // Falls back in steps: no way to reach a controller, no controller yet, or a controller
    // without a cache all lead to the table alone. The answer can change between calls, so callers
    // ask again instead of keeping it.
    if (dorvik::varnel::VarnelController* controller = r.controller ? r.controller() : nullptr) {
        if (controller->mediaCache())
            return *controller->mediaCache();
    }
    // The table is looked up by a function and not passed as a pointer, because its store may not
    // be open yet when the cache is made.
    return dorvik::varnel::VarnelMediaCache([services = r.services] { return mediaReadings(services); });
}

//! The countries of the country list; a country's currency is the one the currency
//! catalogue \a currencies (which outlives the facts) holds for it when they are asked.
Future<dorvik::varnel::VarnelCountryFacts> countryFacts(const reference::CurrencyService& currencies)
{
    Future<QList<utils::CountryInfoModel>> loading = utils::CountriesUtil::getCountries();
    const QList<utils::CountryInfoModel> countries = co_await loading;
    dorvik::varnel::VarnelCountryFacts facts;
    // The name falls back to the country code and a missing phone code is treated as empty text,
    // so each country of the list gets an entry.
    for (const utils::CountryInfoModel& country : countries)
        facts.countries.push_back({country.code, country.name.value_or(country.code),
                                   utils::CountriesUtil::digitsOf(country.phoneCode.value_or(QString()))});
    // Currencies are looked up when asked, not copied now, so a catalogue that changes later is
    // reflected. The closure holds the catalogue's address. An unknown country code gives no
    // currency.
    facts.currencyOf = [catalogue = &currencies](const QString& code) -> std::optional<dorvik::varnel::VarnelCurrency> {
        const std::optional<reference::CurrencyInfo> found = catalogue->getByCountryCode(code);
        if (!found)
            return std::nullopt;
        return dorvik::varnel::VarnelCurrency{found->currencyCode, found->currencySymbol};
    };
    co_return facts;
}

//! The reviewed records of each of the workspace's collections; one that cannot be counted
//! is left out.
Future<std::map<QString, int>> recordCounts(CollectionWiring* collections)
{
    std::map<QString, int> counts;
    if (!collections->hasService())
        co_return counts;
    auto& service = collections->service();
    // Counts the collections one at a time, each with its own query, so that a failure concerns
    // one collection and the loop goes on with the next.
    for (const collection::Collection& type : service.types()) {
        collection::EntityQuery query;
        query.entityTypeUids = QStringList{type.uid()};
        Future<int> counting = service.countEntities(std::move(query));
        try {
            // The right side is evaluated before the map entry is made, so a count that throws
            // leaves no entry behind; the recordCount port then answers 0 for that collection.
            counts[type.uid()] = co_await counting;
        } catch (const std::exception& e) {
            // The brief then shows no records for it; the design goes on.
            qCWarning(lcVarnel).noquote() << "VARNEL: counting the records of a collection failed:" << e.what();
        }
    }
    co_return counts;
}

//! What the design helper reaches in the program.
dorvik::varnel::VarnelDesignPorts designPorts(const Reach& r, std::shared_ptr<dorvik::AiAnalyticsSink> analytics)
{
    using namespace dorvik::varnel;
    // Fills the design helper's ports around one shared DesignState. The prepare port must have
    // finished before the ports that read the state say anything useful: rooms, linkedAccounts,
    // chatsPhone, businessNote and recordCount. The others go to their services directly.
    ChatWiring* wiring = r.chats;
    CollectionWiring* collections = r.collections;
    AccountsWiring* accounts = r.accounts;
    const dorvik::DorvikRoomMessage::Sources sources = r.sources;
    auto state = std::make_shared<DesignState>();
    // Built only to borrow three closures: completeConversation, text and plural. They use the
    // services and the text table and none of the empty arguments passed here.
    const VarnelControllerPorts assistant = assistantPorts(r, {}, {}, {}, {});
    VarnelDesignPorts ports;
    ports.analytics = std::move(analytics);
    ports.completeConversation = assistant.completeConversation;
    ports.text = assistant.text;
    ports.plural = assistant.plural;
    // Gathers in order the record counts, the linked accounts, the rooms and the business note.
    // Each part is stored as soon as it is there, so a step that throws leaves the earlier ones
    // updated.
    ports.prepare = [wiring, state, accounts, collections]() -> Future<void> {
        Future<std::map<QString, int>> counting = recordCounts(collections);
        state->recordCounts = co_await counting;
        auto& chats = wiring->service();
        state->linked = chats.bridges().linked();
        // Most recently active first; pinned chats take no place of their own here.
        Future<std::vector<QString>> listing = chats.queries().fetchVisibleRoomIds(std::nullopt, false);
        const std::vector<QString> ids = co_await listing;
        Future<std::map<QString, chat::ChatRoom>> fetching = chats.queries().fetchRoomsByIds(QSet<QString>(ids.begin(), ids.end()));
        const std::map<QString, chat::ChatRoom> rooms = co_await fetching;
        // Cleared first because a second preparation would otherwise append the same rooms again.
        // The loop walks ids, not the map, to keep the order of activity, and passes over an id
        // that has no room.
        state->rooms.clear();
        for (const QString& id : ids) {
            if (const auto room = rooms.find(id); room != rooms.end())
                state->rooms.push_back({id, room->second.displayName(), !room->second.isDm()});
        }
        if (const std::optional<QString> workspace = accounts->currentWorkspaceUid()) {
            // The note is helpful but not required, so the wait for it is limited to five seconds.
            Future<std::optional<QString>> loading = async::withTimeout(
                accounts->workspaceNotes().load(*workspace), std::chrono::seconds(5));
            try {
                state->note = co_await loading;
            } catch (const std::exception&) {
                // A load that ends in an exception leaves the design without a note and does not
                // fail the preparation; an older text is removed so that it cannot pass for the
                // current one.
                state->note.reset();
            }
        }
    };
    ports.research.rooms = [state] { return state->rooms; };
    // What the chats hold, for the plan's warning about files nobody looked inside.
    ports.research.fileCounts = [wiring](QSet<QString> roomIds) -> Future<std::map<QString, dorvik::varnel::VarnelChatFiles>> {
        Future<QHash<QString, chat::RoomFileCounts>> counting = wiring->service().queries().fetchFileCounts(std::move(roomIds));
        const QHash<QString, chat::RoomFileCounts> counts = co_await counting;
        std::map<QString, dorvik::varnel::VarnelChatFiles> out;
        for (auto it = counts.begin(); it != counts.end(); ++it)
            out[it.key()] = {it.value().photos,  it.value().documents, it.value().voiceNotes,
                             it.value().videos,  it.value().locations, it.value().contacts};
        co_return out;
    };
    // Copies the service's hash into the ordered map of the port. messageCounts below works the
    // same way over a different query: this one counts the user's own messages, that one the
    // chats' messages.
    ports.research.ownMessageCounts = [wiring](QSet<QString> roomIds) -> Future<std::map<QString, qint64>> {
        Future<QHash<QString, std::int64_t>> counting = wiring->service().queries().fetchOwnMessageCounts(std::move(roomIds));
        const QHash<QString, std::int64_t> counts = co_await counting;
        std::map<QString, qint64> out;
        for (auto it = counts.begin(); it != counts.end(); ++it)
            out[it.key()] = it.value();
        co_return out;
    };
    ports.research.searchRooms = [wiring](QString query) {
        return wiring->service().queries().searchRoomIds(std::move(query), false);
    };
    // Asks for the rooms by id and shows each as the name, whether it is a group, the number of
    // members and the last activity. A room the query does not return is missing from the map.
    ports.research.chats = [wiring](QSet<QString> roomIds) -> Future<std::map<QString, VarnelListedChat>> {
        Future<std::map<QString, chat::ChatRoom>> fetching = wiring->service().queries().fetchRoomsByIds(std::move(roomIds));
        const std::map<QString, chat::ChatRoom> rooms = co_await fetching;
        std::map<QString, VarnelListedChat> out;
        for (const auto& [id, room] : rooms)
            out[id] = VarnelListedChat{room.displayName(), !room.isDm(), room.fields().memberCount, room.lastActivity()};
        co_return out;
    };
    ports.research.readsIn = [collections](QStringList roomIds) -> Future<std::vector<VarnelChatRead>> {
        // Serves two purposes: its keys are the collections to ask about, and its values give the
        // name shown for each state found.
        std::map<QString, QString> names;
        for (const collection::Collection& c : collections->hasService() ? collections->service().types()
                                                                          : std::vector<collection::Collection>{})
            names[c.uid()] = c.name();
        // With no collections or no rooms there can be no states, so the answer comes before the
        // extraction service is touched.
        if (names.empty() || roomIds.isEmpty())
            co_return std::vector<VarnelChatRead>{};
        extraction::ExtractionRepository& extractions = collections->extraction().repository();
        // The local tables are read below, so the repository has to be initialised and awaited
        // first.
        Future<void> opening = extractions.initialize();
        co_await opening;
        std::vector<QString> uids;
        for (const auto& [uid, name] : names)
            uids.push_back(uid);
        Future<std::vector<extraction::ExtractionRoomState>> reading =
            extractions.local().roomStates().forRooms(std::vector<QString>(roomIds.begin(), roomIds.end()), std::move(uids));
        std::vector<VarnelChatRead> out;
        const std::vector<extraction::ExtractionRoomState> states = co_await reading;
        for (const extraction::ExtractionRoomState& state : states) {
            // Stays empty when the state has no covered time. Otherwise the time point is cut to
            // whole milliseconds since the epoch and read as UTC: 1,500,250 microseconds become
            // 1500 milliseconds, a second and a half past midnight on the first day.
            std::optional<QDateTime> to;
            if (state.coveredToTs())
                to = QDateTime::fromMSecsSinceEpoch(
                    std::chrono::duration_cast<std::chrono::milliseconds>(state.coveredToTs()->time_since_epoch()).count(), Qt::UTC);
            out.push_back({state.roomId(), names[state.collection()], to, state.digest()});
        }
        co_return out;
    };
    ports.research.messageCounts = [wiring](QSet<QString> roomIds) -> Future<std::map<QString, qint64>> {
        Future<QHash<QString, std::int64_t>> counting = wiring->service().queries().fetchMessageCounts(std::move(roomIds));
        const QHash<QString, std::int64_t> counts = co_await counting;
        std::map<QString, qint64> out;
        for (auto it = counts.begin(); it != counts.end(); ++it)
            out[it.key()] = it.value();
        co_return out;
    };
    ports.research.timeline = [wiring](QString roomId, int limit, chat::TimelineOptions options) {
        return wiring->service().queries().fetchTimeline(std::move(roomId), limit, std::move(options));
    };
    ports.research.prepare = [wiring, links = r.mapLinks](std::vector<chat::ChatEvent> events) {
        return readAhead(wiring, links, std::move(events));
    };
    // The chat reads are built once and kept in the closure, so a search does not put the whole
    // set together again.
    ports.research.searchHits = [reads = chatReadsOf(r)](std::vector<QString> words, int limit,
                                                         std::optional<QSet<QString>> rooms) {
        return VarnelChatTools::anyWordHits(reads, std::move(words), limit, std::move(rooms));
    };
    ports.research.eventById = [wiring](QString roomId, QString eventId) {
        return wiring->service().queries().fetchEventById(std::move(roomId), std::move(eventId));
    };
    ports.research.userId = [wiring] { return wiring->service().userId().value_or(QString()); };
    // Reads the cache only and starts no reading, so a card shows up after the prepare port has
    // gone through the event. Without a card reader the result is an empty set.
    ports.research.cards = [cards = sources.cards](const chat::ChatEvent& event) {
        return cards ? cards->cached(event) : chat::ContactCards{};
    };
    // Captures a copy of r, as the reference ends with this function, and picks the cache on each
    // call, so the readings come from the conversation that is current at that time.
    ports.research.cachedReading = [r](const chat::ChatEvent& event) { return mediaCacheOf(r).get(event); };
    // look_at: the file of a message the helper read, its reading when the app has one, and
    // a new reading through the AI service into the conversation's media readings.
    ports.research.fileOf = [r](const chat::ChatEvent& event) -> Future<VarnelMessageFile> {
        VarnelMessageFile file{VarnelMediaTools::kindOf(event), std::nullopt};
        // A message without a medium comes back with no kind and no reading, and the media cache
        // is not asked. With a medium but no known reading, the kind alone is returned.
        if (file.kind) {
            Future<std::optional<QString>> known = mediaCacheOf(r).get(event);
            const std::optional<QString> reading = co_await known;
            if (reading)
                file.reading = reading->toStdString();
        }
        co_return file;
    };
    ports.research.lookAt = [r](const chat::ChatEvent& event) -> Future<std::string> {
        Future<QString> reading = VarnelMediaTools::read(mediaCacheOf(r), mediaReads(r.services, r.files), event);
        co_return (co_await reading).toStdString();
    };
    ports.linkedAccounts = [state] {
        std::vector<VarnelLinkedAccount> out;
        for (const chat::ChatBridge& bridge : state->linked) {
            const QString network = bridge.networkName.value_or(bridge.network);
            // Takes the first that exists of phone, bridge id and the bridge's own id, so there is
            // something to show in the brackets. A network "net" with no phone and bridge id "b7"
            // reads "net (b7)".
            const QString account = bridge.phone.value_or(bridge.bridgeId.value_or(bridge.id));
            out.push_back({network + QStringLiteral(" (") + account + QStringLiteral(")"),
                           bridge.syncStatus == chat::BridgeSyncStatus::syncing});
        }
        return out;
    };
    ports.chatsPhone = [state]() -> std::optional<QString> {
        // Takes the first connected account with a phone that is not blank, in the order of the
        // linked accounts, and returns it trimmed. An account that is linked but not connected is
        // passed over.
        for (const chat::ChatBridge& bridge : state->linked) {
            if (bridge.state == chat::BridgeState::connected && bridge.phone && !bridge.phone->trimmed().isEmpty())
                return bridge.phone->trimmed();
        }
        return std::nullopt;
    };
    // Not a coroutine: without a workspace it throws straight from the call, before there is a
    // future to await. Otherwise the data is in memory already and the future is finished when
    // returned.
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
        // Lists the other members by full name and leaves out those without one. The user is
        // recognised by uid; while the user's data is not loaded the comparison is with an empty
        // string, so nobody is left out as the user.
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
        // The order of the tests matters: the user's data and the workspace are read only once
        // both are known to be there. Only the workspace's superadmin gets a yes.
        return users.hasUserData() && workspaces.hasCurrentOrganisation()
               && users.userData().uid == workspaces.currentOrganisation().superadminUid;
    };
    ports.saveBusinessNote = [state, accounts](const QString& note) -> Future<bool> {
        const std::optional<QString> workspace = accounts->currentWorkspaceUid();
        if (!workspace)
            co_return false;
        Future<bool> saving = accounts->workspaceNotes().save(*workspace, note);
        const bool saved = co_await saving;
        // The copy in the state follows only a successful save, so that businessNote does not show
        // a text that was not stored. Without a workspace nothing is saved and the answer is
        // false.
        if (saved)
            state->note = note;
        co_return saved;
    };
    ports.collections = [collections] {
        return collections->hasService() ? collections->service().types()
                                                       : std::vector<collection::Collection>{};
    };
    ports.recordCount = [state](const QString& collectionUid) {
        // Zero covers both an empty collection and one whose count failed or has not been made
        // yet; the three cannot be told apart here.
        const auto found = state->recordCounts.find(collectionUid);
        return found == state->recordCounts.end() ? 0 : found->second;
    };
    // Takes the currency catalogue's address when the ports are made, while the countries are
    // loaded on each call.
    ports.countries = [currencies = &collections->reference().currencies()] { return countryFacts(*currencies); };
    ports.workspaceUid = [collections] { return collections->environment().currentOrganisation(); };
    ports.createCollections = [collections](std::vector<collection::Collection> made) {
        return collections->service().createCollections(std::move(made));
    };
    return ports;
}

} // namespace ai_wiring

dorvik::varnel::VarnelControllerPorts AiWiring::Parts::controllerPorts() const
{
    // The consent and background cells are passed as cells, so later changes reach controllers
    // that exist. The extraction status is taken out of its cell here, so a port set keeps the one
    // that was set when it was made.
    return ai_wiring::assistantPorts(reach, consent, *extractionStatus, analytics, inBackground);
}

dorvik::varnel::VarnelDesignPorts AiWiring::Parts::designPorts() const
{
    // Passes no consent, status or background cell, because the design helper's ports use none of
    // them.
    return ai_wiring::designPorts(reach, analytics);
}

// The order follows the dependencies. The analytics log is replaced first, since the repository
// ports copy its pointer; the store comes before the routing, both before the services, and the
// reach is filled before the assistant's factories can use it. The references are kept as pointers
// or by reference in closures, so what they name must outlive this object.
AiWiring::AiWiring(std::shared_ptr<supabase::SecretStore> secrets, std::string projectUrl,
                   supabase::SupabaseService& backend, database::DatabaseService& database,
                   contact::ContactService& contacts, ChatWiring& chats, CollectionWiring& collections,
                   FillWiring& fills, AccountsWiring& accounts, FileWiring& files, const TextTable& texts,
                   analytics::AnalyticsTrack sendEvent)
    : m(std::make_unique<Parts>())
{
    // The AI layer's events keep their order and surface, and go on to the analytics service.
    m->analytics = std::make_shared<dorvik::AiAnalyticsLog>(dorvik::AiAnalyticsLog::Writer{}, std::move(sendEvent));
    dorvik::LocalDorvikPorts localPorts;
    // Passed as a function, so that building the AI layer does not itself open the database; the
    // store calls it when it needs to.
    localPorts.initializeDatabase = [db = &database] { return db->initialize(); };
    localPorts.appConnection = database.appConnection();
    m->store = std::make_unique<dorvik::LocalDorvikStore>(std::move(localPorts));

    dorvik::DorvikRoutingPorts routingPorts;
    routingPorts.initializeBackend = [&backend] { return backend.initialize(); };
    // The client is fetched through the closure at the time of a procedure call, when the backend
    // has had the chance to be initialised, and not during construction.
    routingPorts.callProcedure =
        dorvik::backendProcedures([&backend]() -> supabase::SupabaseClient& { return backend.client(); });
    routingPorts.store = m->store.get();
    m->routing = std::make_unique<dorvik::DorvikRoutingRepository>(std::move(routingPorts));

    dorvik::LiveApiKey::Ports keyPorts;
    keyPorts.secrets = std::move(secrets);
#ifndef PELLUM_SHIPPED
    // Compiled in only when PELLUM_SHIPPED is not defined. An unset variable and an empty one both
    // read as an empty string and count as no key, so neither passes for a real one.
    keyPorts.environment = [] {
        const QString key = qEnvironmentVariable(dorvik::LiveApiKey::kEnvironmentVariable);
        return key.isEmpty() ? std::nullopt : std::optional<QString>(key);
    };
#endif
    m->liveKey = std::make_unique<dorvik::LiveApiKey>(std::move(keyPorts));

    dorvik::DorvikRepositoryPorts repository;
    repository.store = m->store.get();
    // The workspace is asked for on each call, as the user can switch while the program runs;
    // routingUpdatedAt on the next line is read afresh in the same way.
    repository.inference.context.organisationUid = [accounts = &accounts] { return accounts->currentWorkspaceUid(); };
    repository.inference.context.routingUpdatedAt = [routing = m->routing.get()] { return routing->routingUpdatedAt(); };
    // Every run of the agent loop sends its trace and its tool calls' spans with the
    // assistant's events.
    repository.inference.analytics = m->analytics;
    repository.routing = m->routing.get();
    // Gives a function and not a token, so that a request is made with the session as it is then,
    // after a new sign-in or a renewed session too.
    repository.sessionToken = [&backend] { return ai_wiring::sessionToken(backend); };
    // An empty project address means the one from the application's configuration; a given one
    // takes precedence.
    repository.projectUrl = QString::fromStdString(projectUrl.empty() ? config::AppConfig::supabaseUrl() : projectUrl);
    repository.loadLiveApiKey = [key = m->liveKey.get()] { return key->load(); };
    repository.liveApiKey = [key = m->liveKey.get()] { return key->key(); };
    repository.userId = [&chats] { return chats.service().userId().value_or(QString()); };
    // The same card reader, link cache and contacts are set again on the reach below. Change both
    // places together, or the AI layer and the assistant's ports would render the same message
    // differently.
    repository.roomSources.cards = &chats.cards();
    repository.roomSources.shortLinks = [links = &m->mapLinks](const QUrl& link) { return links->cached(link); };
    repository.roomSources.contacts = &contacts;

    dorvik::DorvikServicePorts service;
    service.initializeChat = [&chats] { return chats.service().initialize(); };
    service.routing = m->routing.get();
    // Both port structs are moved in and must not be used after this line. The services keep the
    // plain pointers to the store, routing and key that were put into them.
    m->services = std::make_unique<dorvik::DorvikServices>(std::move(service), std::move(repository));
    ai_wiring::Reach& reach = m->reach;
    reach.chats = &chats;
    reach.collections = &collections;
    reach.fills = &fills;
    reach.backend = &backend;
    reach.accounts = &accounts;
    reach.files = &files;
    reach.texts = &texts;
    // A plain pointer to an object owned by Parts, so this can be set only after the services have
    // been made above.
    reach.services = m->services.get();
    reach.sources.cards = &chats.cards();
    reach.sources.shortLinks = [links = &m->mapLinks](const QUrl& link) { return links->cached(link); };
    reach.mapLinks = &m->mapLinks;
    reach.sources.contacts = &contacts;
    // Holds the address of Parts, which stays the same for the life of this object as it sits on
    // the heap. The assistant is tested because it is created only after this closure.
    reach.controller = [parts = m.get()]() -> dorvik::varnel::VarnelController* {
        return parts->assistant ? parts->assistant->existing() : nullptr;
    };
    // The factories are called when a controller or a design helper needs its ports, not here.
    // That is why the setters can still add the record search, the drafts and the status after
    // construction, provided they run before that moment.
    m->assistant = std::make_unique<dorvik::varnel::VarnelControllers>([parts = m.get()] { return parts->controllerPorts(); },
                                                                       [parts = m.get()] { return parts->designPorts(); });
}

// Defined here because Parts is a complete type only in this file, and the unique_ptr needs that
// to delete it.
AiWiring::~AiWiring() = default;

dorvik::DorvikServices& AiWiring::services()
{
    return *m->services;
}

location::MapLinkResolver& AiWiring::mapLinks()
{
    return m->mapLinks;
}

dorvik::varnel::VarnelControllers& AiWiring::assistant()
{
    return *m->assistant;
}

// Reaches only the port sets made after this call, since controllerPorts copies the pointer out of
// the cell.
void AiWiring::setExtractionStatus(std::shared_ptr<dorvik::varnel::VarnelExtractionStatusSource> status)
{
    *m->extractionStatus = std::move(status);
}

// Both cells are set together, as the search tool is offered only when both are filled. The place
// search is kept as a plain pointer and is not owned, so it must outlive the assistant. Call this
// before a controller is made, because existing port sets do not change.
void AiWiring::setRecordSearch(std::shared_ptr<dorvik::RecordLookups> lookups, location::LocationService& places)
{
    *m->reach.recordLookups = std::move(lookups);
    *m->reach.places = &places;
}

// Both functions belong together: the presence of make decides whether the two are offered. As
// with the record search, only port sets made afterwards have them.
void AiWiring::setDraftRecords(std::function<dorvik::DorvikLlmTool(const dorvik::varnel::VarnelRecordReach&)> make,
                               std::function<dorvik::varnel::ChatDraftStaging()> openStaging)
{
    *m->reach.draftRecords = std::move(make);
    *m->reach.openDraftStaging = std::move(openStaging);
}

void AiWiring::setAssistantSurface(const QString& surface)
{
    m->analytics->setSurface(surface.toStdString());
}

// The surface is set before the event is tracked, so that the event is recorded under the place
// where the assistant was just opened and not under the previous one.
void AiWiring::assistantOpened(const QString& surface, const analytics::AnalyticsProperties& properties)
{
    setAssistantSurface(surface);
    std::optional<std::string> session;
    // Looks for a controller that exists already and accepts that there may be none; opening is
    // then tracked without a session.
    const dorvik::varnel::VarnelController* controller = m->assistant ? m->assistant->existing() : nullptr;
    if (const dorvik::ConversationPtr conversation = controller ? controller->conversation() : nullptr)
        session = conversation->id;
    m->analytics->track("ai_chat_opened", session, properties);
}

bool AiWiring::assistantHasConversation() const
{
    const dorvik::varnel::VarnelController* controller = m->assistant ? m->assistant->existing() : nullptr;
    // False without a controller, and also while the conversation holds no message from the user.
    return controller && controller->hasUserMessages();
}

std::shared_ptr<dorvik::AiAnalyticsSink> AiWiring::analytics() const
{
    return m->analytics;
}

// Unlike the status source, this takes effect for existing controllers as well, because their port
// reads the cell on each call. An empty function makes them count as in the foreground.
void AiWiring::setInBackground(std::function<bool()> inBackground)
{
    *m->inBackground = std::move(inBackground);
}

dorvik::varnel::VarnelControllerPorts AiWiring::controllerPorts() const
{
    return m->controllerPorts();
}

dorvik::varnel::VarnelDesignPorts AiWiring::designPorts() const
{
    return m->designPorts();
}

// The cell is shared with existing controllers, so a mounted view can set its dialog at any time.
// Passing an empty function takes it away again, after which askAiTerms answers with no value.
void AiWiring::setConsentDialog(std::function<Future<std::optional<bool>>()> ask)
{
    *m->consent = std::move(ask);
}

} // namespace pellum::app
