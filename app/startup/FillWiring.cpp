/*
 * Turns a request to fill collections from chats into a planned and launched run, by giving the
 * planners, the fill queue, the fill offer and the assistant's refills functions over the chat,
 * collection and extraction services. A request enters through the queue's begin, whose launcher
 * builds a planner for that one launch; the planner's ports lead to the session launches set from
 * outside. The ports capture the wiring and look services up when called, so one rebuilt after a
 * wipe is picked up. The queue and the offer are built on first use and then kept.
 */
#include "app/startup/FillWiring.h"

#include "app/startup/AccountsWiring.h"
#include "app/startup/ChatWiring.h"
#include "app/startup/CollectionWiring.h"
#include "app/startup/ExtractionWiring.h"
#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/service/ChatQueries.h"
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

namespace fill_wiring {

using extraction::ExtractionRepository;
using extraction::ExtractionService;

chat::ChatService& chats(const FillWiring& w)
{
    return w.chats().service();
}

collection::CollectionService& collections(const FillWiring& w)
{
    return w.collections().service();
}

//! The uid of the collections' current workspace; none while no workspace is selected.
std::optional<QString> currentWorkspaceUid(const FillWiring& w)
{
    return w.collections().accounts().currentWorkspaceUid();
}

extraction::WallClock wallClock()
{
    return [] { return utils::nowInstant(); };
}

// The repository is initialised before its coverage table is handed out, so callers can query at
// once. The pointer belongs to the repository's local store; a wipe during a later wait retires
// the repository but leaves it alive, so the pointer does not dangle.
Future<extraction::ExtractionCoverageDataAccess*> readyCoverage(const FillWiring* w)
{
    ExtractionRepository& repository = w->extraction().repository();
    Future<void> started = repository.initialize();
    co_await started;
    co_return &repository.local().coverage();
}

// The arguments are taken by value because they must survive in this frame until the coverage
// table is ready. A missing \a rooms is passed on as missing, which is not the same as an empty
// list.
Future<std::map<QString, utils::Instant>> lastRead(const FillWiring* w, std::vector<QString> collections,
                                                   QString organisation, std::optional<std::vector<QString>> rooms)
{
    Future<extraction::ExtractionCoverageDataAccess*> ready = readyCoverage(w);
    extraction::ExtractionCoverageDataAccess* coverage = co_await ready;
    Future<std::map<QString, utils::Instant>> reading =
        coverage->lastReadByCollection(std::move(collections), std::move(organisation), std::move(rooms));
    std::map<QString, utils::Instant> out = co_await reading;
    co_return out;
}

// Drops the flag that sync returns: the queue's port just needs to know when the sync has ended.
Future<void> syncRuns(const FillWiring* w)
{
    Future<bool> synced = w->extraction().service().sync();
    co_await synced;
}

// The refill search, the record count, the record sample and the held option values all use this
// one scope. Changing it in one place alone would let a count and the records behind it disagree.
collection::ReviewScope reviewScope(const FillWiring& w)
{
    return collections(w).mine();
}

//! Records of a collection that still need a refill, over \a w's collection service.
auto needingRefill(const FillWiring* w)
{
    // The closure holds just the pointer and works the scope out at each call, so it can be kept
    // across a change of workspace; \a w must outlive it.
    return [w](QSet<QString> fields, QString collection, QHash<QString, QStringList> staleOptions) {
        return collections(*w).recordsNeedingRefill(std::move(fields), std::move(collection), reviewScope(*w),
                                                    std::move(staleOptions));
    };
}

// The base query shared by counting and sampling, so both cover the same records; callers add sort
// and limit on top.
collection::EntityQuery recordsOf(const FillWiring& w, QString collection)
{
    collection::EntityQuery query;
    query.scope = reviewScope(w);
    query.entityTypeUids = QStringList{std::move(collection)};
    return query;
}

// Each port captures the pointer \a w, not the planner, so the ports stay usable when the planner
// is moved. The caller must keep the planner alive until its launch has ended.
extraction::ExtractionRefillPlanner refillPlanner(const FillWiring* w)
{
    extraction::ExtractionRefillPlanner::Ports p;
    p.organisation = [w] { return currentWorkspaceUid(*w); };
    p.visibleRooms = [w](std::optional<bool> direct) {
        return chats(*w).queries().fetchVisibleRoomIds(direct, false);
    };
    p.fetchAround = [w](QString room, QSet<QString> ids) {
        return chats(*w).queries().fetchAround(std::move(room), std::move(ids));
    };
    p.needingRefill = needingRefill(w);
    p.countRecords = [w](QString collection) {
        return collections(*w).countEntities(recordsOf(*w, std::move(collection)));
    };
    p.readRecords = [w](QString collection, int count) {
        collection::EntityQuery query = recordsOf(*w, std::move(collection));
        // Sorted before the limit applies: with a count of 20 and records numbered 1 to 100, this
        // reads 100 down to 81.
        query.sort = collection::EntitySort::numberDesc;
        query.limit = count;
        return collections(*w).getEntities(std::move(query));
    };
    p.launchSession = [w](extraction::ExtractionRefillSessionRequest request) {
        return w->sessionLaunches().launchRefill(std::move(request));
    };
    p.environment = w->collections().sharedEnvironment();
    return extraction::ExtractionRefillPlanner(std::move(p));
}

//! A refill's launch, or with \a fromRecords a read from another collection's records, over
//! a planner of its own that lives until the launch has ended: the planner's launches are
//! coroutines that read its ports after their first wait.
Future<extraction::ExtractionFillLaunch> refillLaunch(const FillWiring* w, extraction::ExtractionFillRequest request,
                                                      bool fromRecords)
{
    const extraction::ExtractionRefillPlanner planner = refillPlanner(w);
    Future<extraction::ExtractionFillLaunch> launching =
        fromRecords ? planner.launchFromRecords(std::move(request)) : planner.launch(std::move(request));
    co_return co_await launching;
}

// The planner for every kind of fill; a refill is handed on through two of its ports to a refill
// planner made for that launch. Like that one, it must be held until its launch has ended.
extraction::ExtractionFillPlanner planner(const FillWiring* w)
{
    extraction::ExtractionFillPlanner::Ports p;
    p.organisation = [w] { return currentWorkspaceUid(*w); };
    p.visibleRooms = [w](std::optional<bool> direct) {
        return chats(*w).queries().fetchVisibleRoomIds(direct, false);
    };
    p.lastRead = [w](std::vector<QString> collections, QString organisation, std::optional<std::vector<QString>> rooms) {
        return lastRead(w, std::move(collections), std::move(organisation), std::move(rooms));
    };
    // Works out where a catch-up read starts, from what the coverage table says was read and from
    // the chat events. Both are handed over as functions, so neither store is opened until the
    // resolver asks for it.
    p.catchUpStarts = [w](extraction::ExtractionScopeResolver::CatchUpRequests requests, QString organisation,
                          std::optional<extraction::ExtractionStartStore> store) {
        extraction::ExtractionScopeStores stores{
            [w] { return readyCoverage(w); },
            extraction::ExtractionScopeStores::chatEvents([w]() -> chat::ChatService& { return chats(*w); },
                                                          [w]() -> chat::ChatRepository& { return w->chats().repository(); })};
        // A store given by the caller wins. Without one, starts are kept with the saved agent,
        // read and written through the extraction service that is current at each call.
        extraction::ExtractionStartStore kept =
            store ? std::move(*store)
                  : extraction::ExtractionStartStore::agentStore(
                        [w] { return w->extraction().service().agent(); },
                        [w](extraction::ExtractionAgent agent) { return w->extraction().service().saveAgent(std::move(agent)); });
        return extraction::ExtractionScopeResolver::catchUpStarts(std::move(stores), std::move(requests),
                                                                  std::move(organisation), std::move(kept));
    };
    p.launchSession = [w](extraction::ExtractionFillSessionRequest request) {
        return w->sessionLaunches().launchFill(std::move(request));
    };
    // The flag picks the source: false refills from the chats' side through launch, true reads
    // from another collection's records through launchFromRecords.
    p.refill = [w](extraction::ExtractionFillRequest request) { return refillLaunch(w, std::move(request), false); };
    p.refillFromRecords = [w](extraction::ExtractionFillRequest request) {
        return refillLaunch(w, std::move(request), true);
    };
    p.now = wallClock();
    return extraction::ExtractionFillPlanner(std::move(p));
}

//! Plans and launches one fill with a planner held by this coroutine's frame, so the planner outlives each wait.
Future<extraction::ExtractionFillLaunch> planAndLaunch(const FillWiring* w, extraction::ExtractionFillRequest request)
{
    const extraction::ExtractionFillPlanner held = planner(w);
    Future<extraction::ExtractionFillLaunch> launching = held.planAndLaunch(std::move(request));
    extraction::ExtractionFillLaunch launched = co_await launching;
    co_return launched;
}

// The start's value is dropped and a failed begin throws at the wait. Accepting the offer relies
// on this: the step that takes an item off the offer is not reached when its fill did not start.
Future<void> startOrFail(FillWiring* w, extraction::ExtractionFillRequest request)
{
    Future<extraction::ExtractionFillStart> starting = w->fills().begin(std::move(request));
    co_await starting;
}

// An unset launcher gives a failed future carrying \a refusal, where calling the empty function
// would throw std::bad_function_call straight at the caller. The request type is deduced from both
// arguments, so a launcher cannot be paired with the other kind of request.
template<typename Request>
Future<extraction::ExtractionCycleLaunch> launchGiven(
    const std::function<Future<extraction::ExtractionCycleLaunch>(Request)>& launch, Request request, const char* refusal)
{
    if (!launch)
        return Future<extraction::ExtractionCycleLaunch>::failed(
            std::make_exception_ptr(extraction::ExtractionStartException(QString::fromLatin1(refusal))));
    return launch(std::move(request));
}

//! Offered fields of a collection that records still need: the target's fields and its
//! option fields with stale values; none when nothing is left to fill.
Future<std::optional<std::pair<QStringList, QStringList>>> fillable(FillWiring* w, QString collectionUid,
                                                                    QStringList blank, QStringList optionsChanged)
{
    Future<std::optional<extraction::ExtractionRefillTarget>> building =
        w->refillTarget(std::move(collectionUid), std::move(blank), std::move(optionsChanged));
    const std::optional<extraction::ExtractionRefillTarget> target = co_await building;
    // There is no target when the collection is not loaded, and an empty one when none of the
    // given fields can be refilled; both mean nothing to offer.
    if (!target || target->isEmpty())
        co_return std::nullopt;
    // The target stays in this frame while its records are counted, as the count may still read it
    // after a wait.
    Future<int> counting = target->pending(needingRefill(w), w->collections().sharedEnvironment());
    const int pending = co_await counting;
    if (pending == 0)
        co_return std::nullopt;
    QStringList options;
    // Just the option fields' uids go into the offer. Stale values {status: [old, older]} become
    // the list [status]; the values are worked out again when the offer is accepted.
    for (const auto& [uid, values] : target->staleOptions())
        options << uid;
    co_return std::make_pair(target->fields(), options);
}

} // namespace fill_wiring

