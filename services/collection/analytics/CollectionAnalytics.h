#pragma once

#include "core/utils/IsoTime.h"

#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::collection {

class Collection;
class Record;

//! \brief What analytics learns of the extraction run that made a draft: the assistant
//! conversation that started it, none for a run of the autopilot.
struct AnalyticsRun
{
    std::optional<QString> assistantRoom;
};
//! The run with an id when the extraction service knows it, else none.
using AnalyticsRunLookup = std::function<std::optional<AnalyticsRun>(const QString& run)>;

//! \brief One decided draft as analytics reports it.
struct ReviewedItem
{
    QString collection;
    std::optional<QString> run;
    //! "create" for a drafted record, "update" for an AI change of one.
    std::string kind;
    std::string source;
    std::optional<std::string> session;
    utils::Instant created;

    static ReviewedItem record(const Record& record, const AnalyticsRunLookup& runs);
    //! An AI change of a record in \a collection, made by \a run or in \a conversation.
    static ReviewedItem change(QString collection, std::optional<QString> run, std::optional<QString> conversation,
                               utils::Instant created, const AnalyticsRunLookup& runs);
};

//! \brief Where the collection area's product analytics go: an event and its properties,
//! and the named events of the collection storage.
class CollectionAnalytics
{
public:
    using Properties = std::map<std::string, std::string>;

    virtual ~CollectionAnalytics() = default;
    virtual void track(const std::string& event, const Properties& properties) = 0;

    //! "record_push_refused" with "reason": the backend's error code, never its message.
    void recordPushRefused(const std::string& reason);
    //! "review_decision_synced" with the four counts, only when they add up to more than 0.
    void reviewDecisionsSynced(int absent, int accepted, int rejected, int reviewedElsewhere);

    //! The event properties of a collection: its id, the lengths of its name and
    //! description, its field count, its sorted distinct field types and the type of its
    //! primary field. Never the name, the description or a field's name: those are the
    //! user's own words.
    static Properties describe(const Collection& collection);

    //! Where an AI draft came from: "ask_ai" in an assistant conversation; none without a
    //! run; else "unknown" for a run not known here, "ask_ai_extraction" for one the
    //! assistant started and "autopilot" for the others.
    static std::optional<std::string> aiSource(const std::optional<QString>& run,
                                               const std::optional<QString>& conversation,
                                               const AnalyticsRunLookup& runs);
    //! The AI session: the conversation; none without a run; the assistant room of a
    //! run the assistant started; else the run id.
    static std::optional<std::string> session(const std::optional<QString>& run,
                                              const std::optional<QString>& conversation,
                                              const AnalyticsRunLookup& runs);
    //! aiSource of the record, "manual" when none.
    static std::string recordSource(const Record& record, const AnalyticsRunLookup& runs);
    static std::optional<std::string> sessionOf(const Record& record, const AnalyticsRunLookup& runs);
    //! Where a record sent into a chat started: "method", "surface", "source" (the
    //! record's source), "collection_id", and "$ai_session_id" and "$ai_trace_id" when given.
    static Properties sendContext(const Record& record, const std::string& method, const std::string& surface,
                                  const AnalyticsRunLookup& runs, const std::optional<std::string>& sessionId = {},
                                  const std::optional<std::string>& traceId = {});

    //! One "record_draft_reviewed" per group of \a items with one session and source, in
    //! the order groups first appear; \a properties are added last. An acceptance also
    //! reports a saved record of the first item's source.
    void draftsReviewed(const std::vector<ReviewedItem>& items, const std::string& decision,
                        const std::string& method, const Properties& properties = {},
                        std::optional<utils::Instant> now = std::nullopt);
    //! One "draft_decline_reason" with \a reason and \a method per group of \a items, grouped
    //! as for draftsReviewed.
    void declineReason(const std::vector<ReviewedItem>& items, const std::string& method, const std::string& reason);
    //! "record_first_saved" with "source", the first time only.
    virtual void recordSaved(const std::string& source);

private:
    // Kept by the sink until the analytics service, which keeps it in the settings, exists.
    bool m_firstSaveReported = false;
};

//! \brief Keeps every event with its properties and logs it. It is the program's sink until
//! the program has an analytics service (one, built by the collection wiring and given to
//! what reports), and lets tests read what was sent.
class RecordingCollectionAnalytics : public CollectionAnalytics
{
public:
    struct Event
    {
        std::string name;
        Properties properties;
    };

    void track(const std::string& event, const Properties& properties) override;

    const std::vector<Event>& events() const { return m_events; }
    //! The properties of each \a event, oldest first.
    std::vector<Properties> propertiesOf(const std::string& event) const;
    void clear() { m_events.clear(); }

private:
    std::vector<Event> m_events;
};

} // namespace pellum::collection
