/*
 * Gathers the functions through which the extraction scheduler reaches the chats, the collections,
 * the extraction repository and service, the fills and the notifications. Apart from a few ports
 * filled by factory calls, the bodies run only when the scheduler calls them, and they ask the
 * wirings for their services at that time. Agent claims and leases go to the extraction
 * repository, while runs and the agent's settings go through the extraction service. Sessions are
 * started and closed through the shared launcher.
 */
#include "app/bindings/SchedulerBindings.h"

#include "app/startup/AccountsWiring.h"
#include "app/startup/ChatWiring.h"
#include "app/startup/CollectionWiring.h"

#include "app/bindings/ExtractionSessionBindings.h"
#include "app/localization/TextTable.h"
#include "app/startup/ExtractionWiring.h"
#include "app/startup/FillWiring.h"
#include "app/router/RoutePath.h"
#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "core/async/Sources.h"
#include "core/errors/Errors.h"
#include "core/utils/IsoTime.h"
#include "core/network/NetworkUtils.h"
#include "services/app/service/AppService.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatService.h"
#include "services/chat/service/ChatSync.h"
#include "services/collection/service/CollectionService.h"
#include "services/extraction/data/repository/ExtractionRepository.h"
#include "services/extraction/data/repository/LocalExtractionRepository.h"
#include "services/extraction/runner/ExtractionLeaseHolder.h"
#include "services/extraction/runner/ExtractionScopeResolver.h"
#include "services/extraction/scheduler/AutopilotAnalytics.h"
#include "services/extraction/service/ExtractionService.h"
#include "services/extraction/session/ExtractionLauncher.h"
#include "services/notifications/NotificationService.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/review/ReviewService.h"

