#include "app/startup/FillWiring.h"

#include "app/startup/AccountsWiring.h"
#include "app/startup/ChatWiring.h"
#include "app/startup/CollectionWiring.h"
#include "app/startup/ExtractionWiring.h"
#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/service/ChatService.h"
#include "services/collection/service/CollectionService.h"
#include "services/dorvik/drafting/UnlistedValues.h"
#include "services/dorvik/inference/rest/core/AiTelemetryScope.h"
#include "services/dorvik/varnel/VarnelFillStarts.h"
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/extraction/data/repository/LocalExtractionRepository.h"
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"
#include "services/extraction/runner/ExtractionScopeResolver.h"
#include "services/extraction/scheduler/ExtractionAutoApply.h"
#include "services/extraction/service/ExtractionService.h"

#include <nlohmann/json.hpp>

namespace pellum::app {

std::shared_ptr<dorvik::UnlistedValues> programUnlistedValues()
{
    static const std::shared_ptr<dorvik::UnlistedValues> values = std::make_shared<dorvik::UnlistedValues>();
    return values;
}

namespace fill_wiring {

ChatWiring*& boundChats()
{
    static ChatWiring* chats = nullptr;
    return chats;
}

chat::ChatService& chats()
{
    return extractionChats().service();
}

CollectionWiring*& boundCollections()
{
    static CollectionWiring* collections = nullptr;
    return collections;
}

collection::CollectionService& collections()
{
    return extractionCollections().service();
}

//! The uid of the bound collections' current workspace; none while no workspace is
//! selected, or before the program binds its collections.
std::optional<QString> currentWorkspaceUid()
{
    CollectionWiring* bound = boundCollections();
    return bound ? bound->accounts().currentWorkspaceUid() : std::nullopt;
}

using extraction::ExtractionRepository;
using extraction::ExtractionService;

extraction::WallClock wallClock()
{
    return [] { return utils::nowInstant(); };
}

Future<extraction::ExtractionCoverageDataAccess*> readyCoverage()
{
    ExtractionRepository& repository = extractionWiring().repository();
    Future<void> started = repository.initialize();
    co_await started;
    co_return &repository.local().coverage();
}

Future<std::map<QString, utils::Instant>> lastRead(std::vector<QString> collections, QString organisation,
                                                   std::optional<std::vector<QString>> rooms)
{
    Future<extraction::ExtractionCoverageDataAccess*> ready = readyCoverage();
    extraction::ExtractionCoverageDataAccess* coverage = co_await ready;
    Future<std::map<QString, utils::Instant>> reading =
        coverage->lastReadByCollection(std::move(collections), std::move(organisation), std::move(rooms));
    std::map<QString, utils::Instant> out = co_await reading;
    co_return out;
}

Future<void> syncRuns()
{
    Future<bool> synced = extractionWiring().service().sync();
    co_await synced;
}

collection::ReviewScope reviewScope()
{
    return collections().mine();
}

Future<std::vector<collection::Record>> needingRefill(QSet<QString> fields, QString collection,
                                                      QHash<QString, QStringList> staleOptions)
{
    return collections().recordsNeedingRefill(std::move(fields), std::move(collection),
                                                                           reviewScope(), std::move(staleOptions));
}

collection::EntityQuery recordsOf(QString collection)
{
    collection::EntityQuery query;
    query.scope = reviewScope();
    query.entityTypeUids = QStringList{std::move(collection)};
    return query;
}

extraction::ExtractionRefillPlanner refillPlanner()
{
    extraction::ExtractionRefillPlanner::Ports p;
    p.organisation = currentWorkspaceUid;
    p.visibleRooms = [](std::optional<bool> direct) {
        return chats().fetchVisibleRoomIds(direct, false);
    };
    p.fetchAround = [](QString room, QSet<QString> ids) {
        return chats().fetchAround(std::move(room), std::move(ids));
    };
    p.needingRefill = needingRefill;
    p.countRecords = [](QString collection) {
        return collections().countEntities(recordsOf(std::move(collection)));
    };
    p.readRecords = [](QString collection, int count) {
        collection::EntityQuery query = recordsOf(std::move(collection));
        query.sort = collection::EntitySort::numberDesc;
        query.limit = count;
        return collections().getEntities(std::move(query));
    };
    p.launchSession = [](extraction::ExtractionRefillSessionRequest request) {
        return launchRefillSession(std::move(request));
    };
    return extraction::ExtractionRefillPlanner(std::move(p));
}

extraction::ExtractionFillPlanner planner()
{
    extraction::ExtractionFillPlanner::Ports p;
    p.organisation = currentWorkspaceUid;
    p.visibleRooms = [](std::optional<bool> direct) {
        return chats().fetchVisibleRoomIds(direct, false);
    };
    p.lastRead = [](std::vector<QString> collections, QString organisation, std::optional<std::vector<QString>> rooms) {
        return lastRead(std::move(collections), std::move(organisation), std::move(rooms));
    };
    p.catchUpStarts = [](extraction::ExtractionScopeResolver::CatchUpRequests requests, QString organisation,
                         std::optional<extraction::ExtractionStartStore> store) {
        extraction::ExtractionScopeStores stores{
            [] { return readyCoverage(); },
            extraction::ExtractionScopeStores::chatEvents([]() -> chat::ChatService& { return chats(); },
                                                          []() -> chat::ChatRepository& { return extractionChats().repository(); })};
        extraction::ExtractionStartStore kept =
            store ? std::move(*store)
                  : extraction::ExtractionStartStore::agentStore(
                        [] { return extractionWiring().service().agent(); },
                        [](extraction::ExtractionAgent agent) { return extractionWiring().service().saveAgent(std::move(agent)); });
        return extraction::ExtractionScopeResolver::catchUpStarts(std::move(stores), std::move(requests),
                                                                  std::move(organisation), std::move(kept));
    };
    p.launchSession = [](extraction::ExtractionFillSessionRequest request) { return launchFillSession(std::move(request)); };
    p.refill = [](extraction::ExtractionFillRequest request) { return refillPlanner().launch(std::move(request)); };
    p.refillFromRecords = [](extraction::ExtractionFillRequest request) {
        return refillPlanner().launchFromRecords(std::move(request));
    };
    p.now = wallClock();
    return extraction::ExtractionFillPlanner(std::move(p));
}

//! Plans and launches one fill with a planner held by this coroutine's frame, so the planner outlives each wait.
Future<extraction::ExtractionFillLaunch> planAndLaunch(extraction::ExtractionFillRequest request)
{
    const extraction::ExtractionFillPlanner held = planner();
    Future<extraction::ExtractionFillLaunch> launching = held.planAndLaunch(std::move(request));
    extraction::ExtractionFillLaunch launched = co_await launching;
    co_return launched;
}

Future<void> startOrFail(extraction::ExtractionFillRequest request)
{
    Future<extraction::ExtractionFillStart> starting = programFills().begin(std::move(request));
    co_await starting;
}

} // namespace fill_wiring

namespace fw = fill_wiring;

namespace fill_wiring {

//! The session launch bound for one kind of request; empty until the program binds it.
template<typename Request>
std::function<Future<extraction::ExtractionCycleLaunch>(Request)>& bound()
{
    static std::function<Future<extraction::ExtractionCycleLaunch>(Request)> launch;
    return launch;
}

template<typename Request>
Future<extraction::ExtractionCycleLaunch> launchBound(Request request, const char* refusal)
{
    if (!bound<Request>())
        return Future<extraction::ExtractionCycleLaunch>::failed(
            std::make_exception_ptr(extraction::ExtractionStartException(QString::fromLatin1(refusal))));
    return bound<Request>()(std::move(request));
}

} // namespace fill_wiring

void bindExtractionChats(ChatWiring* chats)
{
    fw::boundChats() = chats;
}

ChatWiring& extractionChats()
{
    if (!fw::boundChats())
        throw StateError("no chat service is bound");
    return *fw::boundChats();
}

void bindExtractionCollections(CollectionWiring* collections)
{
    fw::boundCollections() = collections;
}

CollectionWiring& extractionCollections()
{
    if (!fw::boundCollections())
        throw StateError("no collection service is bound");
    return *fw::boundCollections();
}

ExtractionWiring& extractionWiring()
{
    if (!fw::boundCollections())
        throw StateError("no extraction service is bound");
    return fw::boundCollections()->extraction();
}

extraction::ExtractionService* builtExtractionService()
{
    return fw::boundCollections() ? fw::boundCollections()->extraction().builtService() : nullptr;
}

void bindFillSessions(std::function<Future<extraction::ExtractionCycleLaunch>(extraction::ExtractionFillSessionRequest)> launch)
{
    fw::bound<extraction::ExtractionFillSessionRequest>() = std::move(launch);
}

Future<extraction::ExtractionCycleLaunch> launchFillSession(extraction::ExtractionFillSessionRequest request)
{
    return fw::launchBound(std::move(request), "no extraction session launcher is bound");
}

void bindRefillSessions(
    std::function<Future<extraction::ExtractionCycleLaunch>(extraction::ExtractionRefillSessionRequest)> launch)
{
    fw::bound<extraction::ExtractionRefillSessionRequest>() = std::move(launch);
}

Future<extraction::ExtractionCycleLaunch> launchRefillSession(extraction::ExtractionRefillSessionRequest request)
{
    return fw::launchBound(std::move(request), "no refill session launcher is bound");
}

namespace fill_wiring {

//! Offered fields of a collection that records still need: the target's fields and its
//! option fields with stale values; none when nothing is left to fill.
Future<std::optional<std::pair<QStringList, QStringList>>> fillable(QString collectionUid, QStringList blank,
                                                                    QStringList optionsChanged)
{
    Future<std::optional<extraction::ExtractionRefillTarget>> building =
        programRefillTarget(std::move(collectionUid), std::move(blank), std::move(optionsChanged));
    const std::optional<extraction::ExtractionRefillTarget> target = co_await building;
    if (!target || target->isEmpty())
        co_return std::nullopt;
    Future<int> counting = target->pending(needingRefill);
    const int pending = co_await counting;
    if (pending == 0)
        co_return std::nullopt;
    QStringList options;
    for (const auto& [uid, values] : target->staleOptions())
        options << uid;
    co_return std::make_pair(target->fields(), options);
}

} // namespace fill_wiring

Future<std::optional<extraction::ExtractionRefillTarget>> programRefillTarget(QString collectionUid, QStringList blank,
                                                                              QStringList optionsChanged)
{
    std::optional<collection::Collection> loaded;
    for (const collection::Collection& c : fw::collections().types())
        if (c.uid() == collectionUid)
            loaded = c;
    if (!loaded)
        co_return std::nullopt;
    Future<extraction::ExtractionRefillTarget> building = extraction::ExtractionRefillTarget::forFields(
        *loaded, std::move(blank), std::move(optionsChanged), [](QString collection, QString field) {
            return fw::collections().heldOptionValues(std::move(collection), std::move(field),
                                                                               fw::reviewScope());
        });
    co_return co_await building;
}

extraction::ExtractionFillQueue& programFills()
{
    static extraction::ExtractionFillQueue* fills = [] {
        extraction::ExtractionFillQueue::Ports p;
        p.launcher = [](extraction::ExtractionFillRequest request) {
            // What earlier drafts of these collections stated outside the options is not
            // told once a new read of them starts.
            for (const collection::Collection& c : request.collections)
                programUnlistedValues()->take(c.uid());
            return fw::planAndLaunch(std::move(request));
        };
        p.autoApply = [](extraction::ExtractionRunResult step, extraction::ExtractionRunPtr run) {
            return extraction::ExtractionAutoApply::onStep(
                std::move(step), collection::CollectionService::me(), std::move(run),
                extraction::ExtractionAutoApply::over(
                    extractionWiring().service(),
                    [](QString uid) { return fw::collections().getAnyByUid(std::move(uid)); },
                    extractionWiring().autopilotAnalytics(), extractionCollections().analytics()));
        };
        p.syncRuns = [] { return fw::syncRuns(); };
        p.inAiSession = [](QString conversationId, std::function<Future<void>()> body) {
            return dorvik::runInAiSession(conversationId.toStdString(), std::move(body));
        };
        // Lives as long as the process: fills still running at exit end with it.
        return new extraction::ExtractionFillQueue(std::move(p));
    }();
    return *fills;
}

Future<int> refillPendingOf(extraction::ExtractionRefillTarget target)
{
    if (target.isEmpty())
        co_return 0;
    // The target stays in this frame while its records are counted.
    Future<int> counting = target.pending(fw::needingRefill);
    co_return co_await counting;
}

Future<std::string> fillRecordsFor(extraction::ExtractionRefillTarget target, QString conversationId)
{
    dorvik::varnel::VarnelRefillPorts ports;
    ports.begin = [](extraction::ExtractionFillRequest request) { return programFills().begin(std::move(request)); };
    ports.takeFields = [](QString collectionUid, QStringList fieldUids) {
        return programFillOffer()->takeFields(std::move(collectionUid), std::move(fieldUids));
    };
    const extraction::ExtractionAgent agent = programAgent();
    Future<std::string> filling = dorvik::varnel::varnelFillRecords(
        std::move(ports), fw::collections().types(), std::move(target), agent, std::move(conversationId));
    std::string text = co_await filling;
    co_return text;
}

extraction::ExtractionAgent programAgent()
{
    if (const auto& saved = extractionWiring().service().agent())
        return *saved;
    const std::optional<QString> organisation = fw::currentWorkspaceUid();
    const std::optional<QString> me = collection::CollectionService::me();
    if (!organisation || !me)
        throw StateError("No organisation is currently selected");
    return extraction::ExtractionAgent(*organisation, *me, {}, fw::wallClock());
}

extraction::ReadChatsRun::Ports programReadChatsPorts()
{
    extraction::ReadChatsRun::Ports p;
    p.visibleChats = []() -> Future<extraction::ReadChatsVisible> {
        Future<std::vector<QString>> directRead = fw::chats().fetchVisibleRoomIds(true, false);
        std::vector<QString> direct = co_await directRead;
        Future<std::vector<QString>> groupRead = fw::chats().fetchVisibleRoomIds(false, false);
        std::vector<QString> groups = co_await groupRead;
        co_return extraction::ReadChatsVisible{std::move(direct), std::move(groups)};
    };
    p.roomNames = [](QStringList ids) -> Future<std::map<QString, QString>> {
        Future<std::map<QString, chat::ChatRoom>> reading =
            fw::chats().fetchRoomsByIds(QSet<QString>(ids.begin(), ids.end()));
        const std::map<QString, chat::ChatRoom> rooms = co_await reading;
        std::map<QString, QString> names;
        for (const auto& [id, room] : rooms)
            names[id] = room.displayName();
        co_return names;
    };
    p.begin = [](extraction::ExtractionFillRequest request) { return programFills().begin(std::move(request)); };
    return p;
}

dorvik::varnel::VarnelScopeReads programScopeReads()
{
    dorvik::varnel::VarnelScopeReads r;
    r.visibleRooms = [](std::optional<bool> direct) { return fw::chats().fetchVisibleRoomIds(direct, false); };
    r.lastRead = [](QStringList collections, QSet<QString> rooms) -> Future<std::map<QString, QDateTime>> {
        const std::optional<QString> organisation = fw::currentWorkspaceUid();
        if (!organisation)
            throw StateError("No organisation is currently selected");
        Future<std::map<QString, utils::Instant>> reading =
            fw::lastRead(std::vector<QString>(collections.begin(), collections.end()), *organisation,
                         std::vector<QString>(rooms.begin(), rooms.end()));
        const std::map<QString, utils::Instant> read = co_await reading;
        std::map<QString, QDateTime> out;
        for (const auto& [uid, at] : read)
            out[uid] = QDateTime::fromMSecsSinceEpoch(
                std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
        co_return out;
    };
    r.messageCounts = [](QSet<QString> rooms, std::optional<QDateTime> from) {
        return fw::chats().fetchMessageCounts(std::move(rooms), std::move(from));
    };
    r.nthNewest = [](QSet<QString> rooms, int n) { return fw::chats().fetchCatchUpStarts(std::move(rooms), n); };
    r.now = [] { return QDateTime::currentDateTime(); };
    return r;
}

Future<std::string> readChatsFor(extraction::Json arguments, QString conversationId)
{
    const extraction::ReadChatsRequest request = extraction::ReadChatsRun::requestOf(arguments, utils::nowInstant());
    const std::vector<collection::Collection> all = fw::collections().types();
    Future<extraction::ReadChatsResult> reading = extraction::ReadChatsRun::run(
        programReadChatsPorts(), programAgent(), all, std::move(conversationId), {}, request);
    const extraction::ReadChatsResult result = co_await reading;
    co_return result.toToolText(QDateTime::currentDateTime()).toStdString();
}

std::shared_ptr<extraction::ExtractionFillOffer> programFillOffer()
{
    static const std::shared_ptr<extraction::ExtractionFillOffer> offer = [] {
        extraction::ExtractionFillOffer::Ports p;
        p.scope = []() -> std::optional<std::pair<QString, QString>> {
            const auto organisation = fw::currentWorkspaceUid();
            const auto user = collection::CollectionService::me();
            if (!organisation || !user)
                return std::nullopt;
            return std::make_pair(*organisation, *user);
        };
        p.read = [](QString organisation) { return fw::collections().readFillOffer(organisation); };
        p.write = [](QString organisation, std::optional<QJsonObject> stored) {
            return fw::collections().writeFillOffer(organisation, std::move(stored));
        };
        p.fillable = [](QString collectionUid, QStringList blank, QStringList optionsChanged) {
            return fw::fillable(std::move(collectionUid), std::move(blank), std::move(optionsChanged));
        };
        return std::make_shared<extraction::ExtractionFillOffer>(std::move(p));
    }();
    return offer;
}

Future<void> acceptFillOffer(std::shared_ptr<extraction::ExtractionFillOffer> offer,
                             std::vector<collection::Collection> collections)
{
    Future<extraction::ExtractionFillOffered> loading = offer->load();
    const extraction::ExtractionFillOffered offered = (co_await loading).within(collections);
    const extraction::ExtractionAgent agent = programAgent();
    const auto collectionOf = [&](const QString& uid) -> std::optional<collection::Collection> {
        for (const collection::Collection& c : collections)
            if (c.uid() == uid)
                return c;
        return std::nullopt;
    };

    if (!offered.fresh.isEmpty()) {
        extraction::ExtractionFillRequest read{.agent = agent};
        for (const QString& uid : offered.fresh)
            if (auto c = collectionOf(uid))
                read.collections.push_back(*c);
        read.kind = extraction::ExtractionFillKind::fill;
        Future<void> started = fw::startOrFail(std::move(read));
        co_await started;
        Future<void> taken = offer->takeNew(offered.fresh);
        co_await taken;
    }
    for (const QString& uid : offered.updated()) {
        const std::optional<collection::Collection> c = collectionOf(uid);
        if (!c)
            continue;
        QStringList blank;
        if (offered.fields.contains(uid))
            blank = offered.fields.at(uid);
        QStringList options;
        if (offered.options.contains(uid))
            options = offered.options.at(uid);
        Future<std::optional<extraction::ExtractionRefillTarget>> building = programRefillTarget(uid, blank, options);
        std::optional<extraction::ExtractionRefillTarget> target = co_await building;
        if (target && !target->isEmpty()) {
            extraction::ExtractionFillRequest refill{.agent = agent};
            refill.collections = {*c};
            refill.kind = extraction::ExtractionFillKind::refill;
            refill.refillTarget = std::move(target);
            Future<void> started = fw::startOrFail(std::move(refill));
            co_await started;
        }
        QStringList taken = blank;
        taken << options;
        Future<void> removed = offer->takeFields(uid, taken);
        co_await removed;
    }
}

} // namespace pellum::app
