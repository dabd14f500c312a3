// The synchronisation of ExtractionRepository: the pull of five tables and their
// deletion events from stored server-time cursors, the push of pending runs and changes,
// and the deletion of declined changes.

#include "services/extraction/data/repository/ExtractionRepository.h"

#include "core/errors/Errors.h"
#include "core/logging/ExtractionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/database/data/TableSql.h"
#include "services/extraction/data/repository/LocalExtractionRepository.h"
#include "services/extraction/data/repository/RemoteExtractionRepository.h"
#include "services/extraction/data/tables/AiRecordChangeDataAccess.h"
#include "services/extraction/data/tables/ExtractionAgentDataAccess.h"
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"
#include "services/extraction/data/tables/ExtractionRoomStateDataAccess.h"
#include "services/extraction/data/tables/ExtractionRunDataAccess.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace pellum::extraction {

namespace extraction_repository_sync {

using database::Value;
using Times = std::shared_ptr<std::vector<utils::Instant>>;

//! The newest server time a pulled row carries.
template<typename Row>
utils::Instant changedAt(const Row& row)
{
    // A row without an update time counts by its creation time. The maximum also covers a row
    // whose update time lies before its creation time, so a cursor built from it does not fall
    // short of the row.
    return std::max(row.createdAt(), row.updatedAt().value_or(row.createdAt()));
}

// Rounds down, not to nearest: 12:00:05.900 becomes the second 12:00:05. The SQL below compares
// against columns in whole seconds, so a time has to pass through here before it is bound.
std::int64_t wholeSeconds(utils::Instant time)
{
    return std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
}

// A missing time becomes an empty Value, which the "IS ?" in writeBackIdentity can match against a
// row that has no update time; a plain "=" would not match NULL.
Value storedSeconds(const std::optional<utils::Instant>& time)
{
    return time ? Value(wholeSeconds(*time)) : Value();
}

//! What one local row of a pulled uid holds that the pull rules look at.
struct LocalState
{
    // False means the backend has not given the row an id yet, so the row is still waiting for its
    // push.
    bool hasServerId = false;
    // Stays empty when the caller did not ask for the status column.
    QString status;
};

//! The local rows of \a uids in \a table, 500 uids a query.
Future<QHash<QString, LocalState>> localStates(const database::TableDataAccessBase& access, std::string table,
                                               bool withStatus, QStringList uids)
{
    // A uid with no local row is absent from the result, so callers have to tell "not found" from
    // "found without a server id".
    QHash<QString, LocalState> out;
    uids.removeDuplicates();
    // The batches bound the number of parameters in one statement: 1200 distinct uids make three
    // queries of 500, 500 and 200. An empty list runs no query.
    for (qsizetype start = 0; start < uids.size(); start += 500) {
        // The table name cannot be a bound parameter, so it is quoted into the text; the uids are
        // bound.
        std::string sql = std::string("SELECT \"uid\", \"id\"") + (withStatus ? ", \"status\"" : "") + " FROM "
                          + database::TableSql::quote(table) + " WHERE \"uid\" IN (";
        std::vector<Value> args;
        for (qsizetype i = start; i < std::min<qsizetype>(uids.size(), start + 500); ++i) {
            sql += i == start ? "?" : ", ?";
            args.emplace_back(uids[i]);
        }
        sql += ")";
        Future<database::Rows> read = access.connection()->select(std::move(sql), std::move(args));
        const database::Rows rows = co_await read;
        for (const database::Row& row : rows)
            out.insert(QString::fromStdString(row.at(0).toText()),
                       {!row.at(1).isNull(), withStatus ? QString::fromStdString(row.at(2).toText()) : QString()});
    }
    co_return out;
}

//! Writes \a rows with \a write inside savepoints of \a access: all in one when that
//! succeeds, else one by one, so that a row that cannot be stored (its collection is not
//! on this device yet) fails alone. Each failed row is logged and its time kept.
template<typename Row, typename Access, typename Write>
Future<void> storeEach(Access& access, std::vector<Row> rows, Write write, Times failedAt, const char* what)
{
    // Without rows no savepoint is opened and failedAt stays as it was.
    if (rows.empty())
        co_return;
    // The outcome is carried in a flag because C++ does not allow co_await inside a catch handler,
    // so the row by row retry has to run after it.
    bool whole = true;
    try {
        // The lambda refers to write and rows in this coroutine's frame, which stays alive because
        // the result is awaited right here.
        Future<void> all = access.transaction([&write, &rows](auto&) { return write(rows); });
        co_await all;
    } catch (...) {
        whole = false;
    }
    if (whole)
        co_return;
    // The failed batch was rolled back as a whole, so the retry starts from the first row. With
    // rows A, B and C where B cannot be stored, A and C end up written and B is logged.
    for (const Row& row : rows) {
        try {
            std::vector<Row> one{row};
            Future<void> single = access.transaction([&write, &one](auto&) { return write(one); });
            co_await single;
        } catch (...) {
            // The exception ends here: a caller sees a normal return even if no row could be
            // stored, and learns of the failures through failedAt.
            qCWarning(lcExtractionData).noquote() << logging::text(std::string("kept ") + what + " " + row.uid().toStdString()
                                                                   + " for the next sync: " + errorText(std::current_exception()));
            // failedAt is null when the rows did not come from a cursor pull, as in mirror(); then
            // there is no cursor to hold back.
            if (failedAt)
                failedAt->push_back(changedAt(row));
        }
    }
}

//! Deletes the local runs or changes that \a events name, unless they are pending push or
//! were changed after the deletion.
template<typename Access>
Future<void> deleteByEvents(Access& access, std::vector<ExtractionDeletionEvent> events)
{
    // The id condition spares rows waiting for their push, and COALESCE uses the creation time of
    // a row that was not updated. The event time is cut to the second like the columns: an event
    // at 100.7 deletes a row changed at 100 and leaves one changed at 101. An event whose row is
    // not here deletes nothing.
    for (const ExtractionDeletionEvent& event : events) {
        Future<int> deleted = access.deleteAll(
            {"\"uid\" = ? AND \"id\" IS NOT NULL AND COALESCE(\"updated_at\", \"created_at\") <= ?",
             {Value(event.record), Value(wholeSeconds(event.createdAt))}});
        co_await deleted;
    }
}

// Deletes the named rows by primary key with no look at their age or server id. It serves coverage
// and room states, which push() does not send, so there is no pending local state to protect.
template<typename Access>
Future<void> deleteAllNamed(Access& access, std::vector<ExtractionDeletionEvent> events)
{
    for (const ExtractionDeletionEvent& event : events) {
        Future<int> deleted = access.deleteByPrimaryKey(Value(event.record));
        co_await deleted;
    }
}

// The times of all events, also of those that found no local row, so that the cursor moves past
// them too.
std::vector<utils::Instant> eventTimes(const std::vector<ExtractionDeletionEvent>& events)
{
    std::vector<utils::Instant> out;
    out.reserve(events.size());
    for (const ExtractionDeletionEvent& event : events)
        out.push_back(event.createdAt);
    return out;
}

// Takes the fetched rows, not just the written ones: a row skipped in favour of local state still
// lets the cursor move past it.
template<typename Row>
std::vector<utils::Instant> rowTimes(const std::vector<Row>& rows)
{
    std::vector<utils::Instant> out;
    out.reserve(rows.size());
    for (const Row& row : rows)
        out.push_back(changedAt(row));
    return out;
}

//! Writes the backend's id and update time into the local row of \a read, only while it
//! is still pending and unchanged since it was read: a row saved while the push was under
//! way keeps its newer state and stays pending. True when written.
template<typename Domain, typename Access, typename Same>
Future<bool> writeBackIdentity(Access& access, std::string table, Domain read, std::int64_t id,
                               std::optional<utils::Instant> updatedAt, Same same)
{
    // Carries the result out of the transaction body, which itself returns nothing.
    auto written = std::make_shared<bool>(false);
    Future<void> turn = access.transaction([&access, table, read, id, updatedAt, same, written](auto&) -> Future<void> {
        // The row is read again inside the transaction because the user may have saved or deleted
        // it while the request was running; the copy in read dates from before the push.
        Future<std::optional<Domain>> lookup = access.select(Value(read.uid()));
        const std::optional<Domain> current = co_await lookup;
        // Nothing is written when the row is gone, already has its id, or differs from what was
        // sent. In the last case it keeps its empty id, so the next push sends the newer state.
        if (!current || current->id() || !same(*current, read))
            co_return;
        // The statement repeats the pending and unchanged conditions in SQL, with IS so that an
        // absent update time matches as well. RETURNING yields a row exactly when the update hit
        // one, which is how the caller learns the result.
        Future<database::Rows> update = access.customWriteReturning(
            {"UPDATE " + database::TableSql::quote(table)
                 + " SET \"id\" = ?, \"updated_at\" = ? WHERE \"uid\" = ? AND \"id\" IS NULL AND \"updated_at\" IS ? "
                   "RETURNING \"uid\"",
             {Value(id), storedSeconds(updatedAt), Value(read.uid()), storedSeconds(read.updatedAt())}});
        const database::Rows rows = co_await update;
        *written = !rows.empty();
    });
    co_await turn;
    co_return *written;
}

// Compares the body that would be sent plus the update time, so a save that alters neither does
// not hold back the id.
bool sameRun(const ExtractionRun& a, const ExtractionRun& b)
{
    return a.updatedAt() == b.updatedAt() && a.toRemoteJson() == b.toRemoteJson();
}

// The same test for changes; a difference in the sent body or in the update time means the row was
// saved again during the push.
bool sameChange(const AiRecordChange& a, const AiRecordChange& b)
{
    return a.updatedAt() == b.updatedAt() && a.toRemoteJson() == b.toRemoteJson();
}

//! The settings as the local table keeps them: top-level times in whole seconds.
ExtractionAgent asStored(const ExtractionAgent& agent)
{
    // An absent time stays absent, so an unset lease or run time still compares equal to the empty
    // column.
    const auto floor = [](const std::optional<utils::Instant>& time) -> std::optional<utils::Instant> {
        if (!time)
            return std::nullopt;
        return std::chrono::floor<std::chrono::seconds>(*time);
    };
    ExtractionAgent::Make make;
    make.id = agent.id();
    make.uid = agent.uid();
    make.enabled = agent.enabled();
    make.collections = agent.collections();
    make.cadence = agent.cadence();
    make.lastRunAt = floor(agent.lastRunAt());
    make.nextRunAt = floor(agent.nextRunAt());
    make.leaseDevice = agent.leaseDevice();
    make.leaseUntil = floor(agent.leaseUntil());
    make.createdByUid = agent.createdByUid();
    make.updatedByUid = agent.updatedByUid();
    make.createdAt = floor(agent.createdAt());
    make.updatedAt = floor(agent.updatedAt());
    // Read before make is moved into the constructor. The callable returns this fixed time, so the
    // copy does not depend on when it is built.
    const utils::Instant created = *make.createdAt;
    return ExtractionAgent(agent.organisation(), agent.userUid(), std::move(make), [created] { return created; });
}

//! Waits for every future, then rethrows the first failure: nothing is applied while a
//! request of the same wave is still running.
template<typename T>
Future<T> settled(Future<T> future, std::exception_ptr& firstError)
{
    // A failure does not leave this coroutine; it goes into firstError, so the caller goes on to
    // await the other requests of the wave. firstError is a reference and has to outlive the
    // await.
    try {
        co_return co_await future;
    } catch (...) {
        // Later failures of the same wave are dropped; the caller rethrows the first one.
        if (!firstError)
            firstError = std::current_exception();
    }
    co_return T{};
}

} // namespace extraction_repository_sync

