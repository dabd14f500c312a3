/*
 * Checks the extraction side of the test backend: agent and room leases, stale runs, stop
 * requests, the deletions feed and the two procedures that commit extracted records. The fixture's
 * helpers build the usual rows and calls, and lease times are tested by moving the backend's clock
 * instead of waiting. The steps of a test build on each other: a chunk commit, for instance, needs
 * a run, a claimed agent when it sends a token, and a lease on each room it covers. Answers are
 * checked from several accounts, and where the answer alone is not proof the tables are read
 * through SQL.
 */
#include "testing/backend/TimeText.h"
#include "tests/services/supabase/CollectionBackendFixture.h"

#include <chrono>

namespace pellum::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class ExtractionBackendTest : public CollectionBackendFixture
{
protected:
    // Gives table access under the account's own session, so what it returns or refuses depends on
    // that member's rights.
    supabase::PostgrestClient db(const Account& a) const { return a.client->schema("public"); }

    // Creates or updates the agent of this member in the fixture's workspace; one row per
    // workspace and user. Columns left out of the settings keep their stored value. Returns the
    // row, or the whole answer if it is not a list of one, so that a failed upsert shows in the
    // caller's checks.
    json agent(const Account& a, json settings)
    {
        settings["organisation"] = m_org;
        settings["user_uid"] = a.id();
        // The client's builder names one conflict column; the agent upsert names two.
        const auto answer = send(a, "POST", "extraction_agents", {{"on_conflict", "organisation,user_uid"}}, settings);
        EXPECT_EQ(answer.status, 201) << answer.body.toStdString();
        const json rows = json::parse(answer.body.toStdString(), nullptr, false);
        return rows.is_array() && rows.size() == 1 ? rows[0] : rows;
    }

    // The token identifies the holder of the lease, while the device is a label shown to others.
    // The lease runs 240 seconds from the claim. "manual" marks a start by hand, which passes over
    // the schedule and may ask a current holder to hand off.
    json claim(const Account& a, const std::string& token, bool manual, const std::string& device = "desk")
    {
        return rpc(a, "v1_extraction_claim_agent", {{"p_org", m_org}, {"p_token", token}, {"p_device", device},
                                                    {"p_seconds", 240}, {"p_manual", manual}, {"p_platform", "desktop"}});
    }

    // Sends a false created_by and an old started_at. Tests can then show that the creator comes
    // from the session and that a run's age is not judged by its start time.
    json run(const Account& a, const std::string& uid)
    {
        return await(db(a).from("extraction_runs")
                         .insert({{"uid", uid}, {"organisation", m_org}, {"trigger_source", "manual"}, {"status", "running"},
                                  {"started_at", "2024-01-01T00:00:00Z"}, {"created_by", "someone else"}})
                         .single()
                         .execute());
    }

    // Serves both the claim and the renewal, which take the same arguments. The answer lists the
    // rooms that were granted, so a partial success is a shorter list and not an error. The lease
    // lasts 60 seconds.
    json rooms(const Account& a, const char* procedure, const std::string& run, json list)
    {
        return rpc(a, procedure, {{"p_run", run}, {"p_rooms", std::move(list)}, {"p_device", "desk"}, {"p_seconds", 60}});
    }
};

