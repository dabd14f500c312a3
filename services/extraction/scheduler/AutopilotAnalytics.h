#pragma once

#include "services/collection/models/Record.h"
#include "services/extraction/models/AiCommitResult.h"
#include "services/extraction/models/ExtractionJson.h"

#include <QtCore/QString>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pellum::extraction {

//! \brief A background check that did not run a cycle, and why ("offline",
//! "chats_loading", "deferred", "running_elsewhere", "handoff_requested").
struct AutopilotRunSkipped
{
    QString reason;
    bool manual = false;
    //! The agent's uid, when the check had read it.
    std::optional<QString> agent;

    bool operator==(const AutopilotRunSkipped&) const = default;
};

//! \brief The end of one background cycle.
struct AutopilotRunCompleted
{
    AiCommitCounts counts;
    std::chrono::milliseconds duration{0};
    bool manual = false;
    QString outcome;
    //! An object: "chats", "collection_count", "steps", ... in the order they are reported.
    std::shared_ptr<const Json> properties;
    std::optional<QString> runUid;
    std::optional<QString> wakeReason;
};

//! \brief Where the autopilot's product analytics go.
class AutopilotAnalytics
{
public:
    virtual ~AutopilotAnalytics() = default;
    //! Records the backend accepted at once during a run, without review.
    virtual void recordsAutoAccepted(const std::vector<collection::Record>& records) = 0;
    //! The user asked for a run now, from the place \a from names. Nothing by default.
    virtual void runRequested(const QString& from);
    //! A check ended without a cycle. Nothing by default.
    virtual void runSkipped(const AutopilotRunSkipped& skipped);
    //! A cycle ended. Nothing by default.
    virtual void runCompleted(const AutopilotRunCompleted& completed);
    //! The autopilot page was viewed on \a tab, reached from \a entryPoint ("tab",
    //! "notification", "ask_ai", "ai_reads" or "other"); the first entry point is also the
    //! user's way of discovering the autopilot. Nothing by default.
    virtual void tabViewed(const QString& entryPoint, const QString& tab);
    //! The status details were opened from \a surface ("ask_ai_header", "list_header")
    //! while the autopilot was \a state ("running", "off", "offline", ...). Nothing by default.
    virtual void detailsOpened(const QString& surface, const QString& state);
};

//! \brief Keeps what was reported and logs it. It is the program's sink until the program
//! has an analytics service (one, built by the extraction wiring and given to what reports).
class RecordingAutopilotAnalytics : public AutopilotAnalytics
{
public:
    void recordsAutoAccepted(const std::vector<collection::Record>& records) override;
    void runRequested(const QString& from) override;
    void runSkipped(const AutopilotRunSkipped& skipped) override;
    void runCompleted(const AutopilotRunCompleted& completed) override;
    void tabViewed(const QString& entryPoint, const QString& tab) override;
    void detailsOpened(const QString& surface, const QString& state) override;
    //! The uids of each report, oldest first.
    const std::vector<std::vector<QString>>& reports() const { return m_reports; }
    const std::vector<QString>& requested() const { return m_requested; }
    const std::vector<AutopilotRunSkipped>& skipped() const { return m_skipped; }
    const std::vector<AutopilotRunCompleted>& completed() const { return m_completed; }
    //! Each page view as (entry point, tab), oldest first.
    const std::vector<std::pair<QString, QString>>& tabViews() const { return m_tabViews; }
    //! Each opening of the details as (surface, state), oldest first.
    const std::vector<std::pair<QString, QString>>& detailsOpenings() const { return m_detailsOpenings; }

private:
    std::vector<std::vector<QString>> m_reports;
    std::vector<QString> m_requested;
    std::vector<AutopilotRunSkipped> m_skipped;
    std::vector<AutopilotRunCompleted> m_completed;
    std::vector<std::pair<QString, QString>> m_tabViews;
    std::vector<std::pair<QString, QString>> m_detailsOpenings;
};

} // namespace pellum::extraction