namespace fw = fill_wiring;

Future<extraction::ExtractionCycleLaunch> FillSessionLaunches::launchFill(
    extraction::ExtractionFillSessionRequest request) const
{
    return fw::launchGiven(fill, std::move(request), "no extraction session launcher is bound");
}

Future<extraction::ExtractionCycleLaunch> FillSessionLaunches::launchRefill(
    extraction::ExtractionRefillSessionRequest request) const
{
    return fw::launchGiven(refill, std::move(request), "no refill session launcher is bound");
}

// Takes references alone and builds no service, so it can run before the areas are in use; both
// must outlive this.
FillWiring::FillWiring(ChatWiring& chats, CollectionWiring& collections)
    : m_chats(chats), m_collections(collections), m_unlisted(std::make_shared<dorvik::UnlistedValues>())
{
}

// Replaces both launchers at once. While one of them is empty, launches of its kind fail with an
// ExtractionStartException.
void FillWiring::setSessionLaunches(FillSessionLaunches launches)
{
    m_launches = std::move(launches);
}

ExtractionWiring& FillWiring::extraction() const
{
    return m_collections.extraction();
}

// Never builds the service, unlike extraction().service(), so it suits callers that merely want to
// look at one already in use; null when there is none.
extraction::ExtractionService* FillWiring::builtExtractionService() const
{
    return m_collections.extraction().builtService();
}