namespace ers = extraction_repository_sync;

//! Everything one pull fetched before it writes anything.
struct ExtractionRepository::Fetched
{
    // The lists are filled completely before the first write, so a request that fails leaves the
    // tables and their cursors untouched.
    std::vector<ExtractionRun> runs;
    std::vector<ExtractionDeletionEvent> runDeletions;
    std::vector<AiRecordChange> changes;
    std::vector<ExtractionDeletionEvent> changeDeletions;
    std::vector<ExtractionCoverage> coverage;
    std::vector<ExtractionDeletionEvent> coverageDeletions;
    std::vector<ExtractionRoomState> roomStates;
    std::vector<ExtractionDeletionEvent> roomStateDeletions;
    // Not counted by any(): whether the settings changed is reported through m_agentChanged, since
    // an event may name settings that are not stored here.
    std::vector<ExtractionDeletionEvent> agentDeletions;
    //! Set when the settings fetched could not be stored.
    std::exception_ptr storeFailure;

    bool any() const
    {
        // True as soon as something was fetched, even if local rows won over it or it could not be
        // stored.
        return !runs.empty() || !runDeletions.empty() || !changes.empty() || !changeDeletions.empty()
            || !coverage.empty() || !coverageDeletions.empty() || !roomStates.empty() || !roomStateDeletions.empty();
    }
};

