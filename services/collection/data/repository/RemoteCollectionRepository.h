#pragma once

#include "core/lifecycle/Initializer.h"
#include "core/utils/IsoTime.h"
#include "services/collection/data/repository/SyncCursor.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/CollectionJson.h"
#include "services/collection/models/Record.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::supabase {
class SupabaseService;
}

namespace pellum::collection {

//! \brief The backend side of collections and records (schema "public"). Holds nothing;
//! every call goes through the backend client holder it was given, started on first use. The
//! collection repository makes its own; others that read the backend's records directly
//! make one of their own too.
class RemoteCollectionRepository : public lifecycle::Initializer
{
public:
    static constexpr int kRecordsByUidChunk = 100;
    static constexpr const char* kRecordsTable = "public.collection_records";
    static constexpr const char* kCollectionsTable = "public.collections";

    //! Every call goes through the backend \a backend reaches, which is required: an unset
    //! one fails the construction.
    explicit RemoteCollectionRepository(std::function<supabase::SupabaseService&()> backend);

    //! `v1_records_page`: the workspace's rows changed after \a cursor (all without one),
    //! ordered by "modified_at" then "uid", at most \a limit. FormatError unless the
    //! answer is a list of objects.
    Future<std::vector<Json>> getRecordsPage(QString organisation, std::optional<SyncCursor> cursor, int limit);
    //! The record deletion events of the workspace after \a cursor: at or after its time
    //! without a uid, else later or at that time with a larger uid; ordered by time then
    //! uid, at most \a limit. The time is written anew from its parsed value, and a uid
    //! that is not a UUID is refused (ArgumentError) before any request.
    Future<std::vector<Json>> getRecordDeletionsPage(QString organisation, std::optional<SyncCursor> cursor, int limit);
    //! The rows of \a uids with their values, kRecordsByUidChunk uids a request, one
    //! request after another, in answer order. A uid the backend does not hold is missing.
    Future<std::vector<Json>> getRecordsByUid(QSet<QString> uids);

    //! The workspace's collections, only those created or updated after \a since when set.
    Future<std::vector<Collection>> getCollections(std::optional<utils::Instant> since, QString organisation);
    //! The workspace's collection deletion events, only those after \a since when set.
    Future<std::vector<Json>> getCollectionDeleteEvents(std::optional<utils::Instant> since, QString organisation);
    //! `collections_create_bulk`; the stored collections. FormatError unless a list.
    Future<std::vector<Collection>> createCollections(std::vector<Collection> collections);
    //! Inserts the collection or merges it into the row with its uid.
    Future<void> upsertCollection(Collection collection);
    Future<void> deleteCollection(QString uid);

    //! `v1_records_push` of \a record: its push form, the values its send rule passes (their
    //! units from \a environment) and whether the backend should hold it already.
    //! FormatError unless the answer is an object of a known outcome.
    Future<RecordPushResult> pushRecord(Record record, std::shared_ptr<const CollectionEnvironment> environment);

    static constexpr const char* kAcceptProcedure = "v1_records_accept";
    static constexpr const char* kRejectProcedure = "v1_records_reject";
    //! One call of \a procedure with "p_uids" (no call for none), its outcomes in answer
    //! order. FormatError for an answer that is not a list or names an unknown outcome.
    Future<std::vector<RecordReviewResult>> review(std::string procedure, QStringList uids);

    //! \a time in UTC as ISO-8601 text.
    static std::string utc(utils::Instant time);
    //! Whether \a text is a UUID in its usual 8-4-4-4-12 hexadecimal form.
    static bool isUuid(const QString& text);

protected:
    Future<void> onInitialize() override;

private:
    std::function<supabase::SupabaseService&()> m_backend;
};

} // namespace pellum::collection
