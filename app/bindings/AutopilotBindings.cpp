/*
 * Creates the two autopilot objects, the activity and the host that works on it, and feeds each
 * from its own set of ports. Reads that should not set anything off use builtScheduler() or
 * builtService() and fall back to defaults, while actions such as syncing, saving the agent or
 * running now go through service() or scheduler(). Changes travel the other way through watch
 * functions, which return a function that ends the subscription. The ports keep pointers and
 * references to the wirings, which therefore must outlive these bindings.
 */
#include "app/bindings/AutopilotBindings.h"

#include "app/bindings/SchedulerBindings.h"
#include "app/localization/TextTable.h"
#include "app/router/Router.h"
#include "app/startup/AccountsWiring.h"
#include "app/startup/ChatWiring.h"
#include "app/startup/CollectionWiring.h"
#include "app/startup/ExtractionWiring.h"
#include "core/network/NetworkUtils.h"
#include "core/ui/Snackbars.h"
#include "core/utils/IsoTime.h"
#include "features/autopilot/review/ReviewPrompts.h"
#include "features/autopilot/state/AutopilotActivity.h"
#include "features/autopilot/state/AutopilotHost.h"
#include "features/chat/presentation/RoomTileFormat.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatService.h"
#include "services/chat/service/ChatSync.h"
#include "services/collection/service/CollectionService.h"
#include "services/extraction/runner/ExtractionLeaseHolder.h"
#include "services/extraction/scheduler/AutopilotAnalytics.h"
#include "services/review/ReviewWaiting.h"

#include <QtCore/QPointer>