Future<bool> ExtractionRepository::sync()
{
    // Both sides are initialised before the lock is taken, so the locked part holds just the pull
    // and the push.
    Future<void> started = initializeBoth();
    co_await started;
    auto changed = std::make_shared<bool>(false);
    // The lock keeps two synchronisations from interleaving; syncAfterSave() takes the same one
    // for its push.
    Future<void> locked = lock().run([this, changed]() -> Future<void> {
        auto storeFailure = std::make_shared<std::exception_ptr>();
        Future<bool> pulled = pull(storeFailure);
        // A failed request throws out of here and the push does not run. A failed local write
        // comes back through storeFailure instead.
        const bool fromPull = co_await pulled;
        // A pull that fetched everything but could not store it still lets the pending
        // rows out; the sync then fails with what went wrong locally.
        Future<bool> pushed = push();
        // Awaited into its own variable before the two results are joined, so the push runs
        // whether or not the pull changed something.
        const bool fromPush = co_await pushed;
        *changed = fromPull || fromPush;
        // Thrown after the push, so what was pushed stays pushed although the caller sees the sync
        // fail.
        if (*storeFailure)
            std::rethrow_exception(*storeFailure);
    });
    co_await locked;
    co_return *changed;
}

Future<bool> ExtractionRepository::syncAfterSave()
{
    // The first save, or one at least kPullAfterSaveEvery after the last pull began, does a full
    // sync. Saves in between just push, which spares the pull's requests during a run of quick
    // saves.
    if (!m_pulledAt || async::Clock::now() - *m_pulledAt >= kPullAfterSaveEvery) {
        Future<bool> synced = sync();
        const bool changed = co_await synced;
        co_return changed;
    }
    Future<void> started = initializeBoth();
    co_await started;
    auto changed = std::make_shared<bool>(false);
    Future<void> locked = lock().run([this, changed]() -> Future<void> {
        Future<bool> pushed = push();
        *changed = co_await pushed;
    });
    co_await locked;
    co_return *changed;
}

