/*
 * Connects the usage counters to the rest of the program by filling a set of callbacks, and builds
 * a counter service from them whenever the slot needs one. The callbacks look up settings,
 * analytics, chats and collections at the time of the call, so a service that a sign-out replaces
 * is not held on to. What may not exist yet, such as the chat service or the lifecycle state, is
 * answered with false or an empty optional. The collections snapshot has callbacks of its own,
 * made afresh for each request.
 */
#include "app/startup/UsageWiring.h"

#include "app/startup/ChatWiring.h"
#include "app/startup/CollectionWiring.h"
#include "app/startup/ExtractionWiring.h"
#include "core/utils/IsoTime.h"
#include "services/analytics/activity/ChatActivityQuery.h"
#include "services/analytics/service/AppAnalyticsService.h"
#include "services/analytics/service/CollectionsSnapshot.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/service/ChatService.h"
#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/collection/service/CollectionService.h"
#include "services/database/Connection.h"
#include "services/extraction/service/ExtractionService.h"
#include "services/settings/LocalAppRepository.h"

#include <algorithm>

namespace pellum::app {

namespace usage_wiring_local {

//! The usage settings in the current app settings (a sign-out replaces them).
class LocalUsageSettings final : public analytics::UsageSettings
{
public:
    explicit LocalUsageSettings(std::function<settings::LocalAppRepository&()> settings) : m_settings(std::move(settings)) {}

