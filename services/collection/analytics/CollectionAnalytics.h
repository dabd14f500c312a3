#pragma once

#include "core/utils/IsoTime.h"
#include "services/analytics/models/AnalyticsTrack.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::collection {

class Collection;
class CollectionEnvironment;
class Record;
struct MediaPolicy;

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
    using Properties = analytics::AnalyticsProperties;

    virtual ~CollectionAnalytics() = default;
    virtual void track(analytics::AnalyticsEvent event, const Properties& properties) = 0;

    //! "record_push_refused" with "reason": the backend's error code, never its message.
    void recordPushRefused(const std::string& reason);
    //! "review_decision_synced" with the four counts, only when they add up to more than 0.
    void reviewDecisionsSynced(int absent, int accepted, int rejected, int reviewedElsewhere);

    //! The event properties of a collection: its id, the lengths of its name and
    //! description, its field count, its sorted distinct field types, the type of its
    //! primary field and the media its AI reads. Never the name, the description or a
    //! field's name: those are the user's own words.
    static Properties describe(const Collection& collection);
    //! "reads_images", "reads_voice" and "reads_documents" of \a media.
    static Properties reads(const MediaPolicy& media);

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
    //! "record_first_saved" with "source", once per install: only when the flag can be read
    //! (the settings are open) and is not yet set.
    virtual void recordSaved(const std::string& source);
    //! The records the autopilot's results accepted without review, reported as drafts
    //! accepted by the method "auto".
    void recordsAutoAccepted(const std::vector<Record>& records, const AnalyticsRunLookup& runs);

    //! How the user changed a draft before accepting it: "fields_total", "fields_edited",
    //! "fields_cleared", "fields_filled" and the sorted "edited_field_types", comparing each
    //! field's display text in \a opened and in \a accepted (a missing value is empty text).
    static Properties draftEdits(const Record& opened, const Record& accepted, const Collection& collection,
                                 const CollectionEnvironment& environment);
    //! "ai_record_edited" when the user saved \a editedFields of an accepted record the AI
    //! made; once per record while the program runs.
    void aiRecordEdited(const Record& record, const QSet<QString>& editedFields, const AnalyticsRunLookup& runs,
                        std::optional<utils::Instant> now = std::nullopt);
    //! "update_fields_rejected" when the accepted change keeps fewer of the proposed fields
    //! (\a proposedFields, in order) than proposed; \a change describes the proposed change.
    void updateFieldsRejected(const ReviewedItem& change, const std::vector<QString>& proposedFields,
                              const QSet<QString>& keptFields, const Collection& collection);
    //! "record_sent": the \a context of sendContext with "chat_type", "file_count" and
    //! "text_edited".
    void recordSent(const Properties& context, int fileCount, bool directChat, bool textEdited);
    //! "record_send_failed": the \a context with "chat_type", "file_count" and
    //! "error_type" ("network" or "unknown").
    void recordSendFailed(const Properties& context, const std::string& errorType, int fileCount, bool directChat);

    //! \brief The install-wide flag of the first saved record: none while it cannot be read.
    struct FirstSaveFlag
    {
        std::function<std::optional<bool>()> reported;
        std::function<void()> mark;
    };
    //! Where recordSaved keeps its flag; without one, only this sink remembers it.
    void setFirstSaveFlag(FirstSaveFlag flag) { m_firstSave = std::move(flag); }

private:
    FirstSaveFlag m_firstSave;
    bool m_firstSaveReported = false;
    // The records already reported by aiRecordEdited.
    QSet<QString> m_editedAfterAccept;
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

    //! Keeps \a properties as the analytics service sends them: without the absent values.
    void track(analytics::AnalyticsEvent event, const Properties& properties) override;

    const std::vector<Event>& events() const { return m_events; }
    //! The properties of each \a event, oldest first.
    std::vector<Properties> propertiesOf(const std::string& event) const;
    void clear() { m_events.clear(); }

private:
    std::vector<Event> m_events;
};

} // namespace pellum::collection