Future<bool> ExtractionRepository::pull(std::shared_ptr<std::exception_ptr> storeFailure)
{
    // Set at the start, so a pull that fails counts too and the next save does not at once repeat
    // it.
    m_pulledAt = async::Clock::now();
    const QString organisation = currentOrganisation();
    LocalExtractionRepository& store = local();
    RemoteExtractionRepository& backend = remote();
    // Filled in the order of the list below and read by index: even places hold the row cursors (0
    // runs, 2 changes, 4 coverage, 6 room states), odd ones the deletion cursor of the same table.
    // Reordering the list would send a table's request with another table's cursor.
    std::vector<std::optional<utils::Instant>> cursors;
    for (const char* stream : {kRunsStream, kRunDeletionsStream, kChangesStream, kChangeDeletionsStream, kCoverageStream,
                               kCoverageDeletionsStream, kRoomStatesStream, kRoomStateDeletionsStream}) {
        Future<std::optional<utils::Instant>> cursor = store.pullCursor(organisation, stream);
        cursors.push_back(co_await cursor);
    }
    // The deletion events of every table, the member's settings' among them, come in one
    // request, each table after its own cursor: a pull runs after every saved run, so one
    // request per table would be most of a background run's calls.
    std::vector<std::pair<std::string, std::optional<utils::Instant>>> deletionCursors{
        {"extraction_runs", cursors[1]},
        {"ai_record_changes", cursors[3]},
        {"extraction_coverage", cursors[5]},
        {"extraction_room_states", cursors[7]}};
    // Without a signed-in member the settings' deletions are not asked for, and pullAgent()
    // returns early as well.
    if (m_collaborators.signedInMember()) {
        Future<std::optional<utils::Instant>> agentCursor = store.pullCursor(organisation, kAgentDeletionsStream);
        deletionCursors.emplace_back("extraction_agents", co_await agentCursor);
    }
    auto fetched = std::make_shared<Fetched>();
    std::exception_ptr failure;
    {
        // The three futures exist before the first is awaited, and settled() sees each of them
        // through to its end even when an earlier one fails.
        Future<std::vector<ExtractionRun>> runs = backend.getRuns(organisation, cursors[0]);
        Future<std::vector<ExtractionDeletionEvent>> deletions = backend.getDeleteEventsOf(std::move(deletionCursors));
        Future<std::vector<AiRecordChange>> changes = backend.getChanges(organisation, cursors[2]);
        fetched->runs = co_await ers::settled(std::move(runs), failure);
        std::vector<ExtractionDeletionEvent> events = co_await ers::settled(std::move(deletions), failure);
        fetched->changes = co_await ers::settled(std::move(changes), failure);
        for (ExtractionDeletionEvent& event : events) {
            // Sorts the mixed answer by table name. An event of a table not named here is dropped.
            std::vector<ExtractionDeletionEvent>* into = event.table == "extraction_runs"          ? &fetched->runDeletions
                                                       : event.table == "ai_record_changes"      ? &fetched->changeDeletions
                                                       : event.table == "extraction_coverage"    ? &fetched->coverageDeletions
                                                       : event.table == "extraction_room_states" ? &fetched->roomStateDeletions
                                                       : event.table == "extraction_agents"      ? &fetched->agentDeletions
                                                                                                 : nullptr;
            if (into)
                into->push_back(std::move(event));
        }
    }
    // Thrown before the second wave is requested and before a write, so the next pull starts from
    // the same cursors.
    if (failure)
        std::rethrow_exception(failure);
    {
        Future<std::vector<ExtractionCoverage>> coverage = backend.getCoverage(organisation, cursors[4]);
        Future<std::vector<ExtractionRoomState>> states = backend.getRoomStates(organisation, cursors[6]);
        fetched->coverage = co_await ers::settled(std::move(coverage), failure);
        fetched->roomStates = co_await ers::settled(std::move(states), failure);
    }
    if (failure)
        std::rethrow_exception(failure);
    // Runs before the other tables are stored: if its request fails, the exception leaves pull()
    // with none of them written. A failed write of the settings is kept in fetched->storeFailure
    // instead.
    Future<bool> agent = pullAgent(organisation, fetched);
    co_await agent;
    if (fetched->storeFailure)
        *storeFailure = fetched->storeFailure;
    // Caught here so that sync() can still push; the failure is handed over through storeFailure.
    try {
        Future<void> stored = storeFetched(organisation, fetched);
        co_await stored;
    } catch (...) {
        qCCritical(lcExtractionData).noquote() << logging::text("storing the pull failed: "
                                                                + errorText(std::current_exception()));
        // A failure of the settings came first and is kept; this one is then just logged.
        if (!*storeFailure)
            *storeFailure = std::current_exception();
    }
    co_return m_agentChanged || fetched->any();
}

Future<void> ExtractionRepository::storeFetched(QString organisation, std::shared_ptr<Fetched> fetched)
{
    LocalExtractionRepository& store = local();
    // Each table has its own transaction holding both rows and cursors. If coverage fails, runs
    // and changes stay stored with their cursors moved, while the tables after it are not applied
    // and their cursors stay for the next pull.
    Future<void> runs =
        store.runs().transaction([this, organisation, fetched](auto&) { return applyRuns(organisation, fetched); });
    co_await runs;
    Future<void> changes =
        store.changes().transaction([this, organisation, fetched](auto&) { return applyChanges(organisation, fetched); });
    co_await changes;
    Future<void> coverage =
        store.coverage().transaction([this, organisation, fetched](auto&) { return applyCoverage(organisation, fetched); });
    co_await coverage;
    Future<void> states = store.roomStates().transaction(
        [this, organisation, fetched](auto&) { return applyRoomStates(organisation, fetched); });
    co_await states;
    // Run deletions come last and apart from applyRuns(), so the runs are still there while the
    // other three tables are written.
    Future<void> runDeletions = store.runs().transaction(
        [this, organisation, fetched](auto&) { return applyRunDeletions(organisation, fetched); });
    co_await runDeletions;
}

Future<void> ExtractionRepository::advance(QString organisation, std::string stream, std::vector<utils::Instant> times,
                                           std::vector<utils::Instant> failedAt)
{
    // Nothing was fetched, so there is no new time and the cursor stays.
    if (times.empty())
        co_return;
    // The newest time wins whatever the order of the rows.
    utils::Instant to = *std::max_element(times.begin(), times.end());
    if (!failedAt.empty()) {
        // The delta filter is "strictly after": a microsecond before the earliest row that
        // could not be stored brings that row back.
        const utils::Instant held = *std::min_element(failedAt.begin(), failedAt.end()) - std::chrono::microseconds(1);
        // With rows at 10, 20 and 30 s and the one at 20 failed, the cursor goes to 19.999999 and
        // the next pull brings 20 and 30 again. Storing 30 a second time is an upsert and does no
        // harm.
        to = std::min(to, held);
        Future<std::optional<utils::Instant>> stored = local().pullCursor(organisation, stream);
        const std::optional<utils::Instant> before = co_await stored;
        // A held cursor must not move backwards or be rewritten in place: when the stored one is
        // already at or past the target, it stays.
        if (before && *before >= to)
            co_return;
    }
    Future<void> written = local().advancePullCursor(std::move(organisation), std::move(stream), to);
    co_await written;
}