Future<std::optional<extraction::ExtractionRefillTarget>> FillWiring::refillTarget(QString collectionUid,
                                                                                   QStringList blank,
                                                                                   QStringList optionsChanged)
{
    std::optional<collection::Collection> loaded;
    // The match is copied out of the list, so it lives in this frame while the target is built,
    // even if the collection service reloads its types during the wait.
    for (const collection::Collection& c : fw::collections(*this).types())
        if (c.uid() == collectionUid)
            loaded = c;
    if (!loaded)
        co_return std::nullopt;
    // The values records hold now are fetched through the function given here, within the same
    // review scope that later counts the records to refill.
    Future<extraction::ExtractionRefillTarget> building = extraction::ExtractionRefillTarget::forFields(
        *loaded, std::move(blank), std::move(optionsChanged), [this](QString collection, QString field) {
            return fw::collections(*this).heldOptionValues(std::move(collection), std::move(field),
                                                           fw::reviewScope(*this));
        });
    co_return co_await building;
}

extraction::ExtractionFillQueue& FillWiring::fills()
{
    if (!m_fills) {
        extraction::ExtractionFillQueue::Ports p;
        // Runs for each request the queue launches. The unlisted values are dropped before
        // planning, so values noted while the new read runs are not lost with the old ones.
        p.launcher = [this](extraction::ExtractionFillRequest request) {
            // What earlier drafts of these collections stated outside the options is not
            // told once a new read of them starts.
            for (const collection::Collection& c : request.collections)
                m_unlisted->take(c.uid());
            return fw::planAndLaunch(this, std::move(request));
        };
        // Called with each step of a run. The signed-in user and the extraction service are looked
        // up at that moment, so a queue that outlives a sign-out does not act for the earlier
        // user.
        p.autoApply = [this](extraction::ExtractionRunResult step, extraction::ExtractionRunPtr run) {
            return extraction::ExtractionAutoApply::onStep(
                std::move(step), m_collections.accounts().signedInUserId(), std::move(run),
                extraction::ExtractionAutoApply::over(
                    extraction().service(),
                    [this](QString uid) { return fw::collections(*this).getAnyByUid(std::move(uid)); },
                    m_collections.analytics()));
        };
        p.syncRuns = [this] { return fw::syncRuns(this); };
        // Runs the body within the AI session of its conversation, keyed by the conversation's id
        // as UTF-8.
        p.inAiSession = [](QString conversationId, std::function<Future<void>()> body) {
            return dorvik::runInAiSession(conversationId.toStdString(), std::move(body));
        };
        // Lives as long as the process: fills still running at exit end with it.
        m_fills = new extraction::ExtractionFillQueue(std::move(p));
    }
    return *m_fills;
}

