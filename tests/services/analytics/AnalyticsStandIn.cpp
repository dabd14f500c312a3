/*
 * Runs the analytics server inside the test process for as long as the object lives, and flattens
 * the batches it received into one list of events.
 */
#include "tests/services/analytics/AnalyticsStandIn.h"

namespace pellum::test {

AnalyticsStandIn::AnalyticsStandIn()
{
    analytics_standin::AnalyticsOptions options;
    options.port = 0;
    m_server = std::make_unique<analytics_standin::AnalyticsServer>(options);
    m_server->start();
}

AnalyticsStandIn::~AnalyticsStandIn()
{
    m_server->stop();
}

QString AnalyticsStandIn::url() const
{
    return QString::fromStdString(m_server->url());
}

std::vector<nlohmann::ordered_json> AnalyticsStandIn::events() const
{
    std::vector<nlohmann::ordered_json> out;
    for (const auto& post : m_server->batches())
        if (post.body.is_object() && post.body.contains("batch"))
            for (const auto& event : post.body["batch"])
                out.push_back(event);
    return out;
}

} // namespace pellum::test