Future<void> ExtractionRepository::applyRuns(QString organisation, std::shared_ptr<Fetched> fetched)
{
    ExtractionRunDataAccess& runs = local().runs();
    QStringList uids;
    for (const ExtractionRun& run : fetched->runs)
        uids.push_back(run.uid());
    // No status is needed here: for runs, a missing server id alone decides that the local row
    // wins.
    Future<QHash<QString, ers::LocalState>> read = ers::localStates(runs, "extraction_runs", false, uids);
    const QHash<QString, ers::LocalState> states = co_await read;
    std::vector<ExtractionRun> writes;
    for (const ExtractionRun& run : fetched->runs) {
        // A uid without a local row is new here and is written; a row that already has its server
        // id is overwritten.
        const auto it = states.find(run.uid());
        if (it != states.end() && !it->hasServerId)
            continue; // a local write the backend has not seen yet; the push sends it
        writes.push_back(run);
    }
    auto failedAt = std::make_shared<std::vector<utils::Instant>>();
    Future<void> stored = ers::storeEach(
        runs, writes, [&runs](const std::vector<ExtractionRun>& batch) { return runs.upsertMultiple(batch); }, failedAt,
        "run");
    co_await stored;
    // Remembers the backend's value in full precision, which the table cuts to seconds and
    // pushRun() needs for its condition. Rows are matched to failures by time, so a stored row
    // that shares its time with a failed one is left out as well.
    for (const ExtractionRun& run : writes)
        if (std::find(failedAt->begin(), failedAt->end(), ers::changedAt(run)) == failedAt->end())
            m_knownContinuedAt.insert(run.uid(), run.lastContinuedAt());
    // Runs inside the transaction of storeFetched(), so rows and cursor are committed or rolled
    // back together.
    Future<void> cursor = advance(organisation, kRunsStream, ers::rowTimes(fetched->runs), *failedAt);
    co_await cursor;
}

// Shared by the pull, which passes failedAt, and mirror(), which passes null. Both therefore
// follow the same rule about which local rows win.
Future<void> ExtractionRepository::storeChanges(std::vector<AiRecordChange> changes, ers::Times failedAt)
{
    AiRecordChangeDataAccess& access = local().changes();
    QStringList uids;
    for (const AiRecordChange& change : changes)
        uids.push_back(change.uid());
    // Asks for the status too, because a declined row can already have its server id and would
    // otherwise be overwritten by the backend's copy.
    Future<QHash<QString, ers::LocalState>> read = ers::localStates(access, "ai_record_changes", true, uids);
    const QHash<QString, ers::LocalState> states = co_await read;
    std::vector<AiRecordChange> writes;
    for (const AiRecordChange& change : changes) {
        const auto it = states.find(change.uid());
        // Pending here, or declined here and waiting for its backend deletion: the local row wins.
        if (it != states.end() && (!it->hasServerId || it->status == QLatin1String("rejected")))
            continue;
        writes.push_back(change);
    }
    Future<void> stored = ers::storeEach(
        access, writes, [&access](const std::vector<AiRecordChange>& batch) { return access.upsertMultiple(batch); },
        failedAt, "change");
    co_await stored;
}

// Writes the rows without a look at local state: push() sends runs and changes alone, so no local
// coverage is waiting to go out.
Future<void> ExtractionRepository::storeCoverage(std::vector<ExtractionCoverage> rows, ers::Times failedAt)
{
    ExtractionCoverageDataAccess& access = local().coverage();
    Future<void> stored = ers::storeEach(
        access, std::move(rows),
        [&access](const std::vector<ExtractionCoverage>& batch) { return access.upsertMultiple(batch); }, failedAt,
        "coverage");
    co_await stored;
}

// Like coverage, without a check for pending rows, but the write goes through storeByPair instead
// of a plain upsert.
Future<void> ExtractionRepository::storeRoomStates(std::vector<ExtractionRoomState> rows, ers::Times failedAt)
{
    ExtractionRoomStateDataAccess& access = local().roomStates();
    Future<void> stored = ers::storeEach(
        access, std::move(rows),
        [&access](const std::vector<ExtractionRoomState>& batch) { return access.storeByPair(batch); }, failedAt,
        "room state");
    co_await stored;
}

// The common order for changes, coverage and room states, run inside one transaction: rows, then
// deletions, then both cursors. An exception in the first two steps leaves both cursors where they
// were.
Future<void> ExtractionRepository::applyStep(QString organisation, std::function<Future<void>(ers::Times)> store,
                                             std::function<Future<void>()> deletions, std::string rowsStream,
                                             std::vector<utils::Instant> rowTimes, std::string eventsStream,
                                             std::vector<utils::Instant> eventTimes)
{
    auto failedAt = std::make_shared<std::vector<utils::Instant>>();
    Future<void> stored = store(failedAt);
    co_await stored;
    // Deletions follow the rows because one pull can bring both for the same record: a row changed
    // at 50 and deleted at 60 is stored and then removed. The other way round it would come back.
    Future<void> deleted = deletions();
    co_await deleted;
    Future<void> rows = advance(organisation, std::move(rowsStream), std::move(rowTimes), *failedAt);
    co_await rows;
    // Failed rows hold back the row cursor alone; the deletions have been applied, so their cursor
    // takes the newest event time.
    Future<void> events = advance(organisation, std::move(eventsStream), std::move(eventTimes));
    co_await events;
}

