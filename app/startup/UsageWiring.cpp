#include "app/startup/UsageWiring.h"

#include "app/startup/ChatWiring.h"
#include "app/startup/CollectionWiring.h"
#include "app/startup/ExtractionWiring.h"
#include "core/utils/IsoTime.h"
#include "services/analytics/activity/ChatActivityQuery.h"
#include "services/analytics/service/AppAnalyticsService.h"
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

constexpr std::size_t kSnapshotCollections = 30;

//! Today's snapshot of the workspace's collections: the first 30 described with their
//! accepted records, what waits on review and the autopilot's watches; none before the
//! collections are loaded, without collections, or when a sign-out comes meanwhile.
Future<std::optional<analytics::AnalyticsProperties>> collectionsSnapshot(CollectionWiring& wiring,
                                                                           std::function<bool()> wiped)
{
    using analytics::AnalyticsProperties;
    using analytics::AnalyticsValue;
    collection::CollectionService& service = wiring.service();
    if (!service.isInitialized())
        co_return std::nullopt;
    const std::vector<collection::Collection> all = service.types();
    if (all.empty())
        co_return std::nullopt;
    std::optional<extraction::ExtractionAgent> agent;
    if (wiring.extraction().hasService())
        agent = wiring.extraction().service().agent();
    const QHash<QString, int> unreviewed = wiring.reviewWaiting().unreviewedCounts.value();
    // The active watches' chat rules, by collection.
    QHash<QString, QString> watches;
    if (agent && agent->enabled())
        for (const extraction::ExtractionWatch& watch : agent->collections())
            if (watch.active() && !watches.contains(watch.collection()))
                watches.insert(watch.collection(), extraction::value(watch.rule()));
    AnalyticsValue::List rows;
    std::int64_t records = 0;
    for (std::size_t i = 0; i < std::min(all.size(), kSnapshotCollections); ++i) {
        const collection::Collection& c = all[i];
        collection::EntityQuery query;
        query.organisation = c.organisation();
        query.entityTypeUids = QStringList{c.uid()};
        Future<int> counting = service.countEntities(std::move(query));
        const int count = co_await counting;
        if (wiped())
            co_return std::nullopt;
        records += count;
        AnalyticsProperties row;
        for (const auto& [name, value] : collection::CollectionAnalytics::describe(c))
            row.set(QString::fromStdString(name), QString::fromStdString(value));
        row.set(QStringLiteral("record_count"), count);
        row.set(QStringLiteral("pending_count"), unreviewed.value(c.uid(), 0));
        row.set(QStringLiteral("autopilot_on"), watches.contains(c.uid()));
        row.set(QStringLiteral("autopilot_chats"),
                watches.contains(c.uid()) ? AnalyticsValue(watches.value(c.uid())) : AnalyticsValue());
        row.set(QStringLiteral("created_at"), QString::fromStdString(utils::isoTimeText(c.createdAt())));
        rows.emplace_back(std::move(row));
    }
    std::int64_t pending = 0;
    for (int n : unreviewed)
        pending += n;
    const qsizetype autoAccepting = agent ? agent->autoAcceptCollections().size() : 0;
    AnalyticsProperties out;
    out.set(QStringLiteral("collection_count"), qint64(all.size()));
    out.set(QStringLiteral("record_count"), qint64(records));
    out.set(QStringLiteral("pending_count"), qint64(pending));
    out.set(QStringLiteral("autopilot_collection_count"), qint64(watches.size()));
    out.set(QStringLiteral("auto_approval"), autoAccepting > 0);
    out.set(QStringLiteral("auto_approval_collection_count"), qint64(autoAccepting));
    out.set(QStringLiteral("autopilot_cadence_hours"),
            agent ? AnalyticsValue(qint64(extraction::cadenceMinutes(agent->cadence()) / 60)) : AnalyticsValue());
    out.set(QStringLiteral("collections"), std::move(rows));
    co_return out;
}

} // namespace usage_wiring_local

UsageWiring::UsageWiring(ChatWiring& chats, CollectionWiring& collections,
                         std::function<settings::LocalAppRepository&()> settings,
                         std::function<analytics::AppAnalyticsService&()> analytics)
    : m_chats(chats), m_collections(collections), m_settings(std::move(settings)), m_analytics(std::move(analytics)),
      m_service([this] { return make(); })
{
}

UsageWiring::~UsageWiring() = default;

std::unique_ptr<analytics::ChatUsageService> UsageWiring::make()
{
    using namespace usage_wiring_local;
    analytics::ChatUsagePorts p;
    p.settings = std::make_shared<LocalUsageSettings>(m_settings);
    p.track = [analytics = m_analytics](analytics::AnalyticsEvent event, analytics::AnalyticsProperties properties) {
        return analytics().track(event, std::move(properties));
    };
    p.resumed = [this]() -> std::optional<bool> {
        if (!m_resumed)
            return std::nullopt;
        return m_resumed();
    };
    // Asked without building a chat store: before the chat service exists there is none.
    p.chatRepositoryInitialized = [chats = &m_chats] { return chats->hasService() && chats->repository().isInitialized(); };
    p.chatUserId = [chats = &m_chats]() -> std::optional<QString> {
        if (!chats->hasService())
            return std::nullopt;
        return chats->service().userId();
    };
    p.activityQuery = [chats = &m_chats](QString userId) {
        auto connection = chats->appConnection();
        return std::make_shared<analytics::ChatActivityQuery>(
            std::move(userId), [connection](std::string sql, std::vector<database::Value> args) {
                return connection()->select(std::move(sql), std::move(args));
            });
    };
    p.collectionsSnapshot = [collections = &m_collections](QString, std::function<bool()> wiped) {
        return collectionsSnapshot(*collections, std::move(wiped));
    };
    p.retire = m_service.retirement();
    return std::make_unique<analytics::ChatUsageService>(std::move(p));
}

} // namespace pellum::app
