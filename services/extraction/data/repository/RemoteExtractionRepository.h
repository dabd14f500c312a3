#pragma once

#include "core/lifecycle/Initializer.h"
#include "core/utils/IsoTime.h"
#include "services/extraction/models/AiRecordChange.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/models/ExtractionCoverage.h"
#include "services/extraction/models/ExtractionJson.h"
#include "services/extraction/models/ExtractionRoomState.h"
#include "services/extraction/models/ExtractionRun.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellum::supabase {
class SupabaseService;
}

namespace pellum::extraction {

//! \brief One event of the backend's shared deletions feed ("sync_deletions").
struct ExtractionDeletionEvent
{
    //! The uid of the deleted row.
    QString record;
    //! When the row was deleted (server time).
    utils::Instant createdAt;
    //! The table the row was deleted from, without its schema ("extraction_runs").
    std::string table;
};

//! \brief The backend side of extraction (schema "public"). Holds nothing but its clock;
//! every call is one request through the backend client holder it was given.
//!
//! Filter values always travel as data: the query builder quotes what goes inside
//! in(...) and or(...), and times are written anew from their parsed value in UTC with
//! their full precision. A row of a list that does not read is logged and left out;
//! an answer that is not a list of objects fails with FormatError.
class RemoteExtractionRepository : public lifecycle::Initializer
{
public:
    //! The columns of `ai_record_changes` that a read asks for.
    static constexpr const char* kChangeColumns =
        "id,uid,organisation,collection,run,conversation,record_uid,record,base_values,base_updated_at,report,status,"
        "auto_accepted,error,reviewed_at,reviewed_by,created_by,updated_by,created_at,updated_at";

    //! Every call goes through the backend \a backend reaches, which is required: an unset
    //! one fails the construction. \a now fills the times that backend watch objects lack;
    //! default the system clock. The extraction repository makes its own.
    explicit RemoteExtractionRepository(std::function<supabase::SupabaseService&()> backend, WallClock now = {});

    //! The workspace's runs, only those created or updated after \a since when given.
    Future<std::vector<ExtractionRun>> getRuns(QString organisation, std::optional<utils::Instant> since);
    //! The workspace's changes that name a record, after \a since when given.
    Future<std::vector<AiRecordChange>> getChanges(QString organisation, std::optional<utils::Instant> since);
    Future<std::vector<ExtractionCoverage>> getCoverage(QString organisation, std::optional<utils::Instant> since);
    Future<std::vector<ExtractionRoomState>> getRoomStates(QString organisation, std::optional<utils::Instant> since);
    //! The deletion events of every table of \a tables ("extraction_runs", ...), each
    //! created strictly after its own time when it has one, in one request; an event's
    //! `table` says whose it is.
    Future<std::vector<ExtractionDeletionEvent>> getDeleteEventsOf(
        std::vector<std::pair<std::string, std::optional<utils::Instant>>> tables);

    //! The member's settings in the workspace after the legacy upgrade (an upgraded row is
    //! written back once); none when the backend has none.
    Future<std::optional<ExtractionAgent>> getAgent(QString organisation, QString userUid);
    //! Upserts the settings on the pair (organisation, user_uid); the stored row.
    Future<ExtractionAgent> upsertAgentSettings(ExtractionAgent agent, std::optional<QString> by,
                                                std::optional<utils::Instant> nextRunAt);

    //! Upserts the run on `uid`; the stored row.
    Future<ExtractionRun> upsertRun(ExtractionRun run);
    //! Writes the run only while the backend row is running or planned (or partial with
    //! error "cancelled") and its `last_continued_at` is \a continuedAt (null for none);
    //! the stored row, or none when refused.
    Future<std::optional<ExtractionRun>> updateRunIfUnchanged(ExtractionRun run, std::optional<utils::Instant> continuedAt);
    Future<std::optional<ExtractionRun>> getRun(QString uid);

    //! Upserts the change on `uid`; the stored row.
    Future<AiRecordChange> upsertChange(AiRecordChange change);
    //! Deletes the change only while its backend status is pending or failed, so that a
    //! change accepted elsewhere is never deleted; true when a row was deleted.
    Future<bool> deleteChange(QString uid);
    Future<std::optional<AiRecordChange>> getChange(QString uid);

    //! The coverage of \a rooms in the workspace; no request for an empty set.
    Future<std::vector<ExtractionCoverage>> getCoverageForRooms(QSet<QString> rooms, QString organisation);
    Future<std::vector<ExtractionRoomState>> getRoomStatesForRooms(QSet<QString> rooms, QString organisation);

    //! Calls the remote procedure \a name with \a params (an object); its JSON answer.
    Future<Json> rpc(std::string name, Json params);

protected:
    Future<void> onInitialize() override;

private:
    std::function<supabase::SupabaseService&()> m_backend;
    WallClock m_now;
};

} // namespace pellum::extraction