// An empty target gives 0 without reading any records.
Future<int> FillWiring::refillPendingOf(extraction::ExtractionRefillTarget target)
{
    if (target.isEmpty())
        co_return 0;
    // The target stays in this frame while its records are counted.
    Future<int> counting = target.pending(fw::needingRefill(this), m_collections.sharedEnvironment());
    co_return co_await counting;
}

// The ports the assistant's refills run on: begin goes to the same queue as every other fill, and
// takeFields strikes the fields off the same offer the user sees.
dorvik::varnel::VarnelRefillPorts FillWiring::refillPorts()
{
    dorvik::varnel::VarnelRefillPorts ports;
    ports.begin = [this](extraction::ExtractionFillRequest request) { return fills().begin(std::move(request)); };
    ports.takeFields = [this](QString collectionUid, QStringList fieldUids) {
        return fillOffer()->takeFields(std::move(collectionUid), std::move(fieldUids));
    };
    // Shares ownership of the values instead of capturing this, and discards what take returns:
    // here taking means forgetting.
    ports.dropUnlisted = [unlisted = m_unlisted](const QString& collectionUid) { unlisted->take(collectionUid); };
    return ports;
}

// The agent is resolved first, so without a saved one and without a workspace the call fails
// before anything is queued. It is held in this frame until the filling has ended.
Future<std::string> FillWiring::fillRecordsFor(extraction::ExtractionRefillTarget target, QString conversationId)
{
    const extraction::ExtractionAgent held = agent();
    Future<std::string> filling = dorvik::varnel::varnelFillRecords(
        refillPorts(), fw::collections(*this).types(), std::move(target), held, std::move(conversationId));
    std::string text = co_await filling;
    co_return text;
}

