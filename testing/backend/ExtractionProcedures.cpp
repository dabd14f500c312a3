/*
 * Answers the calls by which devices share out extraction work: a lease on a user's agent row,
 * room leases held by a run, the closing of silent runs and the request to stop one. The state
 * between calls lives in the tables extraction_agents, extraction_runs and extraction_room_leases.
 * An agent is claimed, renewed and released under one token, while the room calls name a run that
 * must be stored already. A handler that returns or throws before commit() has its transaction
 * rolled back. Times are compared as text, which needs timetext to give texts that sort in time
 * order.
 */
#include "testing/backend/ExtractionProcedures.h"

#include "testing/backend/AccessRules.h"
#include "testing/backend/Procedures.h"
#include "testing/backend/StatementCache.h"
#include "testing/backend/TimeText.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <optional>

namespace pellum::backend {

using nlohmann::json;

namespace extraction_procedures {

//! A run without a sign of life for this long is taken as interrupted.
constexpr std::int64_t kStaleRunMicros = 600LL * 1000000;
constexpr std::int64_t kMicrosPerSecond = 1000000;

// Handlers call this before they read a parameter, so a call without a sign-in is answered with
// 401 whatever else is wrong with it.
void signedInOnly(const ProcedureContext& c)
{
    if (!c.caller.signedIn())
        throw HttpError(401, "42501", "permission denied: sign-in required");
}

std::string textParam(const json& params, const char* key)
{
    // The contains() test must come first, because operator[] on a const json may not be given a
    // key that is absent.
    if (!params.contains(key) || !params[key].is_string() || params[key].get_ref<const std::string&>().empty())
        throw HttpError(400, "22023", std::string(key) + " must be a text");
    return params[key].get<std::string>();
}

std::int64_t secondsParam(const json& params, const char* key)
{
    // Takes JSON integers only: 30 passes, while 30.0, "30", 0 and -5 are answered with 400.
    if (!params.contains(key) || !params[key].is_number_integer() || params[key].get<std::int64_t>() <= 0)
        throw HttpError(400, "22023", std::string(key) + " must be a whole number of seconds above 0");
    return params[key].get<std::int64_t>();
}

std::vector<std::string> roomsParam(const json& params, const char* key)
{
    std::vector<std::string> rooms;
    if (!params.contains(key) || !params[key].is_array())
        throw HttpError(400, "22023", std::string(key) + " must be a list of room ids");
    // One entry that is not a string refuses the whole call. An empty list passes, and order and
    // duplicates are kept.
    for (const auto& room : params[key]) {
        if (!room.is_string())
            throw HttpError(400, "22023", std::string(key) + " must be a list of room ids");
        rooms.push_back(room.get<std::string>());
    }
    return rooms;
}

void requireMember(ProcedureContext& c, const std::string& organisation)
{
    if (!access::isMember(c.db, organisation, c.caller))
        throw HttpError(403, "42501", "permission denied for this workspace");
}

//! The workspace "p_org" of a call, which the signed-in caller must belong to.
std::string memberWorkspace(ProcedureContext& c, const json& params)
{
    signedInOnly(c);
    const std::string organisation = textParam(params, "p_org");
    requireMember(c, organisation);
    return organisation;
}

std::string later(std::int64_t seconds)
{
    // For 90 seconds this adds 90 * 1000000 = 90000000 microseconds to the present time.
    return timetext::format(timetext::nowMicros() + seconds * kMicrosPerSecond);
}

// One agent row as agentOf() read it. updateAgent() writes to the table only, so a copy read
// earlier keeps the old values, and the handlers build their answers from those.
struct AgentLease
{
    bool enabled = false;
    // Empty when nobody holds the agent; renewal and release compare it with the caller's token.
    std::optional<std::string> token;
    std::optional<std::string> device;
    std::optional<std::string> until;
    // Empty means that no waiting time applies, so a claim is not turned away as "not_due".
    std::optional<std::string> nextRunAt;
    bool handoff = false;
    bool stop = false;
    std::int64_t cadenceMinutes = 0;

