#include "services/collection/analytics/CollectionAnalytics.h"

#include "core/config/AppLogger.h"

namespace pellum::collection {

namespace collection_analytics {

std::shared_ptr<CollectionAnalytics>& installed()
{
    static std::shared_ptr<CollectionAnalytics> analytics = std::make_shared<RecordingCollectionAnalytics>();
    return analytics;
}

} // namespace collection_analytics

void CollectionAnalytics::recordPushRefused(const std::string& reason)
{
    track("record_push_refused", {{"reason", reason}});
}

void CollectionAnalytics::reviewDecisionsSynced(int absent, int accepted, int rejected, int reviewedElsewhere)
{
    if (absent + accepted + rejected + reviewedElsewhere <= 0)
        return;
    track("review_decision_synced", {{"accepted", std::to_string(accepted)},
                                     {"rejected", std::to_string(rejected)},
                                     {"absent", std::to_string(absent)},
                                     {"reviewed_elsewhere", std::to_string(reviewedElsewhere)}});
}

CollectionAnalytics& CollectionAnalytics::current()
{
    return *collection_analytics::installed();
}

void CollectionAnalytics::install(std::shared_ptr<CollectionAnalytics> analytics)
{
    collection_analytics::installed() = analytics ? std::move(analytics) : std::make_shared<RecordingCollectionAnalytics>();
}

void RecordingCollectionAnalytics::track(const std::string& event, const Properties& properties)
{
    std::string text;
    for (const auto& [key, value] : properties)
        text += (text.empty() ? "" : ", ") + key + ": " + value;
    config::AppLogger::log("COLLECTION ANALYTICS: " + event + " {" + text + "}");
    m_events.push_back({event, properties});
}

std::vector<CollectionAnalytics::Properties> RecordingCollectionAnalytics::propertiesOf(const std::string& event) const
{
    std::vector<Properties> out;
    for (const Event& e : m_events)
        if (e.name == event)
            out.push_back(e.properties);
    return out;
}

} // namespace pellum::collection
