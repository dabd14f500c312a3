/*
 * Turns reviews, edits, sends and saves of records into named events with properties, which leave
 * through the virtual `track`. Decided drafts arrive as `ReviewedItem`s whose source and session
 * were worked out from the run, the conversation and a run lookup; reviews and decline reasons
 * then go out once per group sharing both. Static builders such as `describe`, `draftEdits` and
 * `sendContext` only return properties for a caller to send. The state kept between calls is the
 * first-save flag and the set of records whose edit was already reported. The recording sink at
 * the end logs and stores what it is given.
 */
#include "services/collection/analytics/CollectionAnalytics.h"

#include "core/logging/CollectionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/MediaPolicy.h"
#include "services/collection/models/FieldType.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/SchemaField.h"

#include <algorithm>
#include <chrono>
#include <set>

namespace pellum::collection {

namespace collection_analytics {

//! \a items grouped by (session, source), in the order each group first appears.
std::vector<std::vector<const ReviewedItem*>> groupsOf(const std::vector<ReviewedItem>& items)
{
    // The groups point into `items`, so the vector must outlive them. Sessions A, B, A with one
    // source give two groups, first the two A items and then B.
    std::vector<std::vector<const ReviewedItem*>> groups;
    for (const ReviewedItem& item : items) {
        // `front()` is valid here because a group is created with its first item and never
        // shrinks.
        auto group = std::find_if(groups.begin(), groups.end(), [&item](const auto& g) {
            return g.front()->session == item.session && g.front()->source == item.source;
        });
        if (group == groups.end())
            groups.push_back({&item});
        else
            group->push_back(&item);
    }
    return groups;
}

//! The properties every review event of \a group carries after its own first ones: the
//! source, the session, the run and the collection when the group shares them, and the
//! count. A property without a value is left out, as the analytics service drops it.
void addGroup(CollectionAnalytics::Properties& out, const std::vector<const ReviewedItem*>& group)
{
    // The group must not be empty; those built by `groupsOf` never are.
    const ReviewedItem& first = *group.front();
    const auto allSame = [&group](auto field) {
        return std::all_of(group.begin(), group.end(), [&](const ReviewedItem* i) { return field(*i) == field(*group.front()); });
    };
    out.set("source", first.source);
    out.set("$ai_session_id", first.session);
    // Items of one session can still come from different runs, as when one assistant room started
    // both r1 and r2. Naming the first run would then misreport the others, so the property is
    // left out.
    if (allSame([](const ReviewedItem& i) { return i.run; }))
        out.set("extraction_run_id", first.run);
    if (allSame([](const ReviewedItem& i) { return i.collection; }))
        out.set("collection_id", first.collection);
    out.set("draft_count", static_cast<long long>(group.size()));
}

//! The sorted distinct wire names of \a types, comma-separated.
std::string typeList(const std::set<std::string>& types)
{
    std::string list;
    // The separator is chosen before the type is appended, so the first type gets none: "date" and
    // "text" become "date,text". The set has already sorted the names and dropped duplicates.
    for (const std::string& type : types)
        list += (list.empty() ? "" : ",") + type;
    return list;
}

std::string chatType(bool direct)
{
    return direct ? "dm" : "group";
}

qint64 wholeHoursBetween(utils::Instant from, utils::Instant to)
{
    // The cast cuts toward zero: 59 minutes give 0 and 119 minutes give 1.
    return std::chrono::duration_cast<std::chrono::hours>(to - from).count();
}

} // namespace collection_analytics

namespace ca = collection_analytics;

std::optional<std::string> CollectionAnalytics::aiSource(const std::optional<QString>& run,
                                                         const std::optional<QString>& conversation,
                                                         const AnalyticsRunLookup& runs)
{
    // The conversation decides before the run is looked at, so a draft that has both counts as
    // "ask_ai" and needs no lookup.
    if (conversation)
        return "ask_ai";
    if (!run)
        return std::nullopt;
    // An empty lookup function is treated like a run that the lookup doesn't know, which ends as
    // "unknown".
    const std::optional<AnalyticsRun> known = runs ? runs(*run) : std::nullopt;
    if (!known)
        return "unknown";
    return known->assistantRoom ? "ask_ai_extraction" : "autopilot";
}

std::optional<std::string> CollectionAnalytics::session(const std::optional<QString>& run,
                                                        const std::optional<QString>& conversation,
                                                        const AnalyticsRunLookup& runs)
{
    if (conversation)
        return conversation->toStdString();
    if (!run)
        return std::nullopt;
    // A run that can't be found still yields a session, its own id, so its drafts stay grouped
    // together even though their source is "unknown".
    const std::optional<AnalyticsRun> known = runs ? runs(*run) : std::nullopt;
    if (known && known->assistantRoom)
        return known->assistantRoom->toStdString();
    return run->toStdString();
}

std::string CollectionAnalytics::recordSource(const Record& record, const AnalyticsRunLookup& runs)
{
    // "manual" results only when the record has neither a run nor a conversation. `aiRecordEdited`
    // relies on this value to skip such records.
    return aiSource(record.data().run, record.data().conversation, runs).value_or("manual");
}

std::optional<std::string> CollectionAnalytics::sessionOf(const Record& record, const AnalyticsRunLookup& runs)
{
    return session(record.data().run, record.data().conversation, runs);
}

CollectionAnalytics::Properties CollectionAnalytics::sendContext(const Record& record, const std::string& method,
                                                                 const std::string& surface,
                                                                 const AnalyticsRunLookup& runs,
                                                                 const std::optional<std::string>& sessionId,
                                                                 const std::optional<std::string>& traceId)
{
    Properties context{{"method", method},
                       {"surface", surface},
                       {"source", recordSource(record, runs)},
                       {"collection_id", record.collectionUid()},
                       {"$ai_session_id", sessionId},
                       {"$ai_trace_id", traceId}};
    // Records without an AI session, or sends without a trace, lose those keys here instead of
    // carrying empty ones.
    return context.withoutAbsent();
}

ReviewedItem ReviewedItem::record(const Record& record, const AnalyticsRunLookup& runs)
{
    return {record.collectionUid(),
            record.data().run,
            "create",
            CollectionAnalytics::recordSource(record, runs),
            CollectionAnalytics::sessionOf(record, runs),
            record.data().createdAt.value_or(utils::Instant{})};
}

ReviewedItem ReviewedItem::change(QString collection, std::optional<QString> run, std::optional<QString> conversation,
                                  utils::Instant created, const AnalyticsRunLookup& runs)
{
    // Source and session are worked out before the return statement moves `run` away. The fallback
    // is "unknown" and not "manual", since a change described here is an AI's even when neither
    // run nor conversation is given.
    std::string source = CollectionAnalytics::aiSource(run, conversation, runs).value_or("unknown");
    std::optional<std::string> session = CollectionAnalytics::session(run, conversation, runs);
    return {std::move(collection), std::move(run), "update", std::move(source), std::move(session), created};
}

void CollectionAnalytics::draftsReviewed(const std::vector<ReviewedItem>& items, const std::string& decision,
                                         const std::string& method, const Properties& properties,
                                         std::optional<utils::Instant> now)
{
    // Read once, so that the ages and acceptance times of all groups in this call refer to the
    // same moment.
    const utils::Instant at = now.value_or(utils::nowInstant());
    for (const auto& group : ca::groupsOf(items)) {
        const ReviewedItem& first = *group.front();
        Properties out{{"decision", decision}, {"method", method}};
        ca::addGroup(out, group);
        // A group holding both "create" and "update" items is reported as "mixed"; one differing
        // item is enough.
        const bool oneKind = std::all_of(group.begin(), group.end(), [&](const ReviewedItem* i) { return i->kind == first.kind; });
        out.set("kind", oneKind ? first.kind : "mixed");
        // Starting from 0 keeps the age from going negative when an item is stamped later than
        // `at`. Items 5 and 30 hours old give 30.
        qint64 oldest = 0;
        for (const ReviewedItem* item : group)
            oldest = std::max<qint64>(oldest, std::chrono::duration_cast<std::chrono::hours>(at - item->created).count());
        out.set("draft_age_h", static_cast<long long>(oldest));
        if (decision == "accepted")
            out.set("$set_once", Properties{{"first_draft_accepted_at", utils::isoTimeText(at)}});
        out.merge(properties);
        track(analytics::AnalyticsEvent::recordDraftReviewed, out);
    }
    // Runs once for the whole call, outside the loop: accepting items of three groups sends three
    // review events but makes one attempt at the first-save event. The check for empty `items`
    // guards `front()`.
    if (decision == "accepted" && !items.empty())
        recordSaved(items.front().source);
}

void CollectionAnalytics::declineReason(const std::vector<ReviewedItem>& items, const std::string& method,
                                        const std::string& reason)
{
    // Grouped exactly as in `draftsReviewed`, so the same items give one reason event for each
    // review event.
    for (const auto& group : ca::groupsOf(items)) {
        Properties out{{"reason", reason}, {"method", method}};
        ca::addGroup(out, group);
        track(analytics::AnalyticsEvent::draftDeclineReason, out);
    }
}

void CollectionAnalytics::recordSaved(const std::string& source)
{
    // A supplied flag takes over completely; `m_firstSaveReported` is used only when no reader was
    // set.
    if (m_firstSave.reported) {
        const std::optional<bool> reported = m_firstSave.reported();
        // None means the flag can't be read now. Returning without marking it leaves the event to
        // a later save, whereas true means it was already reported.
        if (!reported || *reported)
            return;
        // Marked before the event is tracked, so a further save finds the flag set.
        if (m_firstSave.mark)
            m_firstSave.mark();
    } else {
        if (m_firstSaveReported)
            return;
        m_firstSaveReported = true;
    }
    track(analytics::AnalyticsEvent::recordFirstSaved,
          {{"source", source},
           {"$set_once", Properties{{"first_record_saved_at", utils::isoTimeText(utils::nowInstant())}}}});
}

void CollectionAnalytics::recordsAutoAccepted(const std::vector<Record>& records, const AnalyticsRunLookup& runs)
{
    std::vector<ReviewedItem> items;
    items.reserve(records.size());
    for (const Record& record : records)
        items.push_back(ReviewedItem::record(record, runs));
    // Going through `draftsReviewed` means automatic acceptances are grouped in the same way and
    // can also trigger the first-save event.
    draftsReviewed(items, "accepted", "auto");
}

CollectionAnalytics::Properties CollectionAnalytics::draftEdits(const Record& opened, const Record& accepted,
                                                                const Collection& collection,
                                                                const CollectionEnvironment& environment)
{
    // Compares what the user would see and not the stored values, so a change that leaves the
    // display text alone doesn't count. A field without a value gives a null string, which Qt
    // treats as equal to an empty one.
    const auto textIn = [&environment](const Record& record, const QString& field) {
        for (const FieldValuePtr& value : record.values())
            if (value && value->fieldUid() == field)
                return value->display(environment);
        return QString();
    };
    int edited = 0, cleared = 0, filled = 0;
    std::set<std::string> types;
    for (const SchemaFieldPtr& field : collection.fields()) {
        const QString before = textIn(opened, field->uid());
        const QString after = textIn(accepted, field->uid());
        if (before == after)
            continue;
        // Equal texts were skipped above, so at most one side is empty here. "12" to "" is
        // cleared, "" to "12" is filled, and "12" to "15" is edited.
        if (after.isEmpty())
            ++cleared;
        else if (before.isEmpty())
            ++filled;
        else
            ++edited;
        // The type is noted for cleared and filled fields too, not just for those counted in
        // `edited`.
        types.insert(storedValue(field->type()).toStdString());
    }
    return {{"fields_total", static_cast<long long>(collection.fields().size())},
            {"fields_edited", edited},
            {"fields_cleared", cleared},
            {"fields_filled", filled},
            {"edited_field_types", ca::typeList(types)}};
}

void CollectionAnalytics::aiRecordEdited(const Record& record, const QSet<QString>& editedFields,
                                         const AnalyticsRunLookup& runs, std::optional<utils::Instant> now)
{
    // Edits made while the draft is still unreviewed don't use up the record's single report.
    if (!record.data().reviewed || m_editedAfterAccept.contains(record.uid()))
        return;
    const std::string source = recordSource(record, runs);
    if (source == "manual")
        return;
    // Remembered only after the "manual" check, so the set holds just the records that were
    // reported.
    m_editedAfterAccept.insert(record.uid());
    Properties out{{"source", source},
                   {"$ai_session_id", sessionOf(record, runs)},
                   {"extraction_run_id", record.data().run},
                   {"collection_id", record.collectionUid()},
                   {"field_count", static_cast<long long>(editedFields.size())}};
    // Without a creation time there is no age to give, and the property is left out instead of
    // being sent as 0.
    if (record.data().createdAt)
        out.set("age_h", static_cast<long long>(
                             ca::wholeHoursBetween(*record.data().createdAt, now.value_or(utils::nowInstant()))));
    track(analytics::AnalyticsEvent::aiRecordEdited, out);
}

void CollectionAnalytics::updateFieldsRejected(const ReviewedItem& change, const std::vector<QString>& proposedFields,
                                               const QSet<QString>& keptFields, const Collection& collection)
{
    std::set<std::string> types;
    int rejected = 0;
    // Walks the proposal and not the collection, so a proposed field that the collection lacks
    // still counts as rejected but adds no type. With three fields proposed and one of them kept,
    // `rejected` ends at 2.
    for (const QString& field : proposedFields) {
        if (keptFields.contains(field))
            continue;
        ++rejected;
        for (const SchemaFieldPtr& known : collection.fields())
            if (known->uid() == field)
                types.insert(storedValue(known->type()).toStdString());
    }
    // A change accepted in full sends nothing.
    if (rejected == 0)
        return;
    const Properties out{{"source", change.source},
                         {"$ai_session_id", change.session},
                         {"extraction_run_id", change.run},
                         {"collection_id", change.collection},
                         {"fields_proposed", static_cast<long long>(proposedFields.size())},
                         {"fields_rejected", rejected},
                         {"rejected_field_types", ca::typeList(types)}};
    track(analytics::AnalyticsEvent::updateFieldsRejected, out);
}

void CollectionAnalytics::recordSent(const Properties& context, int fileCount, bool directChat, bool textEdited)
{
    // Works on a copy, so the caller can use the same context again for another send.
    Properties out = context;
    out.merge({{"chat_type", ca::chatType(directChat)}, {"file_count", fileCount}, {"text_edited", textEdited}});
    track(analytics::AnalyticsEvent::recordSent, out);
}

void CollectionAnalytics::recordSendFailed(const Properties& context, const std::string& errorType, int fileCount,
                                           bool directChat)
{
    Properties out = context;
    // Any error type other than "network" is folded into "unknown", so "timeout" would be sent as
    // "unknown" and the property keeps to two values.
    out.merge({{"chat_type", ca::chatType(directChat)},
               {"file_count", fileCount},
               {"error_type", errorType == "network" ? "network" : "unknown"}});
    track(analytics::AnalyticsEvent::recordSendFailed, out);
}

void CollectionAnalytics::recordPushRefused(const std::string& reason)
{
    track(analytics::AnalyticsEvent::recordPushRefused, {{"reason", reason}});
}

CollectionAnalytics::Properties CollectionAnalytics::describe(const Collection& collection)
{
    std::set<std::string> types;
    for (const SchemaFieldPtr& field : collection.fields())
        types.insert(storedValue(field->type()).toStdString());
    // The texts themselves stay out; only their lengths without surrounding spaces are sent, so "
    // Bills " counts as 5.
    Properties out{{"collection_id", collection.uid()},
                   {"collection_name_length", static_cast<long long>(collection.name().trimmed().size())},
                   {"collection_description_length", static_cast<long long>(collection.description().trimmed().size())},
                   {"field_count", static_cast<long long>(collection.fields().size())},
                   {"field_types", ca::typeList(types)}};
    // A collection may have no primary field, and the property is then missing.
    if (const SchemaFieldPtr primary = collection.primaryField())
        out.set("primary_field_type", storedValue(primary->type()));
    out.merge(reads(collection.media()));
    return out;
}

CollectionAnalytics::Properties CollectionAnalytics::reads(const MediaPolicy& media)
{
    return {{"reads_images", media.image}, {"reads_voice", media.audio}, {"reads_documents", media.pdf}};
}

void CollectionAnalytics::reviewDecisionsSynced(int absent, int accepted, int rejected, int reviewedElsewhere)
{
    // A sync that settled nothing is not reported. Once one count is above 0, the event carries
    // all four, zeros included.
    if (absent + accepted + rejected + reviewedElsewhere <= 0)
        return;
    track(analytics::AnalyticsEvent::reviewDecisionSynced,
          {{"accepted", accepted}, {"rejected", rejected}, {"absent", absent}, {"reviewed_elsewhere", reviewedElsewhere}});
}

void RecordingCollectionAnalytics::track(analytics::AnalyticsEvent event, const Properties& properties)
{
    // Absent values are dropped before both the logging and the storing, so the log line and
    // `events` show the same properties.
    const Properties sent = properties.withoutAbsent();
    const std::string name = analytics::wireName(event).toStdString();
    qCInfo(lcCollection).noquote() << logging::text("Tracked " + name + " " + sent.toJson().toStdString());
    m_events.push_back({name, sent});
}

std::vector<CollectionAnalytics::Properties> RecordingCollectionAnalytics::propertiesOf(const std::string& event) const
{
    // Returns copies, which stay valid after `clear`. An event name that was never tracked gives
    // an empty list.
    std::vector<Properties> out;
    for (const Event& e : m_events)
        if (e.name == event)
            out.push_back(e.properties);
    return out;
}

} // namespace pellum::collection