TEST_F(ExtractionBackendTest, TheAgentClaimAnswersEachReason)
{
    EXPECT_EQ(claim(m_owner, "A", false)["reason"], "no_agent");
    // The agent is both switched off and not due until 2099, so the claim that follows shows that
    // "disabled" is reported ahead of "not_due".
    const json row = agent(m_owner, {{"uid", "agent-1"}, {"enabled", false}, {"cadence_minutes", 60},
                                     {"next_run_at", "2099-01-01T00:00:00Z"}});
    EXPECT_EQ(row["created_by"], m_owner.id());
    EXPECT_EQ(claim(m_owner, "A", false)["reason"], "disabled");
    // A second upsert without next_run_at leaves it alone.
    const json enabled = agent(m_owner, {{"uid", "agent-1"}, {"enabled", true}, {"cadence_minutes", 60}});
    EXPECT_EQ(enabled["id"], row["id"]);
    // Sent as "2099-01-01T00:00:00Z", the time comes back in the backend's own form, with
    // microseconds and a numeric offset.
    EXPECT_EQ(enabled["next_run_at"], "2099-01-01T00:00:00.000000+00:00");
    EXPECT_EQ(claim(m_owner, "A", false)["reason"], "not_due");

    // Desktop A starts by hand; B finds it leased, asks for a hand-off, and A hears of it.
    EXPECT_EQ(claim(m_owner, "A", true, "desk A")["reason"], "claimed");
    const json leased = claim(m_owner, "B", false, "desk B");
    EXPECT_EQ(leased["reason"], "leased");
    EXPECT_EQ(leased["lease_device"], "desk A");
    // Asking by hand while A's lease is live does not take the lease. It leaves a request that A
    // sees at its next renewal, while B's own renewal is refused because B does not hold the
    // lease.
    EXPECT_EQ(claim(m_owner, "B", true, "desk B")["reason"], "handoff_requested");
    EXPECT_EQ(rpc(m_owner, "v2_extraction_renew_agent", {{"p_org", m_org}, {"p_token", "A"}, {"p_seconds", 240}}),
              json({{"ok", true}, {"handoff_requested", true}}));
    EXPECT_EQ(rpc(m_owner, "v2_extraction_renew_agent", {{"p_org", m_org}, {"p_token", "B"}, {"p_seconds", 240}})["ok"],
              false);
    // The same token renews through a claim; a lapsed lease is free for the next one.
    EXPECT_EQ(claim(m_owner, "A", false, "desk A")["reason"], "claimed");
    // 300 seconds is past the 240 of A's lease. B claims by hand because the agent is still not
    // due.
    m_server->setClockOffset(300s);
    EXPECT_EQ(claim(m_owner, "B", true, "desk B")["reason"], "claimed");

    rpc(m_owner, "v1_extraction_release_agent", {{"p_org", m_org}, {"p_token", "B"}, {"p_completed", true}});
    const json released = await(db(m_owner).from("extraction_agents").select("*").eq("uid", "agent-1").single().execute());
    EXPECT_TRUE(released["lease_until"].is_null());
    const auto last = *backend::timetext::parse(released["last_run_at"]);
    // Times are parsed to microseconds. A cadence of 60 minutes is 3600 x 1000000 = 3600000000,
    // which is beyond a 32-bit int, hence the LL. A completed release thus plans the next run one
    // cadence after the last.
    EXPECT_EQ(*backend::timetext::parse(released["next_run_at"]) - last, 3600LL * 1000000);
    // Even the agent's owner, selecting all columns, is not shown the token that holds the lease.
    EXPECT_FALSE(released.contains("lease_token"));

    // The member has no agent here and may not write the owner's.
    EXPECT_EQ(claim(m_member, "M", true)["reason"], "no_agent");
    // Names the owner in user_uid while the member is signed in. The upsert would hit the owner's
    // row, so it has to be refused and not applied.
    json foreign = {{"uid", "agent-1"}, {"organisation", m_org}, {"user_uid", m_owner.id()}, {"enabled", false}};
    const auto refused = send(m_member, "POST", "extraction_agents", {{"on_conflict", "organisation,user_uid"}}, foreign);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(json::parse(refused.body.toStdString(), nullptr, false)["code"], "42501");
    // Agents are personal: a fellow member reading the table gets an empty list.
    EXPECT_TRUE(await(db(m_member).from("extraction_agents").select("*").execute()).empty());
}