namespace pellum::app {

namespace scheduler_bindings {

using extraction::ExtractionRepository;
using extraction::ExtractionService;

// The three calls are made in a row without waiting and then awaited together. None of these
// services may therefore count on another in the list being ready, and the coroutine ends only
// when all three have finished. The wiring is held by reference and must live that long.
Future<void> initializeServices(CollectionWiring& collections)
{
    std::vector<Future<void>> started;
    started.push_back(collections.accounts().workspaces().initialize());
    started.push_back(collections.service().initialize());
    started.push_back(collections.extraction().service().initialize());
    co_await async::whenAll(std::move(started));
}

// Drops the accept counts, as the scheduler's port carries no result. The service is held by
// reference and must outlive the wait, while the uids belong to the coroutine.
Future<void> acceptAutomatically(ExtractionService& service, QStringList uids)
{
    Future<ExtractionService::AcceptCounts> accepting = service.acceptAll(std::move(uids), true);
    co_await accepting;
}

} // namespace scheduler_bindings

std::function<std::optional<utils::Instant>()> chatsConnectedSince(ChatWiring& chats)
{
    // The wall clock less how long the chats have been connected: the time connected is
    // measured on the monotonic clock, which a change of the wall clock does not move and a
    // walkthrough can skip.
    return [&chats]() -> std::optional<utils::Instant> {
        const std::optional<async::Clock::Duration> connected = chats.service().sync().connectedFor();
        if (!connected)
            return std::nullopt;
        // Connected for 90 seconds at 12:00:00 gives 11:58:30. The value is worked out on each
        // call, so it shifts with the wall clock if that is set anew.
        return utils::nowInstant() - *connected;
    };
}

// Apart from the launcher, the arguments are kept by reference or pointer and must outlive the
// returned ports.
extraction::ExtractionScheduler::Ports programSchedulerPorts(notifications::NotificationService& notifications,
                                                             std::shared_ptr<extraction::ExtractionLauncher> launcher,
                                                             ChatWiring& chats, CollectionWiring& collections,
                                                             FillWiring& fills, AccountsWiring& accounts, const TextTable& texts,
                                                             network::NetworkUtils& network, dorvik::DorvikServices& ai)
{
    // Checked before any port is bound, so that a null launcher fails at startup and not at the
    // first cycle, when closeResumed or the launch port would use it.
    if (!launcher)
        throw ArgumentError("The extraction scheduler needs a session launcher");
    namespace sb = scheduler_bindings;
    using namespace extraction;
    ExtractionScheduler::Ports p;
    // The address of the extraction wiring is taken once and shared by the lambdas below, so that
    // object has to stay in place for as long as the ports are used. Its service and repository
    // are still asked for on each call.
    ExtractionWiring* extractions = &collections.extraction();
    // The workspace, like the user below, is looked up on each call, so the scheduler sees a
    // switch made after the binding.
    p.organisation = [&accounts] { return accounts.currentWorkspaceUid(); };
    p.me = [&accounts] { return accounts.signedInUserId(); };
    p.aiTermsAccepted = [&accounts] { return accounts.appService().aiTermsAccepted(); };
    p.online = [network = &network] {
        // A network monitor that is not initialised yet counts as online, so a missing reading
        // does not hold the scheduler back: not initialised gives true, initialised but
        // disconnected gives false.
        const auto& net = *network;
        return !net.isInitialized() || net.isConnected();
    };
    p.chatsConnected = [&chats] { return chats.service().sync().status() == chat::ChatServiceStatus::connected; };
    p.chatsConnectedAt = chatsConnectedSince(chats);
    // The device is read at once and wrapped in a completed future, since the port is asynchronous
    // but this lookup is not.
    p.device = [&chats] {
        return Future<std::optional<QString>>::ready(ExtractionLeaseHolder::thisDevice(chats.repository()));
    };
    p.visibleRooms = [&chats](std::optional<bool> direct) {
        return chats.service().queries().fetchVisibleRoomIds(direct, false);
    };
    p.initializeServices = [&collections] { return sb::initializeServices(collections); };
    // Brings up the chat service alone, which initializeServices leaves out. The extraction
    // service, by contrast, is initialised both there and by the next port, so its initialize()
    // can be called more than once.
    p.initializeForCycle = [&chats] { return chats.service().initialize(); };
    p.initializeExtraction = [extractions] { return extractions->service().initialize(); };
    p.syncExtraction = [extractions] { return extractions->service().sync(); };
    // The port has no result, so a sync that answers false completes it just like one that answers
    // true.
    p.syncCollections = [&collections]() -> Future<void> {
        Future<bool> synced = collections.service().sync();
        co_await synced;
    };
    p.collections = [&collections] { return collections.service().types(); };
    p.agent = [extractions] { return extractions->service().agent(); };
    p.saveAgent = [extractions](ExtractionAgent agent) { return extractions->service().saveAgent(std::move(agent)); };
    p.run = [extractions](const QString& uid) { return extractions->service().run(uid); };
    // Each call fills a new list, so runs that the service gains later do not appear in one
    // already handed out.
    p.runs = [extractions] {
        std::vector<ExtractionRunPtr> out;
        for (const auto& run : extractions->service().runs())
            out.push_back(run);
        return out;
    };
    p.changes = [extractions] { return extractions->service().changes(); };
    p.finishRun = [extractions](ExtractionRunPtr run) { return extractions->service().finishRun(std::move(run)); };
    p.acceptAutomatically = [extractions](QStringList uids) { return sb::acceptAutomatically(extractions->service(), std::move(uids)); };
    // Claim, renewal, release and the saved lease bypass the extraction service and go to its
    // repository. Organisation, platform and token are all strings, so their order has to be kept
    // by hand: a swap would compile.
    p.claimAgent = [extractions](std::optional<QString> device, bool manual, QString organisation, QString platform,
                                 int seconds, QString token) {
        return extractions->repository().claimAgent(std::move(device), manual, std::move(organisation),
                                                    std::move(platform), seconds, std::move(token));
    };
    p.renewAgent = [extractions](QString organisation, int seconds, QString token) {
        return extractions->repository().renewAgent(std::move(organisation), seconds, std::move(token));
    };
    p.releaseAgent = [extractions](bool completed, QString organisation, QString token) {
        return extractions->repository().releaseAgent(completed, std::move(organisation), std::move(token));
    };
    p.closeStaleRuns = [extractions](QString organisation) {
        return extractions->repository().closeStaleRuns(std::move(organisation));
    };
    p.savedLease = [extractions] { return extractions->repository().savedAgentLease(); };
    p.saveLease = [extractions](std::optional<ExtractionAgentLease> lease) {
        return extractions->repository().saveAgentLease(std::move(lease));
    };
    p.launch = programCycleLaunch(launcher, ai, chats, collections);
    // launcher is captured as a shared pointer, so this port keeps it alive. The launch ports of
    // fills and refills hold it weakly and fail once it is gone.
    p.closeResumed = [launcher](ExtractionRunPtr run) { return launcher->closeResumed(std::move(run)); };
    // A run is live when a session can be found under its uid; a run that is merely stored as
    // unfinished does not count.
    p.isLive = [](const QString& uid) { return ExtractionSession::find(uid) != nullptr; };
    p.catchUpStarts = [extractions, chats = &chats, collections = &collections](
                          ExtractionScopeResolver::CatchUpRequests requests, QString organisation) {
        // The scope stores are built for this call. The start store gets the same load and save
        // pair as the agent and saveAgent ports, so starts written by a catch-up land in the agent
        // that the scheduler reads.
        return ExtractionScopeResolver::catchUpStarts(
            programScopeStores(*chats, *collections), std::move(requests), std::move(organisation),
            ExtractionStartStore::agentStore(
                [extractions] { return extractions->service().agent(); },
                [extractions](ExtractionAgent agent) { return extractions->service().saveAgent(std::move(agent)); }));
    };
    // The assistant's fills: a background check defers while one plans or runs, and a
    // cycle waits between its steps while a fill's steps run.
    p.interactiveSteps = [fills = &fills] { return fills->fills().runningSteps(); };
    p.fillRunning = [fills = &fills] { return fills->fills().isBusy(); };
    p.autoApplyStep = [extractions, &collections](ExtractionRunResult step, std::optional<QString> me, ExtractionRunPtr run) {
        // What auto-apply works over is put together anew for each step, with the collection
        // lookup passed as a function so that a collection is fetched by uid only when a step asks
        // for it.
        return ExtractionAutoApply::onStep(std::move(step), std::move(me), std::move(run),
                                           ExtractionAutoApply::over(
                                               extractions->service(),
                                               [&collections](QString uid) {
                                                   return collections.service().getAnyByUid(std::move(uid));
                                               },
                                               collections.analytics()));
    };
    p.review.unreviewedForRun = [reviews = &collections](QString run) {
        return reviews->review().unreviewedForRun(std::move(run));
    };
    p.review.recordsForRun = [reviews = &collections](QString run) { return reviews->review().recordsForRun(std::move(run)); };
    p.words.text = [texts = &texts](const QString& key, std::optional<qint64> count) {
        // The test is whether a count was given, not whether it is above zero: a count of 0 still
        // takes the plural form with 0, and only a missing count takes the plain text.
        return count ? texts->plural(key, *count) : texts->tr(key);
    };
    p.words.autopilotRoute = [](const std::vector<std::pair<QString, QString>>& query) {
        // The empty braces are the path arguments: the autopilot route takes none here, and what
        // varies travels in the query pairs.
        return RoutePaths::build(RoutePath::autopilot, {}, query);
    };
    p.showLocal = [&notifications](QString title, QString body, QString payload) {
        return notifications.showLocal(std::move(title), std::move(body), std::move(payload));
    };
    // Returned by reference and looked up on each call, so the extraction wiring must hold its
    // analytics by the time the scheduler first reports.
    p.analytics = [extractions]() -> AutopilotAnalytics& { return *extractions->autopilotAnalytics(); };
    p.now = systemWallClock();
    p.uniform = async::Sources::systemUniform();
    p.newUuid = async::Sources::systemUuid();
    return p;
}

} // namespace pellum::app