Future<void> ExtractionRepository::applyChanges(QString organisation, std::shared_ptr<Fetched> fetched)
{
    // The lambdas share ownership of fetched, so its lists outlive this plain function, which
    // returns before the work is done. Deletions here respect pending and newer rows.
    return applyStep(
        std::move(organisation), [this, fetched](ers::Times failedAt) { return storeChanges(fetched->changes, failedAt); },
        [this, fetched] { return ers::deleteByEvents(local().changes(), fetched->changeDeletions); }, kChangesStream,
        ers::rowTimes(fetched->changes), kChangeDeletionsStream, ers::eventTimes(fetched->changeDeletions));
}

Future<void> ExtractionRepository::applyCoverage(QString organisation, std::shared_ptr<Fetched> fetched)
{
    // Deletions are unconditional here, unlike those of changes.
    return applyStep(
        std::move(organisation), [this, fetched](ers::Times failedAt) { return storeCoverage(fetched->coverage, failedAt); },
        [this, fetched] { return ers::deleteAllNamed(local().coverage(), fetched->coverageDeletions); }, kCoverageStream,
        ers::rowTimes(fetched->coverage), kCoverageDeletionsStream, ers::eventTimes(fetched->coverageDeletions));
}

Future<void> ExtractionRepository::applyRoomStates(QString organisation, std::shared_ptr<Fetched> fetched)
{
    // The same steps as for coverage, with the room states' own streams.
    return applyStep(
        std::move(organisation),
        [this, fetched](ers::Times failedAt) { return storeRoomStates(fetched->roomStates, failedAt); },
        [this, fetched] { return ers::deleteAllNamed(local().roomStates(), fetched->roomStateDeletions); },
        kRoomStatesStream, ers::rowTimes(fetched->roomStates), kRoomStateDeletionsStream,
        ers::eventTimes(fetched->roomStateDeletions));
}

Future<void> ExtractionRepository::applyRunDeletions(QString organisation, std::shared_ptr<Fetched> fetched)
{
    // A run that is pending, or was changed after its deletion event, survives this; the cursor
    // still moves past the event, so the event does not come back.
    Future<void> deleted = ers::deleteByEvents(local().runs(), fetched->runDeletions);
    co_await deleted;
    Future<void> events = advance(organisation, kRunDeletionsStream, ers::eventTimes(fetched->runDeletions));
    co_await events;
}

// Stores rows the caller already holds, outside a pull. No cursor moves and rows that cannot be
// stored are just logged, so the next pull still asks from its old cursors.
Future<void> ExtractionRepository::mirror(std::vector<ExtractionCoverage> coverage,
                                          std::vector<ExtractionRoomState> roomStates,
                                          std::vector<AiRecordChange> changes)
{
    Future<void> started = initialize();
    co_await started;
    LocalExtractionRepository& store = local();
    // Three transactions, one per table: a failure in a later one leaves the earlier tables
    // stored.
    Future<void> changed = store.changes().transaction(
        [this, changes = std::move(changes)](auto&) { return storeChanges(changes, nullptr); });
    co_await changed;
    Future<void> covered = store.coverage().transaction(
        [this, coverage = std::move(coverage)](auto&) { return storeCoverage(coverage, nullptr); });
    co_await covered;
    Future<void> states = store.roomStates().transaction(
        [this, roomStates = std::move(roomStates)](auto&) { return storeRoomStates(roomStates, nullptr); });
    co_await states;
}

Future<bool> ExtractionRepository::pullAgent(QString organisation, std::shared_ptr<Fetched> fetched)
{
    // Reset first, because pull() reads this field for its result and the early return below must
    // not leave the value of an earlier pull.
    m_agentChanged = false;
    const std::optional<QString> member = m_collaborators.signedInMember();
    if (!member)
        co_return false;
    LocalExtractionRepository& store = local();
    // Outside the try block, so a failed request leaves pull() as an exception and is not taken
    // for a failure to store.
    Future<std::optional<ExtractionAgent>> onBackend = remote().getAgent(organisation, *member);
    const std::optional<ExtractionAgent> backendAgent = co_await onBackend;
    // Fetched with the other tables' deletions.
    const std::vector<ExtractionDeletionEvent>& events = fetched->agentDeletions;
    ExtractionAgentDataAccess& agents = store.agents();
    Future<std::optional<ExtractionAgent>> read = agents.forMember(organisation, *member);
    const std::optional<ExtractionAgent> localAgent = co_await read;
    auto changed = std::make_shared<bool>(false);
    try {
        // Captures by reference are valid because the transaction is awaited within this same
        // frame.
        Future<void> applied = agents.transaction([&](auto&) -> Future<void> {
        if (!backendAgent) {
            // True when a fetched deletion event names the uid of the local settings.
            const bool named = localAgent && std::any_of(events.begin(), events.end(), [&](const ExtractionDeletionEvent& e) {
                                   return e.record == localAgent->uid();
                               });
            // Missing on the backend is no reason by itself to delete: settings without a server
            // id may be new here and stay, unless a deletion event names them. Settings with an id
            // were on the backend once and are removed.
            if (localAgent && (named || localAgent->id())) {
                Future<bool> removed = agents.remove(*localAgent);
                co_await removed;
                *changed = true;
            }
        } else {
            // Removes this member's local settings under another uid first, so that the backend's
            // row is the one that remains.
            Future<int> others = agents.deleteOthers(backendAgent->uid(), organisation, *member);
            co_await others;
            // Compared as the table keeps it, or every pull would see a change in the
            // sub-second part of the backend's times.
            if (!localAgent || !(*localAgent == ers::asStored(*backendAgent))) {
                Future<void> written = agents.upsert(*backendAgent);
                co_await written;
                *changed = true;
            }
        }
        // In the same transaction as the settings, so the cursor does not pass a deletion that was
        // rolled back.
        Future<void> moved = advance(organisation, kAgentDeletionsStream, ers::eventTimes(events));
        co_await moved;
        });
        co_await applied;
    } catch (...) {
        qCCritical(lcExtractionData).noquote() << logging::text("storing the settings failed: "
                                                                + errorText(std::current_exception()));
        // Kept instead of thrown, so the other tables are still stored. changed goes back to false
        // because the transaction did not take effect.
        fetched->storeFailure = std::current_exception();
        *changed = false;
    }
    m_agentChanged = *changed;
    co_return *changed;
}