TEST_F(ExtractionBackendTest, RoomLeasesAreGrantedRenewedAndLapse)
{
    run(m_owner, "run-1");
    run(m_member, "run-2");
    // Comma, closing parenthesis and quotes have a meaning of their own in the list syntax of an
    // "in" filter. The ids must come through both the procedures and the filter below unharmed.
    const std::vector<std::string> awkward = {"!a,b:x", "!c)d:x", "!\"e\":x"};
    EXPECT_EQ(rooms(m_owner, "v1_extraction_claim_room_leases", "run-1", awkward), json(awkward));
    // The first room is held by run-1, so only the free one is granted. The request as a whole
    // does not fail.
    EXPECT_EQ(rooms(m_member, "v1_extraction_claim_room_leases", "run-2", {awkward[0], "!free:x"}), json({"!free:x"}));
    std::vector<json> wanted(awkward.begin(), awkward.end());
    // Finding all three rows shows that the filter quoted the ids properly, and that members can
    // see each other's leases.
    const json read = await(db(m_member).from("extraction_room_leases").select("room_id,run").in("room_id", wanted).execute());
    ASSERT_EQ(read.size(), 3u);
    for (const auto& lease : read)
        EXPECT_EQ(lease["run"], "run-1");

    // run-1 asks for a room of its own and for one that run-2 holds, and renews its own alone.
    EXPECT_EQ(rooms(m_owner, "v1_extraction_renew_room_leases", "run-1", {awkward[1], "!free:x"}), json({awkward[1]}));
    // The leases last 60 seconds, so 120 seconds later they have all lapsed.
    m_server->setClockOffset(120s);
    EXPECT_EQ(rooms(m_member, "v1_extraction_claim_room_leases", "run-2", {awkward[0]}), json({awkward[0]}));
    // The first room has passed to run-2 in the meantime and is left out. The other two had lapsed
    // as well, but nobody else took them, so their old holder may still renew them.
    EXPECT_EQ(rooms(m_owner, "v1_extraction_renew_room_leases", "run-1", awkward), json({awkward[1], awkward[2]}));
    // A null room list releases all rooms of the run. The two rows that remain belong to run-2:
    // the room it took over and "!free:x", whose lapsed lease still has its row.
    rpc(m_owner, "v1_extraction_release_room_leases", {{"p_run", "run-1"}, {"p_rooms", nullptr}});
    EXPECT_EQ(m_server->scalar("SELECT count(*) FROM extraction_room_leases"), "2");
    EXPECT_EQ(failure([&] { rooms(m_outsider, "v1_extraction_claim_room_leases", "run-1", {"!z:x"}); }).code(), "42501");
    // The lease table takes no direct inserts, not even from the workspace owner; leases come from
    // the claim procedure.
    EXPECT_EQ(failure([&] {
                  await(db(m_owner).from("extraction_room_leases")
                            .insert({{"room_id", "!y:x"}, {"organisation", m_org}, {"run", "run-1"},
                                     {"lease_until", "2099-01-01T00:00:00Z"}})
                            .execute());
              }).code(),
              "42501");
}

