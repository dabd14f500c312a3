#include "services/collection/analytics/CollectionAnalytics.h"

#include "core/config/AppLogger.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/FieldType.h"
#include "services/collection/models/SchemaField.h"

#include <nlohmann/json.hpp>

#include <set>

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

CollectionAnalytics::Properties CollectionAnalytics::describe(const Collection& collection)
{
    std::set<std::string> types;
    for (const SchemaFieldPtr& field : collection.fields())
        types.insert(storedValue(field->type()).toStdString());
    std::string typeList;
    for (const std::string& type : types)
        typeList += (typeList.empty() ? "" : ",") + type;
    Properties out{{"collection_id", collection.uid().toStdString()},
                   {"collection_name_length", std::to_string(collection.name().size())},
                   {"collection_description_length", std::to_string(collection.description().size())},
                   {"field_count", std::to_string(collection.fields().size())},
                   {"field_types", typeList}};
    if (const SchemaFieldPtr primary = collection.primaryField())
        out["primary_field_type"] = storedValue(primary->type()).toStdString();
    return out;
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