// Differs from fillRecordsFor in giving back the queue's start instead of a text for the
// assistant, and in passing on optional instructions.
Future<extraction::ExtractionFillStart> FillWiring::startRefillFor(extraction::ExtractionRefillTarget target,
                                                                   QString conversationId,
                                                                   std::optional<QString> instructions)
{
    const extraction::ExtractionAgent held = agent();
    Future<extraction::ExtractionFillStart> starting =
        dorvik::varnel::varnelStartRefill(refillPorts(), fw::collections(*this).types(), std::move(target), held,
                                          std::move(conversationId), std::move(instructions));
    extraction::ExtractionFillStart start = co_await starting;
    co_return start;
}

// The saved agent wins. Otherwise a new one is made for the current workspace and user, which this
// method does not save, so each call makes another until one is saved elsewhere. It throws a
// StateError when the workspace or the user is missing, so call it before steps that change
// something.
extraction::ExtractionAgent FillWiring::agent()
{
    if (const auto& saved = extraction().service().agent())
        return *saved;
    const std::optional<QString> organisation = fw::currentWorkspaceUid(*this);
    const std::optional<QString> me = m_collections.accounts().signedInUserId();
    if (!organisation || !me)
        throw StateError("No organisation is currently selected");
    return extraction::ExtractionAgent(*organisation, *me, {}, fw::wallClock());
}

extraction::ReadChatsRun::Ports FillWiring::readChatsPorts()
{
    extraction::ReadChatsRun::Ports p;
    p.visibleChats = [this]() -> Future<extraction::ReadChatsVisible> {
        // Kept in the frame: the closure may be gone once this first waits.
        chat::ChatService& chats = fw::chats(*this);
        // Direct chats and groups are asked for one after the other and kept in separate lists,
        // since a watch is later matched against both.
        Future<std::vector<QString>> directRead = chats.queries().fetchVisibleRoomIds(true, false);
        std::vector<QString> direct = co_await directRead;
        Future<std::vector<QString>> groupRead = chats.queries().fetchVisibleRoomIds(false, false);
        std::vector<QString> groups = co_await groupRead;
        co_return extraction::ReadChatsVisible{std::move(direct), std::move(groups)};
    };
    p.roomNames = [this](QStringList ids) -> Future<std::map<QString, QString>> {
        // The ids become a set, so a repeated id is looked up once. An id for which no room comes
        // back has no entry in the result, so callers must not expect a name for each.
        Future<std::map<QString, chat::ChatRoom>> reading =
            fw::chats(*this).queries().fetchRoomsByIds(QSet<QString>(ids.begin(), ids.end()));
        const std::map<QString, chat::ChatRoom> rooms = co_await reading;
        std::map<QString, QString> names;
        for (const auto& [id, room] : rooms)
            names[id] = room.displayName();
        co_return names;
    };
    p.begin = [this](extraction::ExtractionFillRequest request) { return fills().begin(std::move(request)); };
    return p;
}