TEST_F(ExtractionBackendTest, StaleRunsCloseAndAStopEndsTheNextRenewal)
{
    const json started = run(m_owner, "run-1");
    EXPECT_EQ(started["created_by"], m_owner.id());
    EXPECT_FALSE(started["heartbeat_at"].is_null());
    // The run claims to have started in 2024 and is still not stale, so the fresh heartbeat
    // decides and not started_at.
    EXPECT_TRUE(rpc(m_owner, "v1_extraction_close_stale_runs", {{"p_org", m_org}}).empty());
    // After 601 seconds without a heartbeat run-1 counts as stale. run-2 is inserted after the
    // jump and is therefore left open.
    m_server->setClockOffset(601s);
    run(m_owner, "run-2");
    EXPECT_EQ(rpc(m_owner, "v1_extraction_close_stale_runs", {{"p_org", m_org}}), json({"run-1"}));
    // A run closed this way ends as "partial" with a reason, so it can be told from one that
    // finished.
    const json closed = await(db(m_owner).from("extraction_runs").select("status,error").eq("uid", "run-1").single().execute());
    EXPECT_EQ(closed, json({{"status", "partial"}, {"error", "interrupted"}}));

    agent(m_owner, {{"uid", "agent-1"}, {"enabled", true}, {"cadence_minutes", 60}});
    EXPECT_EQ(claim(m_owner, "A", true)["reason"], "claimed");
    // Returns the "ok" of a renewal with token A, which the claim just above made the lease
    // holder.
    const auto renew = [&] {
        return rpc(m_owner, "v2_extraction_renew_agent", {{"p_org", m_org}, {"p_token", "A"}, {"p_seconds", 240}})["ok"];
    };
    // With the switch off the stop is only recorded; with it on it ends the next renewal.
    m_server->setStopEndsRenewal(false);
    // With the switch off nothing in the renewal reveals the stop, so the request log serves as
    // proof that it arrived.
    rpc(m_owner, "v1_extraction_request_stop", {{"p_org", m_org}, {"p_run", "run-2"}});
    EXPECT_EQ(renew(), true);
    EXPECT_EQ(m_server->requests("/rest/v1/rpc/v1_extraction_request_stop").size(), 1u);
    // The stop is not sent again. The renewal in between did not use it up, and the switch is read
    // at the time of the renewal.
    m_server->setStopEndsRenewal(true);
    EXPECT_EQ(renew(), false);
}

TEST_F(ExtractionBackendTest, AStopIsRefusedForAnotherMembersRunAndForARunThatIsNotThere)
{
    run(m_owner, "run-1");
    agent(m_owner, {{"uid", "agent-1"}, {"enabled", true}, {"cadence_minutes", 60}});
    // Both members have an agent, so a stop recorded on the wrong one would show in the queries
    // below.
    agent(m_member, {{"uid", "agent-2"}, {"enabled", true}, {"cadence_minutes", 60}});
    // The three refusals can be told apart by code: 42501 for another member's run, P0002 for a
    // run that does not exist and 22023 for a missing run argument.
    EXPECT_EQ(failure([&] { rpc(m_member, "v1_extraction_request_stop", {{"p_org", m_org}, {"p_run", "run-1"}}); }).code(),
              "42501");
    EXPECT_EQ(failure([&] { rpc(m_owner, "v1_extraction_request_stop", {{"p_org", m_org}, {"p_run", "run-9"}}); }).code(),
              "P0002");
    EXPECT_EQ(failure([&] { rpc(m_owner, "v1_extraction_request_stop", {{"p_org", m_org}}); }).code(), "22023");
    EXPECT_EQ(m_server->scalar("SELECT group_concat(stop_requested) FROM extraction_agents"), "0,0")
        << "a refused stop records nothing on either agent";
    rpc(m_owner, "v1_extraction_request_stop", {{"p_org", m_org}, {"p_run", "run-1"}});
    // The accepted stop is kept on the agent of the member who asked, and the other member's agent
    // stays untouched.
    EXPECT_EQ(m_server->scalar("SELECT stop_requested FROM extraction_agents WHERE uid = 'agent-1'"), "1");
    EXPECT_EQ(m_server->scalar("SELECT stop_requested FROM extraction_agents WHERE uid = 'agent-2'"), "0");
}