// --- push ---

Future<bool> ExtractionRepository::push()
{
    const QString organisation = currentOrganisation();
    bool changed = false;
    Future<std::vector<ExtractionRun>> pendingRuns = local().runs().getPendingPush(organisation);
    const std::vector<ExtractionRun> runs = co_await pendingRuns;
    // One failure is logged and the loop goes on: the run keeps its empty id and is picked up
    // again by the next push.
    for (const ExtractionRun& run : runs) {
        try {
            Future<bool> pushed = pushRun(run);
            if (co_await pushed)
                changed = true;
        } catch (...) {
            qCCritical(lcExtractionData).noquote() << logging::text("pushing run " + run.uid().toStdString() + " failed: "
                                                                    + errorText(std::current_exception()));
        }
    }
    // Passes false, so changes declined within the hold time are left alone for now.
    Future<bool> declined = deleteDeclinedChanges(organisation, false);
    if (co_await declined)
        changed = true;
    Future<std::vector<AiRecordChange>> pendingChanges = local().changes().getPendingPush(organisation);
    const std::vector<AiRecordChange> changes = co_await pendingChanges;
    for (const AiRecordChange& change : changes) {
        // A declined change must not be sent as an upsert; its way out is deleteDeclinedChanges().
        if (change.status() == AiRecordChangeStatus::rejected)
            continue;
        try {
            Future<bool> pushed = pushChange(change);
            if (co_await pushed)
                changed = true;
        } catch (...) {
            qCCritical(lcExtractionData).noquote() << logging::text("pushing change " + change.uid().toStdString() + " failed: "
                                                                    + errorText(std::current_exception()));
        }
    }
    co_return changed;
}

// Tries to write the run to the backend and takes over the id it returns. When the write is not
// possible or its condition fails, stored stays empty and the backend's copy replaces the local
// one.
Future<bool> ExtractionRepository::pushRun(ExtractionRun run)
{
    RemoteExtractionRepository& backend = remote();
    ExtractionRunDataAccess& runs = local().runs();
    std::optional<ExtractionRun> stored;
    // Runs triggered by the agent are upserted without a condition. Other runs are sent only when
    // the backend's last known continuation time is at hand; without it the code goes straight to
    // fetching the backend's copy.
    if (run.triggerSource() == ExtractionTrigger::agent) {
        Future<ExtractionRun> upsert = backend.upsertRun(run);
        stored = co_await upsert;
    } else if (const auto known = m_knownContinuedAt.find(run.uid()); known != m_knownContinuedAt.end()) {
        // The table keeps whole seconds; the backend's own value goes out again when the
        // local one is that value cut to the second, so that the next device's condition
        // on it still matches.
        ExtractionRun body = run;
        // With 12:00:05.250 known and 12:00:05 stored, the run was not continued here and .250 is
        // sent. With 12:07:00 stored, it was continued here and that time goes out as it is.
        if (known->has_value() && run.lastContinuedAt()
            && std::chrono::floor<std::chrono::seconds>(**known) == *run.lastContinuedAt())
            body.setLastContinuedAt(*known);
        // The known value is the condition: an empty result leads to the branch below that fetches
        // the backend's copy.
        Future<std::optional<ExtractionRun>> update = backend.updateRunIfUnchanged(std::move(body), *known);
        stored = co_await update;
    }
    if (stored) {
        // Noted before the local write and whatever its outcome: if the run was saved again
        // meanwhile, the next push needs this newer value as its condition.
        m_knownContinuedAt.insert(stored->uid(), stored->lastContinuedAt());
        // Without an id the row could not leave the pending state. push() catches and logs this,
        // and the run is tried again later.
        if (!stored->id())
            throw FormatError("The backend stored a run without an id");
        // Gets the run as it was read, not the backend's answer, since the local row has to be
        // compared with what was sent. The result is not needed: the backend has the run either
        // way.
        Future<bool> written = ers::writeBackIdentity<ExtractionRun>(runs, "extraction_runs", run, *stored->id(),
                                                                     stored->updatedAt(), ers::sameRun);
        co_await written;
        co_return true;
    }
    Future<std::optional<ExtractionRun>> fetch = backend.getRun(run.uid());
    const std::optional<ExtractionRun> onBackend = co_await fetch;
    // The backend has no such run, so there is nothing to replace the local row with and it stays
    // pending.
    if (!onBackend)
        co_return false;
    // The backend's copy wins, unless the run changed here while this push was under way.
    auto replaced = std::make_shared<bool>(false);
    Future<void> turn = runs.transaction([&runs, run, onBackend, replaced](auto&) -> Future<void> {
        Future<std::optional<ExtractionRun>> lookup = runs.select(database::Value(run.uid()));
        const std::optional<ExtractionRun> current = co_await lookup;
        // The same guard as in writeBackIdentity: a run removed, already given an id or saved
        // again during the requests is left untouched.
        if (!current || current->id() || !ers::sameRun(*current, run))
            co_return;
        Future<int> updated = runs.update(*onBackend);
        co_await updated;
        *replaced = true;
    });
    co_await turn;
    // Updated after the transaction has ended and only if the copy was taken over, so the known
    // time belongs to the stored row.
    if (*replaced)
        m_knownContinuedAt.insert(onBackend->uid(), onBackend->lastContinuedAt());
    co_return true;
}