// Read access for the assistant when it weighs how far back to read. The functions capture this,
// so the wiring must outlive the result.
dorvik::varnel::VarnelScopeReads FillWiring::scopeReads()
{
    dorvik::varnel::VarnelScopeReads r;
    r.visibleRooms = [this](std::optional<bool> direct) { return fw::chats(*this).queries().fetchVisibleRoomIds(direct, false); };
    r.lastRead = [this](QStringList collections, QSet<QString> rooms) -> Future<std::map<QString, QDateTime>> {
        // Coverage is kept per workspace, so without one there is nothing to ask and the read
        // fails with a StateError instead of reporting the collections as unread.
        const std::optional<QString> organisation = fw::currentWorkspaceUid(*this);
        if (!organisation)
            throw StateError("No organisation is currently selected");
        Future<std::map<QString, utils::Instant>> reading =
            fw::lastRead(this, std::vector<QString>(collections.begin(), collections.end()), *organisation,
                         std::vector<QString>(rooms.begin(), rooms.end()));
        const std::map<QString, utils::Instant> read = co_await reading;
        std::map<QString, QDateTime> out;
        // Converted through whole milliseconds since the epoch, the finest step QDateTime holds; a
        // finer part is cut off, not rounded, so 1500.9 ms becomes 1500.
        for (const auto& [uid, at] : read)
            out[uid] = QDateTime::fromMSecsSinceEpoch(
                std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
        co_return out;
    };
    r.messageCounts = [this](QSet<QString> rooms, std::optional<QDateTime> from) {
        return fw::chats(*this).queries().fetchMessageCounts(std::move(rooms), std::move(from));
    };
    // Asks for the catch-up starts with \a n as the number of messages to go back.
    r.nthNewest = [this](QSet<QString> rooms, int n) { return fw::chats(*this).queries().fetchCatchUpStarts(std::move(rooms), n); };
    r.now = [] { return QDateTime::currentDateTime(); };
    return r;
}

Future<extraction::ReadChatsResult> FillWiring::readChatsFor(extraction::ReadChatsRequest request, QString conversationId)
{
    // A copy of the list in this frame, so the run can refer to the collections across its waits.
    const std::vector<collection::Collection> all = fw::collections(*this).types();
    Future<extraction::ReadChatsResult> reading = extraction::ReadChatsRun::run(
        readChatsPorts(), agent(), all, std::move(conversationId), {}, std::move(request));
    co_return co_await reading;
}

// Collections the saved agent does not watch are left out of the map, not given an empty list, so
// a caller can tell "not watched" from "watches no visible chat". Without a saved agent the map is
// empty and no rooms are listed.
Future<std::map<QString, std::vector<QString>>> FillWiring::ownChatsOf(std::vector<collection::Collection> collections)
{
    // Copied, not referred to, because the agent may be saved anew during the wait below, and the
    // watch pointers in the loop point into this copy.
    const std::optional<extraction::ExtractionAgent> saved = extraction().service().agent();
    std::map<QString, std::vector<QString>> out;
    if (!saved)
        co_return out;
    // The ports are a temporary that is gone after this statement, while the coroutine it started
    // may still be waiting. That works because visibleChats keeps the chat service in its own
    // frame.
    Future<extraction::ReadChatsVisible> listing = readChatsPorts().visibleChats();
    const extraction::ReadChatsVisible visible = co_await listing;
    for (const collection::Collection& c : collections) {
        if (const extraction::ExtractionWatch* watch = saved->watchFor(c.uid()))
            out[c.uid()] = extraction::ReadChatsRun::watchChats(*watch, visible);
    }
    co_return out;
}

// Built once, and the same offer is returned to every caller, so changes made through one holder
// are seen by the others.
std::shared_ptr<extraction::ExtractionFillOffer> FillWiring::fillOffer()
{
    if (!m_offer) {
        extraction::ExtractionFillOffer::Ports p;
        // An offer belongs to a workspace and a user together; if either is missing there is no
        // scope. Both are read at each call, so the one offer follows a change of account or
        // workspace.
        p.scope = [this]() -> std::optional<std::pair<QString, QString>> {
            const auto organisation = fw::currentWorkspaceUid(*this);
            const auto user = m_collections.accounts().signedInUserId();
            if (!organisation || !user)
                return std::nullopt;
            return std::make_pair(*organisation, *user);
        };
        p.read = [this](QString organisation) { return fw::collections(*this).readFillOffer(organisation); };
        p.write = [this](QString organisation, std::optional<QJsonObject> stored) {
            return fw::collections(*this).writeFillOffer(organisation, std::move(stored));
        };
        // Lets the offer check its fields against the records as they are now: the answer is the
        // pair of target fields and stale option fields, or none when no record is left to fill.
        p.fillable = [this](QString collectionUid, QStringList blank, QStringList optionsChanged) {
            return fw::fillable(this, std::move(collectionUid), std::move(blank), std::move(optionsChanged));
        };
        m_offer = std::make_shared<extraction::ExtractionFillOffer>(std::move(p));
    }
    return m_offer;
}

// Starts the fills an accepted offer stands for: one read for all new collections together, then
// one refill for each updated collection. Each item is taken off the offer after its fill was
// begun, so if a begin throws, that item and those after it stay offered while the earlier ones
// are gone.
Future<void> FillWiring::acceptFillOffer(std::shared_ptr<extraction::ExtractionFillOffer> offer,
                                         std::vector<collection::Collection> collections)
{
    Future<extraction::ExtractionFillOffered> loading = offer->load();
    // Narrowed to the given collections, so accepting part of an offer leaves the rest untouched.
    const extraction::ExtractionFillOffered offered = (co_await loading).within(collections);
    // Resolved before the first fill, so a missing workspace fails the whole acceptance with the
    // offer unchanged, and all its fills use the same agent.
    const extraction::ExtractionAgent held = agent();
    const auto collectionOf = [&](const QString& uid) -> std::optional<collection::Collection> {
        for (const collection::Collection& c : collections)
            if (c.uid() == uid)
                return c;
        return std::nullopt;
    };

    if (!offered.fresh.isEmpty()) {
        extraction::ExtractionFillRequest read{.agent = held};
        for (const QString& uid : offered.fresh)
            if (auto c = collectionOf(uid))
                read.collections.push_back(*c);
        read.kind = extraction::ExtractionFillKind::fill;
        Future<void> started = fw::startOrFail(this, std::move(read));
        co_await started;
        // Must stay after the wait for the start; the other way round, a failed start would lose
        // the offer for these collections.
        Future<void> taken = offer->takeNew(offered.fresh);
        co_await taken;
    }
    for (const QString& uid : offered.updated()) {
        const std::optional<collection::Collection> c = collectionOf(uid);
        // A collection that was not passed in is skipped before its fields are taken, so they
        // remain offered.
        if (!c)
            continue;
        // A collection may be listed for blank fields, for changed options or for both, so each
        // map is checked before it is read and a missing entry leaves its list empty.
        QStringList blank;
        if (offered.fields.contains(uid))
            blank = offered.fields.at(uid);
        QStringList options;
        if (offered.options.contains(uid))
            options = offered.options.at(uid);
        Future<std::optional<extraction::ExtractionRefillTarget>> building = refillTarget(uid, blank, options);
        std::optional<extraction::ExtractionRefillTarget> target = co_await building;
        // The target is built anew because the fields may have changed since the offer was stored.
        // When nothing of it is left, no refill is started, yet the fields are still taken off
        // below so that the stale entry does not linger.
        if (target && !target->isEmpty()) {
            extraction::ExtractionFillRequest refill{.agent = held};
            refill.collections = {*c};
            refill.kind = extraction::ExtractionFillKind::refill;
            refill.refillTarget = std::move(target);
            Future<void> started = fw::startOrFail(this, std::move(refill));
            co_await started;
        }
        // Both kinds leave the offer in one call: blank fields [a, b] and changed options [c] take
        // [a, b, c].
        QStringList taken = blank;
        taken << options;
        Future<void> removed = offer->takeFields(uid, taken);
        co_await removed;
    }
}

} // namespace pellum::app