TEST_F(ExtractionBackendTest, DeletesFeedTheDeletionsTableAndChangesStayWithTheirCreator)
{
    const auto rest = [&](const Account& a, const std::string& table) { return db(a).from(table); };
    run(m_owner, "run-1");
    // One change points at a record and the next one does not, which gives the negated filter
    // below something to leave out.
    await(rest(m_owner, "ai_record_changes")
              .insert({{"uid", "change-1"}, {"organisation", m_org}, {"record_uid", "r-1"}, {"status", "pending"}})
              .execute());
    await(rest(m_owner, "ai_record_changes").insert({{"uid", "change-2"}, {"organisation", m_org}, {"status", "pending"}}).execute());
    await(rest(m_owner, "extraction_coverage")
              .insert({{"uid", "cov-1"}, {"organisation", m_org}, {"room_id", "!r:x"}, {"from_ts", 1}, {"to_ts", 2}})
              .execute());
    await(rest(m_owner, "extraction_room_states")
              .insert({{"uid", "state-1"}, {"organisation", m_org}, {"room_id", "!r:x"}, {"collection", m_collection}})
              .execute());
    agent(m_owner, {{"uid", "agent-1"}, {"enabled", true}});

    // Only changes with a record, read with a negated operator.
    const json withRecord = rows(m_member, "ai_record_changes", {{"select", "uid"}, {"record_uid", "not.is.null"}});
    EXPECT_EQ(withRecord, json({{{"uid", "change-1"}}}));
    // Another member may read the change but neither change nor delete it.
    EXPECT_TRUE(await(rest(m_member, "ai_record_changes").update({{"status", "saved"}}).eq("uid", "change-1").execute()).empty());
    // A refused update or delete comes back as an empty list and not as an error. That the row is
    // still there is shown further down, where its creator deletes it and gets one row back.
    EXPECT_TRUE(await(rest(m_member, "ai_record_changes").remove().eq("uid", "change-1").execute()).empty());
    EXPECT_EQ(failure([&] {
                  await(rest(m_outsider, "extraction_runs").insert({{"uid", "run-x"}, {"organisation", m_org}}).execute());
              }).code(),
              "42501");

    // One row for each table whose deletes are followed by the feed. The uid is the one inserted
    // above.
    const std::vector<std::pair<std::string, std::string>> deletions = {{"extraction_runs", "run-1"},
                                                                        {"ai_record_changes", "change-1"},
                                                                        {"extraction_coverage", "cov-1"},
                                                                        {"extraction_room_states", "state-1"},
                                                                        {"extraction_agents", "agent-1"}};
    for (const auto& [table, uid] : deletions) {
        SCOPED_TRACE(table);
        EXPECT_EQ(await(rest(m_owner, table).remove().eq("uid", uid).execute()).size(), 1u);
        const json feed = await(rest(m_member, "sync_deletions").select("*").eq("table", "public." + table).execute());
        // Exactly one entry: for ai_record_changes this also shows that the member's refused
        // delete left no trace in the feed.
        ASSERT_EQ(feed.size(), 1u);
        EXPECT_EQ(feed[0]["record"], uid);
        // The feed itself is bound to the workspace, so an outsider does not learn that something
        // was deleted.
        EXPECT_TRUE(await(rest(m_outsider, "sync_deletions").select("*").eq("table", "public." + table).execute()).empty());
    }
}

