#pragma once

#include "testing/analytics/AnalyticsServer.h"

#include <nlohmann/json.hpp>

#include <QtCore/QString>

#include <memory>
#include <vector>

namespace pellum::test {

//! A fresh analytics stand-in on a free port, in this process.
class AnalyticsStandIn
{
public:
    AnalyticsStandIn();
    ~AnalyticsStandIn();

    QString url() const;
    analytics_standin::AnalyticsServer& server() { return *m_server; }
    //! The events of every post so far, in order.
    std::vector<nlohmann::ordered_json> events() const;
    std::size_t posts() const { return m_server->batches().size(); }

private:
    std::unique_ptr<analytics_standin::AnalyticsServer> m_server;
};

} // namespace pellum::test
