#pragma once

#include "core/async/Future.h"
#include "core/utils/IsoTime.h"
#include "services/analytics/models/AnalyticsTrack.h"
#include "services/database/Row.h"
#include "services/database/Value.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/models/ExtractionJson.h"
#include "services/extraction/models/ExtractionRun.h"
#include "services/extraction/scheduler/AutopilotAnalytics.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::extraction {

//! What the autopilot's events read of the rest of the program.
struct AutopilotEventPorts
{
    //! Sends one event with its properties in order.
    analytics::AnalyticsTrack track;
    //! The current workspace's agent; none before it is read.
    std::function<std::optional<ExtractionAgent>()> agent;
    //! The runs the extraction service holds.
    std::function<std::vector<ExtractionRun>()> runs;
    //! A read of the application database.
    std::function<Future<database::Rows>(std::string sql, std::vector<database::Value> args)> select;
    //! The drafts and changes waiting on review: their number over all collections, and when
    //! the oldest was made (none when nothing waits).
    std::function<std::pair<int, std::optional<utils::Instant>>()> waiting;
    //! What the collection \a uid reads, as its analytics describe it; absent when unknown.
    std::function<analytics::AnalyticsValue(const QString& uid)> reads;
    std::function<utils::Instant()> now;
};

//! \brief The autopilot's life as product analytics events: switched on and off, a setting
//! changed, a run asked for, skipped or completed, its page and details seen. Nothing waits
//! for a send.
//!
//! A scheduled skip for the reason of the last skip is reported once, until the reason
//! changes or a run completes. Switching off counts, from the local records, the drafts the
//! runs since the switch-on made in the collection.
class AutopilotEvents : public AutopilotAnalytics
{
public:
    explicit AutopilotEvents(AutopilotEventPorts ports);
    ~AutopilotEvents() override;

    void runRequested(const QString& from) override;
    void runSkipped(const AutopilotRunSkipped& skipped) override;
    void runCompleted(const AutopilotRunCompleted& completed) override;
    void updated(const AutopilotSettingUpdate& update) override;
    void disabled(const QString& collection, const std::optional<utils::Instant>& addedAt) override;
    void enabled(const QString& collection, const QString& entryPoint) override;
    //! "autopilot_tab_viewed" with the entry point and the tab; the entry point is also kept
    //! once as the way the user discovered the autopilot.
    void tabViewed(const QString& entryPoint, const QString& tab) override;
    void detailsOpened(const QString& surface, const QString& state) override;

    //! The accepted and the pending records of \a collection that the runs \a runs made:
    //! (0, 0) without runs and without a read; none when the read failed.
    Future<std::optional<std::pair<std::int64_t, std::int64_t>>> recordsByRun(QString collection, QSet<QString> runs);

private:
    Future<void> sendDisabled(QString collection, std::optional<utils::Instant> since);

    AutopilotEventPorts m_ports;
    std::optional<QString> m_lastSkipReason;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

//! \brief Hands every report to each of its sinks in turn (the program's analytics and the
//! record the walkthroughs read).
class AutopilotAnalyticsFanOut : public AutopilotAnalytics
{
public:
    explicit AutopilotAnalyticsFanOut(std::vector<std::shared_ptr<AutopilotAnalytics>> sinks) : m_sinks(std::move(sinks)) {}

    void runRequested(const QString& from) override;
    void runSkipped(const AutopilotRunSkipped& skipped) override;
    void runCompleted(const AutopilotRunCompleted& completed) override;
    void tabViewed(const QString& entryPoint, const QString& tab) override;
    void detailsOpened(const QString& surface, const QString& state) override;
    void updated(const AutopilotSettingUpdate& update) override;
    void disabled(const QString& collection, const std::optional<utils::Instant>& addedAt) override;
    void enabled(const QString& collection, const QString& entryPoint) override;

private:
    std::vector<std::shared_ptr<AutopilotAnalytics>> m_sinks;
};

} // namespace pellum::extraction