TEST_F(ExtractionBackendTest, ACommitAnswersEachOutcomeAndIsWholeOrAbsent)
{
    const std::string other = "c0000000-0000-4000-8000-000000000009";
    rpc(m_owner, "collections_create_bulk", {{"p_collections", json::array({collection(other, m_org, "Auto")})}});
    // The run's scope lists the second collection for automatic acceptance. That alone makes
    // r-auto come out reviewed while r-new, in the fixture's collection, stays a draft.
    await(db(m_owner).from("extraction_runs")
              .insert({{"uid", "run-1"}, {"organisation", m_org}, {"status", "running"},
                       {"scope", {{"auto_accept_collections", {other}}}}})
              .execute());
    agent(m_owner, {{"uid", "agent-1"}, {"enabled", true}, {"cadence_minutes", 60}});
    EXPECT_EQ(claim(m_owner, "A", true)["reason"], "claimed");
    // The room id contains a comma on purpose of the check: the commit has to match the id as one
    // room against the lease. Without this lease the commit would be refused.
    rooms(m_owner, "v1_extraction_claim_room_leases", "run-1", {"!room,1:x"});
    push(m_owner, record("r-reviewed"), {text("f-a", "kept")});
    push(m_owner, record("r-draft", false), {text("f-a", "draft")});

    auto value = [](const std::string& v) { return json::array({text("f-a", v)}); };
    // Both this and the room state send a false created_by, which the backend must replace with
    // the signed-in member.
    const json coverage = {{"uid", "cov-1"}, {"room_id", "!room,1:x"}, {"collection", m_collection}, {"from_ts", 1},
                           {"from_event_id", "$a"}, {"to_ts", 2}, {"to_event_id", "$b"}, {"summary", "s"},
                           {"tape_ref", nullptr}, {"status", "done"}, {"created_by", "spoofed"}};
    const json state = {{"room_id", "!room,1:x"}, {"collection", m_collection}, {"digest", "d"}, {"open_items", json::array()},
                        {"covered_from_ts", 1}, {"covered_from_event_id", "$a"}, {"covered_to_ts", 2},
                        {"covered_to_event_id", "$b"}, {"created_by", "spoofed"}};
    // The items are ordered so that each gives a different outcome. The records come out as
    // created, auto_accepted, exists, collection_gone and conflict; the updates as amended for the
    // draft, change_pending for the reviewed record and gone for the missing one.
    json params = {{"p_run", "run-1"},
                   {"p_token", "A"},
                   {"p_records",
                    {{{"uid", "r-new"}, {"collection", m_collection}, {"reference", nullptr}, {"chats", json::array()}, {"values", value("n")}},
                     {{"uid", "r-auto"}, {"collection", other}, {"chats", json::array()}, {"values", value("a")}},
                     {{"uid", "r-reviewed"}, {"collection", m_collection}, {"values", value("x")}},
                     {{"uid", "r-lost"}, {"collection", "gone-collection"}, {"values", value("x")}},
                     {{"uid", "r-draft"}, {"collection", other}, {"values", value("x")}}}},
                   {"p_updates",
                    {{{"record_uid", "r-draft"}, {"values", value("amended")}},
                     {{"record_uid", "r-reviewed"}, {"values", value("proposed")}, {"base_values", {{"f-a", nullptr}}},
                      {"base_updated_at", nullptr}},
                     {{"record_uid", "r-missing"}, {"values", value("x")}}}},
                   {"p_contacts", {{{"uid", "contact-1"}, {"name", "Ada"}, {"origin_record", "r-new"}, {"channels", json::array()}}}},
                   {"p_coverage", json::array({coverage})},
                   {"p_room_states", json::array({state})}};

    // A token that no longer holds the agent lease, or a room the run does not hold, refuses it all.
    for (const auto& [key, change] : std::vector<std::pair<std::string, json>>{{"p_token", "B"},
                                                                                {"p_coverage", json::array({[&] { json c = coverage; c["room_id"] = "!other:x"; return c; }()})}}) {
        SCOPED_TRACE(key);
        json refused = params;
        // Starts from the complete commit and swaps one argument, so the refusal can be put down
        // to that argument.
        refused[key] = change;
        EXPECT_EQ(failure([&] { rpc(m_owner, "v2_extraction_commit_chunk", refused); }).hint(), "extraction_lease_lost");
    }
    // A broken item at the end leaves nothing of the rest.
    json broken = params;
    // The bad item comes last, after valid ones for the same commit. r-new must still be absent,
    // so the work done before the error is undone with it.
    broken["p_updates"].push_back({{"record_uid", "r-draft"}, {"values", "not a list"}});
    EXPECT_EQ(failure([&] { rpc(m_owner, "v2_extraction_commit_chunk", broken); }).code(), "22023");
    EXPECT_FALSE(m_server->scalar("SELECT 1 FROM collection_records WHERE uid = 'r-new'"));

    const json answer = rpc(m_owner, "v2_extraction_commit_chunk", params);
    std::vector<std::string> outcomes;
    for (const auto& r : answer["records"])
        outcomes.push_back(r["outcome"]);
    EXPECT_EQ(outcomes, (std::vector<std::string>{"created", "auto_accepted", "exists", "collection_gone", "conflict"}));
    // The record that is there already answers with its row; a uid that another
    // collection holds is a clash and shows nothing of that record.
    EXPECT_EQ(answer["records"][2]["record"]["reviewed"], true);
    EXPECT_EQ(answer["records"][2]["record"]["collection_record_field_values"][0]["value"]["string"], "kept");
    EXPECT_FALSE(answer["records"][4].contains("record"));
    EXPECT_EQ(answer["records"][0]["record"]["reviewed"], false);
    EXPECT_EQ(answer["records"][0]["record"]["run"], "run-1");
    EXPECT_EQ(answer["records"][1]["record"]["reviewed"], true);
    outcomes.clear();
    for (const auto& u : answer["updates"])
        outcomes.push_back(u["outcome"]);
    EXPECT_EQ(outcomes, (std::vector<std::string>{"amended", "change_pending", "gone"}));
    // A draft is changed in place, and the answer carries the row with the new value.
    EXPECT_EQ(answer["updates"][0]["record"]["collection_record_field_values"][0]["value"]["string"], "amended");
    const json change = answer["updates"][1]["change"];
    EXPECT_EQ(change["status"], "pending");
    EXPECT_EQ(change["created_by"], m_owner.id());
    EXPECT_EQ(change["record"]["collection_record_field_values"][0]["entity"], "r-reviewed");
    // The four skipped items are the three records that exist, lost their collection or clash,
    // plus the update whose record is gone. The other four counts are one item each.
    EXPECT_EQ(answer["counts"], json({{"created", 1}, {"auto_accepted", 1}, {"amended", 1}, {"changes", 1}, {"skipped", 4}}));
    EXPECT_EQ(answer["coverage"][0]["run"], "run-1");
    EXPECT_EQ(answer["coverage"][0]["created_by"], m_owner.id());
    EXPECT_EQ(answer["contacts"][0]["name"], "Ada");
    // The proposal for a reviewed record waits in a change row, so the live value has to be the
    // old one still.
    EXPECT_EQ(m_server->scalar("SELECT string FROM (SELECT json_extract(value, '$.string') AS string FROM "
                               "collection_record_field_values WHERE entity = 'r-reviewed')"),
              "kept");

    // A second chunk for the same room keeps the room state's uid.
    json again = params;
    again["p_records"] = json::array();
    again["p_updates"] = json::array();
    again["p_contacts"] = json::array();
    // cov-1 is already stored, so the second chunk brings a coverage uid of its own. The leases on
    // agent and room are still held and need no new claim.
    again["p_coverage"][0]["uid"] = "cov-2";
    again["p_room_states"][0]["digest"] = "d2";
    const json second = rpc(m_owner, "v2_extraction_commit_chunk", again);
    EXPECT_EQ(second["room_states"][0]["uid"], answer["room_states"][0]["uid"]);
    EXPECT_EQ(second["room_states"][0]["digest"], "d2");

    // A chat commit needs neither a run nor a lease. Its records are tied to the conversation, and
    // their run is null.
    const json chat = rpc(m_member, "v1_ai_chat_commit",
                          {{"p_org", m_org}, {"p_conversation", "conv-1"},
                           {"p_records", {{{"uid", "r-chat"}, {"collection", m_collection}, {"values", value("c")}}}},
                           {"p_updates", json::array()}, {"p_contacts", json::array()}});
    EXPECT_EQ(chat["records"][0]["record"]["conversation"], "conv-1");
    EXPECT_TRUE(chat["records"][0]["record"]["run"].is_null());

    // Commits number new records as the big-id setting says, and write the numbers as text.
    const std::int64_t floor = 9007199254740993;
    m_server->setRecordNumbering({floor, true});
    const json big = rpc(m_member, "v1_ai_chat_commit",
                         {{"p_org", m_org}, {"p_conversation", "conv-1"},
                          {"p_records", {{{"uid", "r-big"}, {"collection", m_collection}, {"values", value("b")}}}},
                          {"p_updates", {{{"record_uid", "r-chat"}, {"values", value("c2")}}}}});
    EXPECT_EQ(big["records"][0]["record"]["id"], std::to_string(floor));
    EXPECT_EQ(big["records"][0]["record"]["seq_no"], std::to_string(floor));
    // r-chat was stored before the setting changed, yet its id is written as text too: the form
    // applies to the rows of the answer, whatever their age.
    EXPECT_TRUE(big["updates"][0]["record"]["id"].is_string()) << big.dump();
    // Puts the default numbering back before the last call.
    m_server->setRecordNumbering({});
    EXPECT_EQ(failure([&] {
                  rpc(m_outsider, "v1_ai_chat_commit", {{"p_org", m_org}, {"p_conversation", "conv-1"}, {"p_records", json::array()}});
              }).code(),
              "42501");
}

