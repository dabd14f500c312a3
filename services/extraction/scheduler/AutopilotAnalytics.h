#pragma once

#include "core/utils/IsoTime.h"
#include "services/collection/models/Record.h"
#include "services/extraction/models/AiCommitResult.h"
#include "services/extraction/models/ExtractionJson.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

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

//! \brief One changed setting of a collection's autopilot.
struct AutopilotSettingUpdate
{
    QString entryPoint;
    QString collection;
    QString setting;
    QVariant from;
    QVariant to;

    bool operator==(const AutopilotSettingUpdate&) const = default;
};

//! \brief Where the autopilot's product analytics go.
class AutopilotAnalytics
{
public:
    virtual ~AutopilotAnalytics() = default;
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
    //! One setting of a collection's autopilot changed from \a entryPoint ("settings"):
    //! \a setting ("auto_approval", "chats_rule", "picked_chats", "catch_up") went from
    //! \a from to \a to (null for a missing watch). Nothing by default.
    virtual void updated(const AutopilotSettingUpdate& update);
    //! The autopilot was switched off for \a collection, whose watch was added at \a addedAt
    //! (none without a watch). Nothing by default.
    virtual void disabled(const QString& collection, const std::optional<utils::Instant>& addedAt);
    //! The autopilot was switched on for \a collection from \a entryPoint ("setup_dialog").
    //! Nothing by default.
    virtual void enabled(const QString& collection, const QString& entryPoint);
};

//! \brief Keeps what was reported and logs it. It is the program's sink until the program
//! has an analytics service (one, built by the extraction wiring and given to what reports).
class RecordingAutopilotAnalytics : public AutopilotAnalytics
{
public:
    void runRequested(const QString& from) override;
    void runSkipped(const AutopilotRunSkipped& skipped) override;
    void runCompleted(const AutopilotRunCompleted& completed) override;
    void tabViewed(const QString& entryPoint, const QString& tab) override;
    void detailsOpened(const QString& surface, const QString& state) override;
    void updated(const AutopilotSettingUpdate& update) override;
    void disabled(const QString& collection, const std::optional<utils::Instant>& addedAt) override;
    void enabled(const QString& collection, const QString& entryPoint) override;
    //! Each switching on as (collection, entry point), oldest first.
    const std::vector<std::pair<QString, QString>>& enablings() const { return m_enablings; }
    const std::vector<AutopilotSettingUpdate>& updates() const { return m_updates; }
    //! Each switching off as (collection, added at), oldest first.
    const std::vector<std::pair<QString, std::optional<utils::Instant>>>& disablings() const { return m_disablings; }
    const std::vector<QString>& requested() const { return m_requested; }
    const std::vector<AutopilotRunSkipped>& skipped() const { return m_skipped; }
    const std::vector<AutopilotRunCompleted>& completed() const { return m_completed; }
    //! Each page view as (entry point, tab), oldest first.
    const std::vector<std::pair<QString, QString>>& tabViews() const { return m_tabViews; }
    //! Each opening of the details as (surface, state), oldest first.
    const std::vector<std::pair<QString, QString>>& detailsOpenings() const { return m_detailsOpenings; }

private:
    std::vector<QString> m_requested;
    std::vector<AutopilotRunSkipped> m_skipped;
    std::vector<AutopilotRunCompleted> m_completed;
    std::vector<std::pair<QString, QString>> m_tabViews;
    std::vector<std::pair<QString, QString>> m_detailsOpenings;
    std::vector<AutopilotSettingUpdate> m_updates;
    std::vector<std::pair<QString, std::optional<utils::Instant>>> m_disablings;
    std::vector<std::pair<QString, QString>> m_enablings;
};

} // namespace pellum::extraction