    // Every method calls `m_settings()` again instead of keeping the repository, so an adapter
    // made before a sign-out reads and writes the settings that are current after it.
    bool isInitialized() override { return m_settings().isInitialized(); }
    Future<void> initialize() override { return m_settings().initialize(); }
    std::optional<QString> chatUsage() override { return m_settings().chatUsage(); }
    void setChatUsage(std::optional<QString> json) override { m_settings().setChatUsage(std::move(json)); }
    bool chatFirstOpenedReported() override { return m_settings().chatFirstOpenedReported(); }
    void markChatFirstOpenedReported() override { m_settings().markChatFirstOpenedReported(); }
    bool chatFirstMessageSentReported() override { return m_settings().chatFirstMessageSentReported(); }
    void markChatFirstMessageSentReported() override { m_settings().markChatFirstMessageSentReported(); }
    std::optional<QString> collectionsReportedDay() override { return m_settings().collectionsReportedDay(); }
    void setCollectionsReportedDay(QString day) override { m_settings().setCollectionsReportedDay(std::move(day)); }
    std::optional<QString> chatActivityReportedDay() override { return m_settings().chatActivityReportedDay(); }
    void setChatActivityReportedDay(QString day) override { m_settings().setChatActivityReportedDay(std::move(day)); }

private:
    std::function<settings::LocalAppRepository&()> m_settings;
};

//! The snapshot's reads of the current workspace's collections, review and autopilot.
analytics::CollectionsSnapshotPorts snapshotPorts(CollectionWiring& wiring)
{
    // The callbacks hold \a wiring by reference and read it only when called, so it must outlive
    // them.
    analytics::CollectionsSnapshotPorts p;
    p.collectionsReady = [&wiring] { return wiring.service().isInitialized(); };
    p.collections = [&wiring] {
        std::vector<analytics::SnapshotCollection> out;
        for (const collection::Collection& c : wiring.service().types()) {
            out.push_back({c.uid(), collection::CollectionAnalytics::describe(c),
                           QString::fromStdString(utils::isoTimeText(c.createdAt()))});
        }
        return out;
    };
    // The collection service's default scope counts the reviewed records only.
    p.countRecords = [&wiring](QString uid) {
        // The query takes its organisation from the collection with this uid; if no current
        // collection has it, the organisation stays as the query's default. The uid is moved into
        // the query only after the loop, which still compares against it.
        collection::EntityQuery query;
        for (const collection::Collection& c : wiring.service().types())
            if (c.uid() == uid)
                query.organisation = c.organisation();
        query.entityTypeUids = QStringList{std::move(uid)};
        return wiring.service().countEntities(std::move(query));
    };
    p.unreviewed = [&wiring] { return wiring.reviewWaiting().unreviewedCounts.value(); };
    p.agent = [&wiring]() -> std::optional<analytics::SnapshotAgent> {
        // No extraction service and a service without an agent both give an empty optional, which
        // differs from an agent that is present but disabled.
        if (!wiring.extraction().hasService())
            return std::nullopt;
        const std::optional<extraction::ExtractionAgent>& agent = wiring.extraction().service().agent();
        if (!agent)
            return std::nullopt;
        analytics::SnapshotAgent out;
        out.enabled = agent->enabled();
        // Inactive watches are left out: of three watches with one switched off, two are listed.
        // The number of auto-accepting collections below is taken from the agent's own list, not
        // from these watches.
        for (const extraction::ExtractionWatch& watch : agent->collections())
            if (watch.active())
                out.activeWatches.emplace_back(watch.collection(), extraction::value(watch.rule()));
        out.autoAcceptingCollections = int(agent->autoAcceptCollections().size());
        out.cadenceMinutes = extraction::cadenceMinutes(agent->cadence());
        return out;
    };
    return p;
}

} // namespace usage_wiring_local

// `m_service` is declared last, so the members that `make` reads are set before the slot exists
// and are destroyed after it.
UsageWiring::UsageWiring(ChatWiring& chats, CollectionWiring& collections,
                         std::function<settings::LocalAppRepository&()> settings,
                         std::function<analytics::AppAnalyticsService&()> analytics)
    : m_chats(chats), m_collections(collections), m_settings(std::move(settings)), m_analytics(std::move(analytics)),
      m_service([this] { return make(); })
{
}

UsageWiring::~UsageWiring() = default;

// Runs once for each service the slot builds, so a service made after a sign-out gets new ports
// and a new settings adapter.
std::unique_ptr<analytics::ChatUsageService> UsageWiring::make()
{
    using namespace usage_wiring_local;
    analytics::ChatUsagePorts p;
    p.settings = std::make_shared<LocalUsageSettings>(m_settings);
    // Holds its own copy of the accessor and asks it for the analytics service at each event.
    p.track = [analytics = m_analytics](analytics::AnalyticsEvent event, analytics::AnalyticsProperties properties) {
        return analytics().track(event, std::move(properties));
    };
    // Captures `this` and not a copy of `m_resumed`, so a lifecycle set after the service was
    // built still takes effect. The three answers are in front, not in front, and not known yet.
    p.resumed = [this]() -> std::optional<bool> {
        if (!m_resumed)
            return std::nullopt;
        return m_resumed();
    };
    // Asked without building a chat store: before the chat service exists there is none.
    p.chatRepositoryInitialized = [chats = &m_chats] { return chats->hasService() && chats->repository().isInitialized(); };
    p.chatUserId = [chats = &m_chats]() -> std::optional<QString> {
        // As above, tested first so that asking for the user never reaches for a chat service that
        // does not exist.
        if (!chats->hasService())
            return std::nullopt;
        return chats->service().userId();
    };
    p.activityQuery = [chats = &m_chats](QString userId) {
        // The query keeps the connection accessor and calls it for each select, so it does not
        // hold one connection from the time it was made.
        auto connection = chats->appConnection();
        return std::make_shared<analytics::ChatActivityQuery>(
            std::move(userId), [connection](std::string sql, std::vector<database::Value> args) {
                return connection()->select(std::move(sql), std::move(args));
            });
    };
    // The text argument is ignored: the snapshot covers the current workspace's collections
    // whatever is passed. `wiped` is handed on to the snapshot.
    p.collectionsSnapshot = [collections = &m_collections](QString, std::function<bool()> wiped) {
        return analytics::collectionsSnapshot(snapshotPorts(*collections), std::move(wiped));
    };
    // Taken from the slot that will own this service, which ties the service's retirement to the
    // slot that builds its successor.
    p.retire = m_service.retirement();
    return std::make_unique<analytics::ChatUsageService>(std::move(p));
}

} // namespace pellum::app