namespace pellum::app {

namespace autopilot_bindings {

using extraction::ExtractionScheduler;
using extraction::ExtractionService;

//! The activity's view of the scheduler, the extraction service, the device and the chats.
autopilot::AutopilotActivityPorts activityPorts(ChatWiring& chats, CollectionWiring& wiring, AccountsWiring& accounts,
                                                const TextTable& texts, network::NetworkUtils& network)
{
    // The pointer is taken once and copied into the lambdas, so this object has to stay in place
    // as long as the ports are used. The services inside it are looked up again on each call.
    ExtractionWiring* extractions = &wiring.extraction();
    autopilot::AutopilotActivityPorts p;
    p.schedulerStatus = [extractions] {
        const ExtractionScheduler* scheduler = extractions->builtScheduler();
        // Before there is a scheduler the activity sees a default-constructed status, so its
        // reader needs no null case.
        return scheduler ? scheduler->status() : extraction::ExtractionSchedulerStatus{};
    };
    p.resumptionRun = [extractions]() -> std::optional<QString> {
        const ExtractionScheduler* scheduler = extractions->builtScheduler();
        return scheduler ? scheduler->handedOverRun() : std::nullopt;
    };
    p.runs = [extractions] {
        std::vector<extraction::ExtractionRunPtr> out;
        if (const ExtractionService* service = extractions->builtService()) {
            for (const auto& run : service->runs())
                out.push_back(run);
        }
        return out;
    };
    p.run = [extractions](const QString& uid) -> extraction::ExtractionRunPtr {
        const ExtractionService* service = extractions->builtService();
        // No service and an unknown run are both reported as a null run, which callers have to
        // check for.
        return service ? service->run(uid) : nullptr;
    };
    p.agent = [extractions]() -> std::optional<extraction::ExtractionAgent> {
        const ExtractionService* service = extractions->builtService();
        return service ? service->agent() : std::nullopt;
    };
    p.thisDevice = [&chats] { return extraction::ExtractionLeaseHolder::thisDevice(chats.repository()); };
    p.me = [&accounts] { return accounts.signedInUserId(); };
    // Counts as online until the network check is initialised, so a start that does not know yet
    // is not shown as offline. Only initialised and not connected gives false.
    p.online = [network = &network] { return !network->isInitialized() || network->isConnected(); };
    p.chatsConnected = [&chats] { return chats.service().sync().status() == chat::ChatServiceStatus::connected; };
    // Unlike its neighbours this is called while the ports are built, and what the helper returns
    // becomes the port.
    p.chatsConnectedAt = chatsConnectedSince(chats);
    p.collections = [&wiring] {
        std::vector<QString> uids;
        for (const collection::Collection& type : wiring.service().types())
            uids.push_back(type.uid());
        return uids;
    };
    p.sync = [extractions] { return extractions->service().sync(); };
    p.stopScheduler = [extractions](QString from) {
        // Without a built scheduler there is no current run of its own to stop, so the call does
        // nothing.
        if (ExtractionScheduler* scheduler = extractions->builtScheduler())
            scheduler->stopCurrentRun(std::move(from));
    };
    // Stops the run with the given uid through the service, where stopScheduler above acts on
    // whatever the scheduler is running.
    p.requestStop = [extractions](QString run) { return extractions->service().requestStop(std::move(run)); };
    p.watch = [extractions](std::function<void()> changed) -> std::function<void()> {
        // This bare object is the context of the connections below, so deleting it ends them all
        // at once.
        auto* watch = new QObject();
        if (ExtractionScheduler* scheduler = extractions->builtScheduler())
            QObject::connect(scheduler, &ExtractionScheduler::statusChanged, watch, changed);
        // Asking through service() means both of its signals are connected in any case, even if
        // the service has to be built for it. The scheduler above is connected only when it
        // already exists.
        ExtractionService& service = extractions->service();
        QObject::connect(&service, &ExtractionService::runsChanged, watch, changed);
        QObject::connect(&service, &ExtractionService::agentChanged, watch, changed);
        // The QPointer turns null with the deletion, so a second call deletes nothing.
        return [watch = QPointer<QObject>(watch)] { delete watch.data(); };
    };
    p.text = [texts = &texts](QString key, QStringList args) { return texts->tr(key, args); };
    p.plural = [texts = &texts](QString key, int count) { return texts->plural(key, count); };
    p.now = [] { return utils::nowInstant(); };
    return p;
}

//! The page's view of the chats, the extraction service and scheduler, the collections,
//! the review and the root view.
autopilot::AutopilotPagePorts pagePorts(ChatWiring& chats, CollectionWiring& wiring, AccountsWiring& accounts,
                                        autopilot::ReviewPrompts& prompts,
                                        collection::CollectionFeatureHost& collections, Router& router,
                                        ui::Snackbars& bars, analytics::AnalyticsTrack track)
{
    ExtractionWiring* extractions = &wiring.extraction();
    autopilot::AutopilotPagePorts p;
    p.visibleRooms = [&chats](bool direct) { return chats.service().queries().fetchVisibleRoomIds(direct, false); };
    p.initializeExtraction = [extractions] { return extractions->service().initialize(); };
    p.syncExtraction = [extractions] { return extractions->service().sync(); };
    // The coroutine only adapts the Future<bool> of the service to the Future<void> the port
    // returns: the caller learns when the sync ended, not what it answered.
    p.syncCollections = [&wiring]() -> Future<void> {
        Future<bool> synced = wiring.service().sync();
        co_await synced;
    };
    p.wake = [extractions] {
        // The wake runs detached, so the page neither waits for it nor gets a result. Without a
        // built scheduler there is nothing to wake and none is built for it.
        if (ExtractionScheduler* scheduler = extractions->builtScheduler())
            async::detach(scheduler->wake(extraction::ExtractionWakeReason::activation), "waking the autopilot");
    };
    // Unlike wake, this goes through scheduler() and is awaited, so the Future finishes only when
    // the scheduler's own one does.
    p.runNow = [extractions](QString from) -> Future<void> {
        Future<void> ran = extractions->scheduler().runNow(std::move(from));
        co_await ran;
    };
    p.unreviewedCounts = [waiting = &wiring.reviewWaiting()] { return waiting->unreviewedCounts.value(); };
    p.watchUnreviewed = [waiting = &wiring.reviewWaiting()](std::function<void()> changed) {
        // The listener passes on only the fact of a change; the page reads the numbers again
        // through unreviewedCounts. The id ties the returned function to this one listener and
        // leaves the others in place.
        const int id = waiting->unreviewedCounts.listen([changed](const QHash<QString, int>&) { changed(); });
        return std::function<void()>([waiting, id] { waiting->unreviewedCounts.unlisten(id); });
    };
    // The name identifies the listener, so removeListener below has to be given the same one.
    p.setListener = [&wiring](std::string name, std::function<void()> callback) {
        wiring.service().setListener(name, std::move(callback));
    };
    p.removeListener = [&wiring](std::string name) { wiring.service().removeListener(name); };
    p.confirm = [prompts = &prompts](autopilot::ReviewQuestion question) { return prompts->confirm(std::move(question)); };
    // The analytics handle is taken once, while the ports are built. If there is none then, this
    // event and the others below that use the handle are dropped.
    p.tabViewed = [analytics = extractions->autopilotAnalytics()](QString entryPoint, QString tab) {
        if (analytics)
            analytics->tabViewed(entryPoint, tab);
    };
    p.navigate = [router = &router](QString location) { router->go(location); };
    p.detailsOpened = [analytics = extractions->autopilotAnalytics()](QString surface, QString state) {
        if (analytics)
            analytics->detailsOpened(surface, state);
    };
    // The QPointer turns null if the feature host is destroyed before this port, and the request
    // is then ignored.
    p.createCollection = [host = QPointer<collection::CollectionFeatureHost>(&collections)] {
        if (host)
            host->requestCreateForm(QStringLiteral("autopilot_empty"));
    };
    // An unknown uid gives an empty name, so the caller does not have to handle a missing
    // collection separately.
    p.collectionName = [&wiring](QString uid) {
        for (const collection::Collection& type : wiring.service().types())
            if (type.uid() == uid)
                return type.name();
        return QString();
    };
    p.saveAgent = [extractions](extraction::ExtractionAgent agent) {
        return extractions->service().saveAgent(std::move(agent));
    };
    // An agent needs both a workspace and a signed-in user; if either is missing there is none.
    // Nothing is stored here: the agent is only constructed, and saveAgent above is the port that
    // saves one.
    p.newAgent = [&accounts]() -> std::optional<extraction::ExtractionAgent> {
        const std::optional<QString> workspace = accounts.currentWorkspaceUid();
        const std::optional<QString> user = accounts.signedInUserId();
        if (!workspace || !user)
            return std::nullopt;
        return extraction::ExtractionAgent(*workspace, *user, {}, extraction::systemWallClock());
    };
    p.showError = [bars = &bars](QString text) { bars->showError(text); };
    p.chatRoomIds = [&chats] { return chats.service().queries().searchRoomIds(QString()); };
    // Turns chat rooms into the entries a room picker shows. The lambda is a coroutine that uses
    // its captured reference after the await, so the stored port has to stay alive until the
    // Future finishes.
    p.fetchRooms = [&chats](QSet<QString> ids) -> Future<std::map<QString, autopilot::PickedRoom>> {
        Future<std::map<QString, chat::ChatRoom>> fetching = chats.service().queries().fetchRoomsByIds(std::move(ids));
        const std::map<QString, chat::ChatRoom> rooms = co_await fetching;
        std::map<QString, autopilot::PickedRoom> out;
        // Taken after the await, so the avatars are resolved with the context in force once the
        // rooms have arrived, and once for all of them.
        const std::shared_ptr<const chat::ChatModelContext> context = chats.modelContext();
        for (const auto& [id, room] : rooms) {
            // Both the address and the headers come from this one value, so they describe the same
            // picture. It may be absent, and is passed on as it is.
            const std::optional<chat::MediaDownload> picture = room.displayAvatarUri(*context);
            out.emplace(id, autopilot::PickedRoom{id, room.displayName(), chat::RoomTileFormat::avatarUrl(picture),
                                                  chat::RoomTileFormat::avatarHeaders(picture)});
        }
        co_return out;
    };
    p.switchedOn = [analytics = extractions->autopilotAnalytics()](QString uid, QString entryPoint) {
        if (analytics)
            analytics->enabled(uid, entryPoint);
    };
    // track is moved away here, so this has to remain its last use in the function.
    p.flowEvent = std::move(track);
    p.settingChanged = [analytics = extractions->autopilotAnalytics()](extraction::AutopilotSettingUpdate update) {
        if (analytics)
            analytics->updated(update);
    };
    p.switchedOff = [analytics = extractions->autopilotAnalytics()](QString uid, std::optional<utils::Instant> addedAt) {
        if (analytics)
            analytics->disabled(uid, addedAt);
    };
    return p;
}

} // namespace autopilot_bindings

// Members are initialised in the order the class declares them, not the order written here, so
// m_activity must be declared before m_host: the host is built on *m_activity. Destruction runs
// the other way round, which lets the host go while its activity still exists. Both sets of ports
// are built during this constructor, so the wirings have to be usable by then.
AutopilotBindings::AutopilotBindings(ChatWiring& chats, CollectionWiring& wiring, AccountsWiring& accounts,
                                     const TextTable& texts, network::NetworkUtils& network,
                                     autopilot::ReviewPrompts& prompts, collection::CollectionFeatureHost& collections,
                                     Router& router, ui::Snackbars& bars, analytics::AnalyticsTrack track)
    : m_activity(std::make_unique<autopilot::AutopilotActivity>(
          autopilot_bindings::activityPorts(chats, wiring, accounts, texts, network)))
    , m_host(std::make_unique<autopilot::AutopilotHost>(*m_activity,
                                                        autopilot_bindings::pagePorts(chats, wiring, accounts, prompts, collections, router, bars,
                                                                                      std::move(track))))
{
}

// Defaulted here, where the activity and the host are complete types, because the unique_ptr
// members need them complete to delete them.
AutopilotBindings::~AutopilotBindings() = default;

} // namespace pellum::app