    // A lease blocks others only while it has a token and an end that is still ahead. One that
    // ends exactly at now is free, and so is one under the caller's own token.
    bool heldByOther(const std::string& mine, const std::string& now) const
    {
        return token && *token != mine && until && *until > now;
    }
};

std::optional<std::string> optionalColumn(SQLite::Statement& q, int index)
{
    // NULL must be told apart here, since getString() would turn it into an empty text that looks
    // like a stored value.
    if (q.getColumn(index).isNull())
        return std::nullopt;
    return q.getColumn(index).getString();
}

// Reads the caller's own agent in the workspace, or nothing when there is no such row. The column
// numbers below follow the order of the SELECT list, so both must change together.
std::optional<AgentLease> agentOf(ProcedureContext& c, const std::string& organisation)
{
    auto q = prepared(c.db, R"(SELECT "enabled", "lease_token", "lease_device", "lease_until", "next_run_at",
                                        "handoff_requested", "stop_requested", "cadence_minutes"
                                 FROM "extraction_agents" WHERE "organisation" = ? AND "user_uid" = ?)");
    q->bind(1, organisation);
    q->bind(2, c.caller.userId);
    if (!q->executeStep())
        return std::nullopt;
    AgentLease a;
    a.enabled = !q->getColumn(0).isNull() && q->getColumn(0).getInt() != 0;
    a.token = optionalColumn(*q, 1);
    a.device = optionalColumn(*q, 2);
    a.until = optionalColumn(*q, 3);
    a.nextRunAt = optionalColumn(*q, 4);
    // SQLite reads NULL as 0 here, so an unset flag counts as not requested.
    a.handoff = q->getColumn(5).getInt() != 0;
    a.stop = q->getColumn(6).getInt() != 0;
    a.cadenceMinutes = q->getColumn(7).isNull() ? 0 : q->getColumn(7).getInt64();
    return a;
}

// Writes to the caller's own agent row. The text of sets goes into the SQL as it is, so it must be
// fixed text from this code, with values passed through binds: one entry for each "?" in sets, in
// the same order, an empty one storing NULL.
void updateAgent(ProcedureContext& c, const std::string& organisation, const std::string& sets,
                 const std::vector<std::optional<std::string>>& binds)
{
    auto q = prepared(c.db, R"(UPDATE "extraction_agents" SET )" + sets
                                  + R"(, "updated_at" = ? WHERE "organisation" = ? AND "user_uid" = ?)");
    // The index runs on past the caller's values: with the three binds of a claim, "updated_at"
    // gets 4, the workspace 5 and the user 6; with none they get 1, 2 and 3.
    int index = 1;
    for (const auto& b : binds) {
        if (b)
            q->bind(index++, *b);
        else
            q->bind(index++);
    }
    q->bind(index++, timetext::now());
    q->bind(index++, organisation);
    q->bind(index, c.caller.userId);
    q->exec();
}

json withDevice(json answer, const AgentLease& a)
{
    answer["lease_device"] = a.device ? json(*a.device) : json();
    return answer;
}

// Takes the lease for p_token, or answers with the reason why not. The checks run from the
// strongest: a missing or disabled agent stops even a manual start, then a live lease of another
// token, then the due time.
json claimAgent(ProcedureContext& c, const json& params)
{
    const std::string organisation = memberWorkspace(c, params);
    const std::string token = textParam(params, "p_token");
    const std::int64_t seconds = secondsParam(params, "p_seconds");
    // Only the JSON value true counts; a missing key, null, 1 or "true" leaves the start unforced.
    const bool manual = params.value("p_manual", json(false)) == json(true);
    const json device = params.value("p_device", json());
    SQLite::Transaction transaction(c.db);
    const auto agent = agentOf(c, organisation);
    if (!agent)
        return {{"reason", "no_agent"}};
    if (!agent->enabled)
        return {{"reason", "disabled"}};
    const std::string now = timetext::now();
    // The holder keeps its lease in both cases. A manual caller only leaves a flag, which the
    // holder sees in the answer of renewAgent(), and has to claim again later.
    if (agent->heldByOther(token, now)) {
        if (!manual)
            return withDevice({{"reason", "leased"}}, *agent);
        // A manual start asks the holder to hand over at its next renewal.
        updateAgent(c, organisation, R"("handoff_requested" = 1)", {});
        // Without this commit the flag would be rolled back on return and the holder would never
        // see it.
        transaction.commit();
        return withDevice({{"reason", "handoff_requested"}}, *agent);
    }
    // The token already stored on the row may claim again before the next run is due, even if its
    // lease has run out meanwhile. Any other token must wait for next_run_at unless the start is
    // manual.
    const bool renewal = agent->token && *agent->token == token;
    if (!manual && !renewal && agent->nextRunAt && *agent->nextRunAt > now)
        return {{"reason", "not_due"}, {"next_run_at", *agent->nextRunAt}};
    // Taking the lease also clears both flags, so a handover or stop meant for the previous holder
    // does not hit the new one.
    updateAgent(c, organisation,
                R"("lease_token" = ?, "lease_device" = ?, "lease_until" = ?, "handoff_requested" = 0, "stop_requested" = 0)",
                {token, device.is_string() ? std::optional(device.get<std::string>()) : std::nullopt, later(seconds)});
    // Looks up the caller's newest run that is still open, so that the claimer learns of work left
    // unfinished; run_uid is null when there is none.
    auto open = prepared(c.db, R"(SELECT "uid" FROM "extraction_runs" WHERE "organisation" = ? AND "created_by" = ?
                                    AND "status" IN ('running', 'planned') AND "trigger_source" IN ('scheduled', 'manual', 'agent')
                                    ORDER BY "started_at" DESC LIMIT 1)");
    open->bind(1, organisation);
    open->bind(2, c.caller.userId);
    json answer = {{"reason", "claimed"}, {"lease_device", device}};
    answer["run_uid"] = open->executeStep() ? json(open->getColumn(0).getString()) : json();
    transaction.commit();
    return answer;
}

// Extends the lease and passes on what others asked of the holder. An answer of "ok": false means
// that the token no longer holds the agent.
json renewAgent(ProcedureContext& c, const json& params, const ExtractionSwitches& switches)
{
    const std::string organisation = memberWorkspace(c, params);
    const std::string token = textParam(params, "p_token");
    const std::int64_t seconds = secondsParam(params, "p_seconds");
    SQLite::Transaction transaction(c.db);
    const auto agent = agentOf(c, organisation);
    // Only the token is compared, not the end of the lease: a holder that comes late may still
    // renew as long as nobody else has claimed the agent.
    if (!agent || !agent->token || *agent->token != token)
        return {{"ok", false}, {"handoff_requested", false}};
    // Clearing the token makes the stop final for this holder, since its later renewals fail the
    // token test above. The stop flag is used up in the same update. With the switch off the flag
    // stays and the lease is extended as usual.
    if (agent->stop && switches.stopEndsRenewal) {
        // The stop reaches the holder as a lease it no longer has.
        updateAgent(c, organisation, R"("stop_requested" = 0, "lease_token" = NULL, "lease_until" = NULL)", {});
        transaction.commit();
        return {{"ok", false}, {"handoff_requested", agent->handoff}};
    }
    updateAgent(c, organisation, R"("lease_until" = ?)", {later(seconds)});
    transaction.commit();
    return {{"ok", true}, {"handoff_requested", agent->handoff}};
}

// Gives the lease back. A token that does not match changes nothing and gets the same null answer,
// so a late release cannot drop the lease of a new holder.
json releaseAgent(ProcedureContext& c, const json& params)
{
    const std::string organisation = memberWorkspace(c, params);
    const std::string token = textParam(params, "p_token");
    SQLite::Transaction transaction(c.db);
    const auto agent = agentOf(c, organisation);
    if (!agent || !agent->token || *agent->token != token)
        return nullptr;
    std::string sets = R"("lease_token" = NULL, "lease_device" = NULL, "lease_until" = NULL, "handoff_requested" = 0)";
    std::vector<std::optional<std::string>> binds;
    // Only a completed run moves the schedule. After any other release next_run_at keeps its
    // value, so an agent that was due stays due.
    if (params.value("p_completed", json(false)) == json(true)) {
        sets += R"(, "last_run_at" = ?, "next_run_at" = ?)";
        const std::int64_t now = timetext::nowMicros();
        // Both times come from one reading of the clock. A cadence of 30 minutes gives 30 * 60 *
        // 1000000 = 1800000000 microseconds; a cadence of 0, also read from NULL, makes the agent
        // due again at once.
        binds = {timetext::format(now), timetext::format(now + agent->cadenceMinutes * 60 * kMicrosPerSecond)};
    }
    updateAgent(c, organisation, sets, binds);
    transaction.commit();
    return nullptr;
}

//! The workspace of run \a run, which the caller must belong to.
std::string runWorkspace(ProcedureContext& c, const std::string& run)
{
    // The room calls name only a run, so the workspace is taken from the stored row and not from
    // the caller. An unknown run answers 404 before membership is looked at.
    auto q = prepared(c.db, R"(SELECT "organisation" FROM "extraction_runs" WHERE "uid" = ?)");
    q->bind(1, run);
    if (!q->executeStep())
        throw HttpError(404, "P0002", "run not found");
    const std::string organisation = q->getColumn(0).getString();
    requireMember(c, organisation);
    return organisation;
}

// Renews the sign of life that closeStaleRuns() looks at first. Claiming and renewing rooms both
// call it, even when no room was granted.
void touchRun(ProcedureContext& c, const std::string& run)
{
    auto q = prepared(c.db, R"(UPDATE "extraction_runs" SET "heartbeat_at" = ? WHERE "uid" = ?)");
    q->bind(1, timetext::now());
    q->bind(2, run);
    q->exec();
}

// Grants the rooms that no other run holds and leaves out the rest without an error, so the caller
// must work from the answer and not from its own list. Asked for rooms A and B while another run
// has a live lease on B, it answers ["A"].
json claimRoomLeases(ProcedureContext& c, const json& params)
{
    signedInOnly(c);
    const std::string run = textParam(params, "p_run");
    const auto rooms = roomsParam(params, "p_rooms");
    const std::int64_t seconds = secondsParam(params, "p_seconds");
    const json device = params.value("p_device", json());
    SQLite::Transaction transaction(c.db);
    const std::string organisation = runWorkspace(c, run);
    // Read once, so that every room of the call is judged at the same moment.
    const std::string now = timetext::now();
    json granted = json::array();
    for (const auto& room : rooms) {
        // A lease of this same run or one that has run out does not match, so the upsert below
        // extends or takes it over.
        auto held = prepared(c.db, R"(SELECT 1 FROM "extraction_room_leases" WHERE "organisation" = ? AND "room_id" = ?
                                        AND "run" <> ? AND "lease_until" > ?)");
        held->bind(1, organisation);
        held->bind(2, room);
        held->bind(3, run);
        held->bind(4, now);
        if (held->executeStep())
            continue;
        // SQLite accepts this conflict target only with a unique index over the two columns, which
        // also keeps a room to one lease per workspace.
        auto put = prepared(c.db, R"(INSERT INTO "extraction_room_leases" ("room_id", "organisation", "run", "device", "lease_until")
                                       VALUES (?, ?, ?, ?, ?) ON CONFLICT ("organisation", "room_id") DO UPDATE SET
                                       "run" = excluded."run", "device" = excluded."device", "lease_until" = excluded."lease_until")");
        put->bind(1, room);
        put->bind(2, organisation);
        put->bind(3, run);
        if (device.is_string())
            put->bind(4, device.get<std::string>());
        else
            put->bind(4);
        put->bind(5, later(seconds));
        put->exec();
        granted.push_back(room);
    }
    touchRun(c, run);
    transaction.commit();
    return granted;
}

// Extends the leases that the run still has and answers with those rooms. A room missing from the
// answer is lost to the run.
json renewRoomLeases(ProcedureContext& c, const json& params)
{
    signedInOnly(c);
    const std::string run = textParam(params, "p_run");
    const auto rooms = roomsParam(params, "p_rooms");
    const std::int64_t seconds = secondsParam(params, "p_seconds");
    SQLite::Transaction transaction(c.db);
    const std::string organisation = runWorkspace(c, run);
    json held = json::array();
    for (const auto& room : rooms) {
        auto q = prepared(c.db, R"(UPDATE "extraction_room_leases" SET "lease_until" = ?
                                     WHERE "organisation" = ? AND "room_id" = ? AND "run" = ?)");
        q->bind(1, later(seconds));
        q->bind(2, organisation);
        q->bind(3, room);
        q->bind(4, run);
        // exec() gives the number of changed rows: 0 when the lease was deleted or has passed to
        // another run. A lease past its end that nobody took over is still extended.
        if (q->exec() > 0)
            held.push_back(room);
    }
    touchRun(c, run);
    transaction.commit();
    return held;
}

// Deletes only leases of the given run, so naming a room that another run has taken over does no
// harm to that run.
json releaseRoomLeases(ProcedureContext& c, const json& params)
{
    signedInOnly(c);
    const std::string run = textParam(params, "p_run");
    SQLite::Transaction transaction(c.db);
    const std::string organisation = runWorkspace(c, run);
    // A missing or null p_rooms releases all rooms of the run, while an empty list releases none.
    const bool all = !params.contains("p_rooms") || params["p_rooms"].is_null();
    const auto rooms = all ? std::vector<std::string>{} : roomsParam(params, "p_rooms");
    if (all) {
        auto q = prepared(c.db, R"(DELETE FROM "extraction_room_leases" WHERE "organisation" = ? AND "run" = ?)");
        q->bind(1, organisation);
        q->bind(2, run);
        q->exec();
    }
    for (const auto& room : rooms) {
        auto q = prepared(c.db, R"(DELETE FROM "extraction_room_leases" WHERE "organisation" = ? AND "run" = ? AND "room_id" = ?)");
        q->bind(1, organisation);
        q->bind(2, run);
        q->bind(3, room);
        q->exec();
    }
    transaction.commit();
    return nullptr;
}

// Closes the workspace's running runs that have gone silent, whoever made them, and answers with
// their uids. Runs that are only 'planned' are left alone.
json closeStaleRuns(ProcedureContext& c, const json& params)
{
    const std::string organisation = memberWorkspace(c, params);
    SQLite::Transaction transaction(c.db);
    const std::string now = timetext::now();
    // At 12:00:00 the limit is 11:50:00: a run last heard of before that is closed, one heard of
    // exactly then is kept.
    const std::string stale = timetext::format(timetext::nowMicros() - kStaleRunMicros);
    // The first time that is not NULL counts, so a run without a heartbeat is judged by its last
    // change, or else by its creation.
    auto q = prepared(c.db, R"(SELECT "uid" FROM "extraction_runs" WHERE "organisation" = ? AND "status" = 'running'
                                 AND coalesce("heartbeat_at", "updated_at", "created_at") < ? ORDER BY "id")");
    q->bind(1, organisation);
    q->bind(2, stale);
    json closed = json::array();
    // The uids are read to the end before the first update, so the query is not stepping through
    // rows while they change.
    while (q->executeStep())
        closed.push_back(q->getColumn(0).getString());
    for (const auto& uid : closed) {
        auto close = prepared(c.db, R"(UPDATE "extraction_runs" SET "status" = 'partial', "error" = 'interrupted',
                                         "finished_at" = ?, "updated_at" = ? WHERE "uid" = ?)");
        close->bind(1, now);
        close->bind(2, now);
        close->bind(3, uid.get<std::string>());
        close->exec();
    }
    transaction.commit();
    return closed;
}

//! Asks the device running the caller's autopilot to stop the run "p_run". Only a run of
//! the caller's own agent may be stopped: a run of the workspace made by another member is
//! refused, so one member's button never stops another's work.
json requestStop(ProcedureContext& c, const json& params)
{
    const std::string organisation = memberWorkspace(c, params);
    const std::string runUid = textParam(params, "p_run");
    SQLite::Transaction transaction(c.db);
    auto q = prepared(c.db, R"(SELECT "created_by" FROM "extraction_runs" WHERE "uid" = ? AND "organisation" = ?)");
    q->bind(1, runUid);
    q->bind(2, organisation);
    if (!q->executeStep())
        throw HttpError(404, "P0002", "run not found");
    // A run without a recorded creator is refused as well, since it cannot be shown to be the
    // caller's.
    if (q->getColumn(0).isNull() || q->getColumn(0).getString() != c.caller.userId)
        throw HttpError(403, "42501", "permission denied: the run belongs to another member's autopilot");
    // The flag is kept on the caller's agent row and not on the run. The holder learns of it at
    // its next renewAgent() call, so the stop is not immediate.
    updateAgent(c, organisation, R"("stop_requested" = 1)", {});
    transaction.commit();
    return nullptr;
}

} // namespace extraction_procedures

void addExtractionProcedures(ProcedureRegistry& registry, const ExtractionSwitches& switches,
                             const RecordNumbering& numbering)
{
    using namespace extraction_procedures;
    registry.add("public", "v1_extraction_claim_agent", claimAgent);
    // The switches are captured by reference, so a test that flips one after registration changes
    // the next renewal.
    registry.add("public", "v2_extraction_renew_agent",
                 [&switches](ProcedureContext& c, const json& p) { return renewAgent(c, p, switches); });
    registry.add("public", "v1_extraction_release_agent", releaseAgent);
    registry.add("public", "v1_extraction_claim_room_leases", claimRoomLeases);
    registry.add("public", "v1_extraction_renew_room_leases", renewRoomLeases);
    registry.add("public", "v1_extraction_release_room_leases", releaseRoomLeases);
    registry.add("public", "v1_extraction_close_stale_runs", closeStaleRuns);
    registry.add("public", "v1_extraction_request_stop", requestStop);
    addExtractionCommitProcedures(registry, numbering);
}

} // namespace pellum::backend
