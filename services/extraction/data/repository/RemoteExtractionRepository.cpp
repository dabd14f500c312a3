/*
 * Reads and writes the extraction rows on the backend through PostgREST queries and turns the JSON
 * answers into models. The list reads by workspace go through changedRows, which builds the
 * filters, sends the query and passes the answer to readRows. The upserts send a model's remote
 * JSON and return the model read from the row the backend answers, not the one passed in.
 * updateRunIfUnchanged and deleteChange carry their conditions in the query itself, so an answer
 * without rows means that nothing matched. Between calls the object holds only the backend port
 * and the clock.
 */
#include "services/extraction/data/repository/RemoteExtractionRepository.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/ExtractionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/extraction/models/LegacyAgentUpgrade.h"
#include "services/supabase/PostgrestClient.h"
#include "services/user/data/repository/BackendRows_p.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

namespace pellum::extraction {

namespace remote_extraction_repository {

using Api = nlohmann::json;

//! The rows of \a answer read by \a read; a row that does not read is logged and left out.
template<typename T, typename Read>
std::vector<T> readRows(const Api& answer, const char* what, Read read)
{
    // There are two grades of failure: an answer of the wrong shape throws and fails the whole
    // read, while a row that the reader rejects costs only that row.
    if (!answer.is_array())
        throw FormatError(std::string("The backend answered ") + what + " that are not a list");
    std::vector<T> out;
    out.reserve(answer.size());
    for (const Api& row : answer) {
        // Stands outside the try block, so a row that is not an object is not skipped but fails
        // the read.
        if (!row.is_object())
            throw FormatError(std::string("The backend answered ") + what + " that are not objects");
        try {
            // If the second of three rows throws here, the result holds the first and the third in
            // their order, and one warning is logged.
            out.push_back(read(Json(row)));
        } catch (const std::exception& error) {
            // Looked up in the raw row, since no model came out of it; the type check keeps the
            // logging itself from throwing on an odd uid.
            const auto uid = row.find("uid");
            qCWarning(lcExtractionData).noquote() << logging::text(std::string("skipped a row of ") + what + " ("
                                                                   + (uid != row.end() && uid->is_string() ? uid->get<std::string>() : "no uid")
                                                                   + "): " + error.what());
        }
    }
    return out;
}

//! The first row of an answer to a write that returns rows; none for an empty list.
std::optional<Json> firstRow(const Api& answer, const char* what)
{
    if (!answer.is_array())
        throw FormatError(std::string("The backend answered ") + what + " that is not a list");
    // An empty list is a proper answer here and not an error: updateRunIfUnchanged takes it to
    // mean that no row met its conditions.
    if (answer.empty())
        return std::nullopt;
    if (!answer[0].is_object())
        throw FormatError(std::string("The backend answered ") + what + " that is not an object");
    return Json(answer[0]);
}

// For the upserts, which set no condition and so expect a row back; an empty list, which firstRow
// lets pass, is an error here.
Json storedRow(const Api& answer, const char* what)
{
    std::optional<Json> row = firstRow(answer, what);
    if (!row)
        throw FormatError(std::string("The backend stored ") + what + " but answered no row");
    return std::move(*row);
}

std::string utc(utils::Instant time)
{
    return utils::isoTimeText(time);
}

//! Rows created or updated strictly after \a since.
void changedSince(supabase::QueryBuilder& query, const std::optional<utils::Instant>& since)
{
    // Without a time no filter is added and the query covers the rows of every age.
    if (!since)
        return;
    const std::string t = utc(*since);
    // Either column is enough: a row created before the time but updated after it matches through
    // the second, and one whose updated_at is null can still match through the first. A row
    // stamped exactly at the given time is left out.
    query.orWhere({{"created_at", "gt", t}, {"updated_at", "gt", t}});
}

// The iteration order of a QSet is not fixed, so the rooms are sorted to give the same set the
// same list in the query.
std::vector<Api> roomList(const QSet<QString>& rooms)
{
    std::vector<QString> sorted(rooms.begin(), rooms.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<Api> out;
    out.reserve(sorted.size());
    for (const QString& room : sorted)
        out.emplace_back(room.toStdString());
    return out;
}

// Takes the builder by value so that it lives in this coroutine's frame until the answer arrives,
// even when the caller passes a temporary.
Future<Api> send(supabase::QueryBuilder query)
{
    Future<Api> answer = query.execute();
    co_return co_await answer;
}

// Throws on a row it can't use. Called through readRows, that means the event is logged and
// skipped, and the others still come through.
ExtractionDeletionEvent deletionEvent(const Json& row)
{
    const auto record = row.find("record");
    const auto at = row.find("created_at");
    if (record == row.end() || !record->is_string() || at == row.end() || !at->is_string())
        throw FormatError("A deletion event without a text \"record\" and \"created_at\"");
    const std::optional<utils::Instant> when = utils::parseIsoTime(at->get<std::string>());
    if (!when)
        throw FormatError("A deletion event whose \"created_at\" is not a time");
    std::string table;
    // The table is optional, unlike the record and the time: when it is missing or not text, the
    // event carries an empty table name.
    if (const auto named = row.find("table"); named != row.end() && named->is_string()) {
        table = named->get<std::string>();
        // Undoes the prefix that getDeleteEventsOf puts into its filter: "public.extraction_runs"
        // loses its first 7 characters and becomes "extraction_runs". A name without the prefix
        // stays as it is.
        if (table.rfind("public.", 0) == 0)
            table.erase(0, 7);
    }
    return {QString::fromStdString(record->get<std::string>()), *when, std::move(table)};
}

//! The workspace's rows of \a table, those created or updated after \a since when given,
//! through the backend \a backend reaches; \a narrow adds the table's own filters.
template<typename T, typename Read>
Future<std::vector<T>> changedRows(std::function<supabase::SupabaseService&()> backend, const char* table, const char* columns, QString organisation,
                                   std::optional<utils::Instant> since, const char* what, Read read,
                                   std::function<void(supabase::QueryBuilder&)> narrow = {})
{
    // The arguments are held by value across the awaits, so the caller's own may be gone by then.
    // The table, columns and what texts are bare pointers, though, and must outlive the request,
    // as string literals do.
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(backend());
    const supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from(table);
    query.select(columns).eq("organisation", organisation.toStdString());
    if (narrow)
        narrow(query);
    // The two time conditions form one "or" group that is joined to the other filters by "and", so
    // the workspace and the narrowing still apply to both halves.
    changedSince(query, since);
    Future<Api> answer = send(query);
    const Api rows = co_await answer;
    co_return readRows<T>(rows, what, read);
}

} // namespace remote_extraction_repository

namespace rer = remote_extraction_repository;

RemoteExtractionRepository::RemoteExtractionRepository(std::function<supabase::SupabaseService&()> backend,
                                                       WallClock now)
    : Initializer("RemoteExtractionRepository"), m_backend(std::move(backend)),
      m_now(now ? std::move(now) : systemWallClock())
{
    requirePorts("RemoteExtractionRepository", {{"backend", bool(m_backend)}});
}

// There is nothing to open: each request asks the backend port for the service anew.
Future<void> RemoteExtractionRepository::onInitialize()
{
    co_return;
}

// Not a coroutine itself: it hands on the future of changedRows, which holds its own copy of the
// backend port and so does not use this object while the request runs.
Future<std::vector<ExtractionRun>> RemoteExtractionRepository::getRuns(QString organisation,
                                                                      std::optional<utils::Instant> since)
{
    return rer::changedRows<ExtractionRun>(m_backend, "extraction_runs", "*", std::move(organisation), since, "runs",
                                           [](const Json& row) { return ExtractionRun::fromJson(row); });
}

// Asks for the columns in kChangeColumns and leaves out, on the backend, the changes whose
// record_uid is null. getChange has no such filter, so it can return a change that this list
// lacks.
Future<std::vector<AiRecordChange>> RemoteExtractionRepository::getChanges(QString organisation,
                                                                          std::optional<utils::Instant> since)
{
    return rer::changedRows<AiRecordChange>(
        m_backend, "ai_record_changes", kChangeColumns, std::move(organisation), since, "changes",
        [](const Json& row) { return AiRecordChange::fromJson(row); },
        [](supabase::QueryBuilder& query) { query.notFilter("record_uid", "is", nullptr); });
}

Future<std::vector<ExtractionCoverage>> RemoteExtractionRepository::getCoverage(QString organisation,
                                                                               std::optional<utils::Instant> since)
{
    return rer::changedRows<ExtractionCoverage>(m_backend, "extraction_coverage", "*", std::move(organisation), since,
                                                "coverage",
                                                [](const Json& row) { return ExtractionCoverage::fromJson(row); });
}

Future<std::vector<ExtractionRoomState>> RemoteExtractionRepository::getRoomStates(QString organisation,
                                                                                  std::optional<utils::Instant> since)
{
    return rer::changedRows<ExtractionRoomState>(m_backend, "extraction_room_states", "*", std::move(organisation), since,
                                                 "room states",
                                                 [](const Json& row) { return ExtractionRoomState::fromJson(row); });
}

// Fetches the deletion events of several tables in one request, each table with its own start
// time.
Future<std::vector<ExtractionDeletionEvent>> RemoteExtractionRepository::getDeleteEventsOf(
    std::vector<std::pair<std::string, std::optional<utils::Instant>>> tables)
{
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
    const supabase::PostgrestClient db = co_await handle;
    std::vector<supabase::Condition> any;
    for (const auto& [table, since] : tables) {
        // The events name their table with its schema, so the prefix is added here. For
        // extraction_runs with time T and extraction_coverage without one, the filter reads: table
        // is public.extraction_runs and created_at is after T, or table is
        // public.extraction_coverage.
        supabase::Condition named{"table", "eq", "public." + table};
        any.push_back(since ? supabase::Condition::allOf({std::move(named), {"created_at", "gt", rer::utc(*since)}})
                            : std::move(named));
    }
    supabase::QueryBuilder query = db.from("sync_deletions");
    query.select("*").orWhere(any);
    Future<rer::Api> answer = rer::send(query);
    const rer::Api rows = co_await answer;
    co_return rer::readRows<ExtractionDeletionEvent>(rows, "deletion events", rer::deletionEvent);
}

Future<std::optional<ExtractionAgent>> RemoteExtractionRepository::getAgent(QString organisation, QString userUid)
{
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
    const supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("extraction_agents");
    // maybeSingle asks for one object instead of a list, so a missing row arrives as null and is
    // told apart from a malformed answer below.
    query.select("*").eq("organisation", organisation.toStdString()).eq("user_uid", userUid.toStdString()).maybeSingle();
    Future<rer::Api> answer = rer::send(query);
    const rer::Api row = co_await answer;
    if (row.is_null())
        co_return std::nullopt;
    if (!row.is_object())
        throw FormatError("The backend answered settings that are not an object");
    // The reader is given a way to store the settings through upsertAgentSettings, with neither an
    // author nor a next run time. The callback captures this, so the repository has to live until
    // the read has finished.
    Future<ExtractionAgent> read = LegacyAgentUpgrade::read(Json(row), m_now, [this](const ExtractionAgent& agent) {
        return upsertAgentSettings(agent, std::nullopt, std::nullopt);
    });
    co_return co_await read;
}

Future<ExtractionAgent> RemoteExtractionRepository::upsertAgentSettings(ExtractionAgent agent, std::optional<QString> by,
                                                                         std::optional<utils::Instant> nextRunAt)
{
    const rer::Api body(agent.toRemoteSettingsJson(by, nextRunAt));
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
    const supabase::PostgrestClient db = co_await handle;
    // The conflict target is the pair of workspace and user: a second write for the same pair
    // updates the row instead of adding another.
    Future<rer::Api> answer = rer::send(db.from("extraction_agents").upsert(body, "organisation,user_uid"));
    const rer::Api rows = co_await answer;
    co_return ExtractionAgent::fromJson(rer::storedRow(rows, "settings"), m_now);
}

// Writes the run whatever state the stored row is in; updateRunIfUnchanged is the variant that
// checks first. The conflict target is the uid, so sending a run twice leaves one row.
Future<ExtractionRun> RemoteExtractionRepository::upsertRun(ExtractionRun run)
{
    const rer::Api body(run.toRemoteJson());
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
    const supabase::PostgrestClient db = co_await handle;
    Future<rer::Api> answer = rer::send(db.from("extraction_runs").upsert(body, "uid"));
    const rer::Api rows = co_await answer;
    co_return ExtractionRun::fromJson(rer::storedRow(rows, "a run"));
}

// Overwrites a run only while the stored row is still the one the caller saw. The check and the
// write are one statement on the backend, so no other write can slip in between. If two callers
// both saw T1 and the first stores T2, the second matches no row and gets none.
Future<std::optional<ExtractionRun>> RemoteExtractionRepository::updateRunIfUnchanged(
    ExtractionRun run, std::optional<utils::Instant> continuedAt)
{
    const rer::Api body(run.toRemoteJson());
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
    const supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("extraction_runs");
    query.update(body).eq("uid", run.uid().toStdString());
    // Limits the write to runs that are running or planned, or that are partial because they were
    // cancelled. A partial run with another error, or a run in another status, is left alone.
    query.orWhere({{"status", "in", rer::Api::array({"running", "planned"})},
                   supabase::Condition::allOf({{"status", "eq", "partial"}, {"error", "eq", "cancelled"}})});
    // A comparison with null is never true in SQL, so a run that was never continued needs the "is
    // null" form.
    if (continuedAt)
        query.eq("last_continued_at", rer::utc(*continuedAt));
    else
        query.is("last_continued_at", nullptr);
    Future<rer::Api> answer = rer::send(query);
    const rer::Api rows = co_await answer;
    std::optional<Json> stored = rer::firstRow(rows, "a run");
    // None doesn't tell the reasons apart: the uid may be unknown, the status outside the group,
    // or the continuation time different.
    if (!stored)
        co_return std::nullopt;
    co_return ExtractionRun::fromJson(*stored);
}

// Gives none for an unknown uid. Unlike in the list reads, nothing is caught here, so an exception
// from reading the row reaches the caller.
Future<std::optional<ExtractionRun>> RemoteExtractionRepository::getRun(QString uid)
{
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
    const supabase::PostgrestClient db = co_await handle;
    Future<rer::Api> answer = rer::send(db.from("extraction_runs").select("*").eq("uid", uid.toStdString()).maybeSingle());
    const rer::Api row = co_await answer;
    if (row.is_null())
        co_return std::nullopt;
    co_return ExtractionRun::fromJson(Json(row));
}

Future<AiRecordChange> RemoteExtractionRepository::upsertChange(AiRecordChange change)
{
    const rer::Api body(change.toRemoteJson());
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
    const supabase::PostgrestClient db = co_await handle;
    // The select after the upsert limits the answered row to the columns that the reads of changes
    // also ask for, so fromJson gets the same shape in each case.
    Future<rer::Api> answer = rer::send(db.from("ai_record_changes").upsert(body, "uid").select(kChangeColumns));
    const rer::Api rows = co_await answer;
    co_return AiRecordChange::fromJson(rer::storedRow(rows, "a change"));
}

// Deletes a change only while it is pending or failed, with the status checked by the delete
// itself and not by an earlier read.
Future<bool> RemoteExtractionRepository::deleteChange(QString uid)
{
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
    const supabase::PostgrestClient db = co_await handle;
    supabase::QueryBuilder query = db.from("ai_record_changes");
    query.remove(true).select("uid").eq("uid", uid.toStdString()).in("status", {"pending", "failed"});
    Future<rer::Api> answer = rer::send(query);
    const rer::Api rows = co_await answer;
    // The deleted rows come back with their uid only, enough to see whether there was one. False
    // covers both an unknown uid and a change in another status.
    co_return rows.is_array() && !rows.empty();
}

Future<std::optional<AiRecordChange>> RemoteExtractionRepository::getChange(QString uid)
{
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
    const supabase::PostgrestClient db = co_await handle;
    Future<rer::Api> answer =
        rer::send(db.from("ai_record_changes").select(kChangeColumns).eq("uid", uid.toStdString()).maybeSingle());
    const rer::Api row = co_await answer;
    if (row.is_null())
        co_return std::nullopt;
    co_return AiRecordChange::fromJson(Json(row));
}

Future<std::vector<ExtractionCoverage>> RemoteExtractionRepository::getCoverageForRooms(QSet<QString> rooms,
                                                                                       QString organisation)
{
    // No rooms means no rows, so this is answered at once without asking the backend.
    if (rooms.isEmpty())
        return Future<std::vector<ExtractionCoverage>>::ready({});
    // Passes no start time, so the rows of these rooms come back whatever their age. The filter
    // keeps its own copy of the rooms because it runs after the first await in changedRows, when
    // this call has already returned.
    return rer::changedRows<ExtractionCoverage>(
        m_backend, "extraction_coverage", "*", std::move(organisation), std::nullopt, "coverage",
        [](const Json& row) { return ExtractionCoverage::fromJson(row); },
        [rooms](supabase::QueryBuilder& query) { query.in("room_id", rer::roomList(rooms)); });
}

Future<std::vector<ExtractionRoomState>> RemoteExtractionRepository::getRoomStatesForRooms(QSet<QString> rooms,
                                                                                          QString organisation)
{
    // As for the coverage, an empty set is answered without a request.
    if (rooms.isEmpty())
        return Future<std::vector<ExtractionRoomState>>::ready({});
    return rer::changedRows<ExtractionRoomState>(
        m_backend, "extraction_room_states", "*", std::move(organisation), std::nullopt, "room states",
        [](const Json& row) { return ExtractionRoomState::fromJson(row); },
        [rooms](supabase::QueryBuilder& query) { query.in("room_id", rer::roomList(rooms)); });
}

// Passes the answer on as it came, whether null, a single value, a list or an object; checking its
// shape is left to the caller.
Future<Json> RemoteExtractionRepository::rpc(std::string name, Json params)
{
    Future<supabase::PostgrestClient> handle = user::backendrows::publicSchema(m_backend());
    const supabase::PostgrestClient db = co_await handle;
    Future<rer::Api> call = db.rpc(name, rer::Api(params));
    const rer::Api answer = co_await call;
    co_return Json(answer);
}

} // namespace pellum::extraction