Future<bool> ExtractionRepository::pushChange(AiRecordChange change)
{
    // Changes have no condition like that of runs; the local state is sent as it is.
    Future<AiRecordChange> upsert = remote().upsertChange(change);
    const AiRecordChange stored = co_await upsert;
    if (!stored.id())
        throw FormatError("The backend stored a change without an id");
    // If the change was saved again during the request, the id is not written and the next push
    // sends the newer state.
    Future<bool> written = ers::writeBackIdentity<AiRecordChange>(local().changes(), "ai_record_changes", change,
                                                                  *stored.id(), stored.updatedAt(), ers::sameChange);
    co_await written;
    co_return true;
}

// --- declined changes ---

Future<bool> ExtractionRepository::deleteDeclinedChanges(QString organisation, bool force)
{
    // Read once, so all changes of this call are measured against the same moment.
    const async::Clock::Duration now = async::Clock::now();
    // Listing and marking happen in one change turn, so two overlapping calls cannot both pick the
    // same change. The requests follow after the turn, which is therefore not held while the
    // network answers.
    Future<std::vector<AiRecordChange>> listing =
        inChangeTurn<std::vector<AiRecordChange>>([this, organisation, force, now]() -> Future<std::vector<AiRecordChange>> {
            Future<std::vector<AiRecordChange>> read = local().changes().getDeclinedChanges(organisation);
            const std::vector<AiRecordChange> declined = co_await read;
            std::vector<AiRecordChange> due;
            for (const AiRecordChange& change : declined) {
                if (m_deletingChanges.contains(change.uid()))
                    continue;
                const auto at = m_declinedAt.find(change.uid());
                // A change declined at time t is skipped until t + kDeclineHold and due from that
                // moment on. One without an entry in m_declinedAt is due at once, and force
                // ignores the hold.
                if (!force && at != m_declinedAt.end() && now < *at + kDeclineHold)
                    continue;
                // From here until its deletion has ended, other calls pass over this change.
                m_deletingChanges.insert(change.uid());
                due.push_back(change);
            }
            co_return due;
        });
    const std::vector<AiRecordChange> due = co_await listing;
    bool any = false;
    for (const AiRecordChange& change : due) {
        try {
            // If this throws, the change stays declined locally and a later call tries it again.
            Future<bool> deleted = deleteDeclined(change);
            if (co_await deleted)
                any = true;
        } catch (...) {
            qCCritical(lcExtractionData).noquote() << logging::text("deleting declined change " + change.uid().toStdString()
                                         + " failed: " + errorText(std::current_exception()));
        }
        // Placed after the try block so that the mark is cleared on success and on failure; a mark
        // left behind would keep the change from being picked again.
        m_deletingChanges.remove(change.uid());
    }
    co_return any;
}

Future<bool> ExtractionRepository::deleteDeclined(AiRecordChange change)
{
    AiRecordChangeDataAccess& changes = local().changes();
    // A request that fails throws here, before the local row or its hold entry is touched.
    Future<bool> deleting = remote().deleteChange(change.uid());
    const bool deleted = co_await deleting;
    if (!deleted) {
        // Nothing was deleted: the backend row was accepted (or changed) elsewhere, or is
        // gone. What the backend holds now wins over this device's decline.
        Future<std::optional<AiRecordChange>> reading = remote().getChange(change.uid());
        const std::optional<AiRecordChange> onBackend = co_await reading;
        if (onBackend) {
            qCWarning(lcExtractionData).noquote() << logging::text("declined change " + change.uid().toStdString() + " is "
                                                                   + statusName(onBackend->status()).toStdString()
                                                                   + " on the backend; keeping the backend's copy");
            // Written directly, not through storeChanges(), which would skip it because the local
            // row is still declined.
            Future<void> kept = changes.upsert(*onBackend);
            co_await kept;
            m_declinedAt.remove(change.uid());
            co_return true;
        }
    }
    // Reached when the backend deleted the row and also when it no longer has it; in both cases
    // the local row has nothing left to wait for.
    Future<int> removed = changes.deleteByPrimaryKey(database::Value(change.uid()));
    co_await removed;
    // Dropped after the row is gone, so that the map does not keep entries for deleted changes.
    m_declinedAt.remove(change.uid());
    co_return true;
}

} // namespace pellum::extraction