TEST_F(ExtractionBackendTest, AChatCommitKeepsOneChangePerRecordAndALostReplyStoresOnce)
{
    // The record is reviewed, so chat updates to it become changes that wait instead of edits.
    push(m_owner, record("r-saved"), {text("f-a", "kept")});
    auto commit = [&](json records, json updates) {
        return rpc(m_member, "v1_ai_chat_commit", {{"p_org", m_org}, {"p_conversation", "conv-1"}, {"p_records", std::move(records)},
                                                   {"p_updates", std::move(updates)}, {"p_contacts", json::array()}});
    };
    const auto update = [](const std::string& value) {
        return json::array({{{"record_uid", "r-saved"}, {"values", json::array({text("f-a", value)})}}});
    };
    const json first = commit(json::array(), update("proposed"));
    const json second = commit(json::array(), update("proposed again"));
    EXPECT_EQ(second["updates"][0]["outcome"], "change_pending");
    // The second proposal takes over the waiting change under the same uid. The queries confirm
    // one pending row that holds the later value.
    EXPECT_EQ(second["updates"][0]["change"]["uid"], first["updates"][0]["change"]["uid"]) << "the waiting change is replaced";
    EXPECT_EQ(m_server->scalar("SELECT COUNT(*) FROM ai_record_changes WHERE record_uid = 'r-saved' AND status = 'pending'"), "1");
    EXPECT_EQ(m_server->scalar("SELECT json_extract(record, '$.collection_record_field_values[0].value.string') FROM "
                               "ai_record_changes WHERE record_uid = 'r-saved'"),
              "proposed again");

    // The commit is stored, then the caller hears 503: the device copy that its sync then
    // pushes lands on the same record.
    pellum::backend::Fault lost;
    lost.pathPrefix = "/rest/v1/rpc/v1_ai_chat_commit";
    lost.status = 503;
    // The call is carried out first and its answer then replaced by the 503, so the caller cannot
    // tell this from a commit that failed.
    lost.afterWork = true;
    lost.remaining = 1;
    m_server->addFault(lost);
    const json created = {{{"uid", "r-lost"}, {"collection", m_collection}, {"values", json::array({text("f-a", "n")})}}};
    EXPECT_EQ(failure([&] { commit(created, json::array()); }).status(), 503);
    EXPECT_EQ(m_server->scalar("SELECT COUNT(*) FROM collection_records WHERE uid = 'r-lost'"), "1");
    // The copy has the uid of the committed record, and that is what makes the later push meet the
    // stored row instead of adding a second one.
    json copy = record("r-lost", false);
    copy["conversation"] = "conv-1";
    push(m_member, copy, {text("f-a", "n")});
    EXPECT_EQ(m_server->scalar("SELECT COUNT(*) FROM collection_records WHERE uid = 'r-lost'"), "1");
}

} // namespace
} // namespace pellum::test
