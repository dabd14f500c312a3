/*
 * Checks the switches by which a test steers the test backend, and checks that answered writes
 * outlast a killed backend process. The CollectionTestControlsTest cases set a switch on m_server
 * (a scripted answer, a held answer, record numbering or a fault), call through m_owner's client
 * and compare the answer with what the database or the request log holds. The durability tests run
 * the backend as a child process on a temporary directory, sign in, write, kill it and start a
 * second process on the same directory. The second sign-in must use the same email, as the rows
 * are read back as a workspace member.
 */
#include "services/supabase/SecretStore.h"
#include "tests/services/supabase/CollectionBackendFixture.h"

#include <QtCore/QProcess>

#include <map>
#include <set>

namespace pellum::test {
namespace {

using nlohmann::json;

// Fixed uids let a script, a hold or an SQL query name a record before it is pushed. The second
// uid also shows that a control set for one record leaves another alone.
class CollectionTestControlsTest : public CollectionBackendFixture
{
protected:
    const std::string m_uid = "b0000000-0000-4000-8000-000000000001";
    const std::string m_draft = "b0000000-0000-4000-8000-000000000002";
};

TEST_F(CollectionTestControlsTest, ScriptedRefusalsCarryTheirFieldsAndReplaceTheCall)
{
    // With an error status the script takes the place of the call: the push is not carried out. It
    // is matched on procedure and uid together, and it stays queued until such a call comes.
    backend::ScriptedAnswer refusal;
    refusal.procedure = "v1_records_push";
    refusal.uid = m_uid;
    refusal.status = 409;
    refusal.code = "P0001";
    refusal.message = "record is deleted";
    // Details and hint hold different texts, so a client that swapped the two fields would fail
    // the checks below.
    refusal.details = "somewhere else";
    refusal.hint = "record_deleted";
    m_server->scriptAnswer(refusal);
    // Another uid is answered normally, and the refusal waits for its own.
    EXPECT_EQ(push(m_owner, record(m_draft))["outcome"], "inserted");
    const auto e = failure([&] { push(m_owner, record(m_uid)); });
    EXPECT_EQ(e.status(), 409);
    EXPECT_EQ(e.code(), "P0001");
    EXPECT_EQ(e.details(), "somewhere else");
    EXPECT_EQ(e.hint(), "record_deleted");
    // The refused push left no row, which is why the same push can still answer "inserted"
    // afterwards.
    EXPECT_FALSE(m_server->scalar("SELECT 1 FROM collection_records WHERE uid = '" + m_uid + "'"));
    // Used up after one call.
    EXPECT_EQ(push(m_owner, record(m_uid))["outcome"], "inserted");
}

TEST_F(CollectionTestControlsTest, ScriptedChangesApplyToTheAnswerOfTheCall)
{
    // One reviewed record and one draft. The accept cases act on the draft, and the page case
    // counts both rows.
    push(m_owner, record(m_uid));
    push(m_owner, record(m_draft, false));
    // Pairs a scripted answer with a check on the JSON the client received. The cases run in order
    // on the same two records, so one case must not leave changes that the next would trip over.
    struct Case
    {
        const char* name;
        backend::ScriptedAnswer answer;
        std::string procedure;
        std::function<void(const json&)> check;
    };
    // Fills in the fields that select the call, and each case adds its changes on top. No status
    // is set, so the procedure still runs and the script edits what it answers.
    auto scripted = [](const char* procedure, const std::string& uid) {
        backend::ScriptedAnswer a;
        a.procedure = procedure;
        a.uid = uid;
        return a;
    };
    std::vector<Case> cases;
    {
        auto a = scripted("v1_records_accept", m_draft);
        a.outcome = "postponed";
        cases.push_back({"a sixth outcome", a, "v1_records_accept", [&](const json& r) {
                             EXPECT_EQ(r[0]["outcome"], "postponed");
                         }});
    }
    {
        auto a = scripted("v1_records_accept", m_draft);
        a.outcome = "reviewed";
        // The record key is missing from the item altogether, not set to null, which is what
        // contains() tests.
        a.withoutRecord = true;
        cases.push_back({"no record", a, "v1_records_accept", [&](const json& r) {
                             EXPECT_EQ(r[0]["outcome"], "reviewed");
                             EXPECT_FALSE(r[0].contains("record"));
                         }});
    }
    {
        auto a = scripted("v1_records_accept", m_draft);
        // One uid is asked for and two items come back: the draft, shown as deleted, and then the
        // added "stranger". The draft itself is not deleted, since later accepts still work on it.
        a.deletedRow = true;
        a.extraUid = "stranger";
        cases.push_back({"deleted row and an extra uid", a, "v1_records_accept", [&](const json& r) {
                             ASSERT_EQ(r.size(), 2u);
                             EXPECT_FALSE(r[0]["record"]["deleted_on"].is_null());
                             EXPECT_EQ(r[1]["uid"], "stranger");
                         }});
    }
    {
        auto a = scripted("v1_records_accept", "");
        // The body replaces the whole answer, so the client gets an object from a procedure that
        // otherwise returns a list.
        a.body = R"({"not": "a list"})";
        cases.push_back({"a non-list body", a, "v1_records_accept", [&](const json& r) {
                             EXPECT_EQ(r, json({{"not", "a list"}}));
                         }});
    }
    {
        auto a = scripted("v1_records_page", "");
        // The same switch works on page rows, where deleted_on sits on the row itself and not
        // under "record". Exactly two rows also shows that "stranger" was added to an answer and
        // not to the table.
        a.deletedRow = true;
        cases.push_back({"page rows deleted", a, "v1_records_page", [&](const json& r) {
                             ASSERT_EQ(r.size(), 2u);
                             EXPECT_FALSE(r[0]["deleted_on"].is_null());
                         }});
    }
    for (const auto& c : cases) {
        // Names the case in a failure message, since the same loop lines run for all of them.
        SCOPED_TRACE(c.name);
        m_server->scriptAnswer(c.answer);
        // The two procedures take different arguments. A null timestamp and a null uid start the
        // page at the beginning.
        const json params = c.procedure == "v1_records_page"
            ? json{{"p_org", m_org}, {"p_after_ts", nullptr}, {"p_after_uid", nullptr}, {"p_limit", 500}}
            : json{{"p_uids", {m_draft}}};
        // The draft stays a draft between cases: each accept is taken back below.
        c.check(rpc(m_owner, c.procedure, params));
        // The accept behind a scripted answer really marks the draft reviewed. Without this reset
        // the next case, and the plain accept after the loop, would not start from a draft. After
        // the page case it changes nothing.
        m_server->seed("UPDATE collection_records SET reviewed = 0 WHERE uid = '" + m_draft + "'");
    }
    // Nothing scripted is left: the next answer is the backend's own.
    EXPECT_EQ(rpc(m_owner, "v1_records_accept", {{"p_uids", {m_draft}}})[0]["outcome"], "accepted");
}

TEST_F(CollectionTestControlsTest, HeldAnswersWaitUntilReleased)
{
    m_server->holdAnswers("v1_records_push", m_uid);
    // Kept as a future and not awaited, because the answer cannot arrive before the release
    // further down.
    auto held = m_owner.client->schema("public").rpc(
        "v1_records_push", {{"p_record", record(m_uid)}, {"p_values", json::array()}, {"p_expect_exists", false}});
    // The request travels in the background, so the test waits until the backend reports the
    // answer as held. Checking the table earlier could run before the push had been handled.
    ASSERT_TRUE(spinUntil([&] { return m_server->heldAnswers("v1_records_push") == 1; }));
    // Other calls go on meanwhile, and the held call's work is already stored.
    EXPECT_EQ(push(m_owner, record(m_draft))["outcome"], "inserted");
    EXPECT_TRUE(m_server->scalar("SELECT 1 FROM collection_records WHERE uid = '" + m_uid + "'"));
    // The push of m_draft was sent later and is already answered, so a held answer does not block
    // the ones behind it.
    EXPECT_FALSE(held.isReady());
    m_server->releaseAnswers("v1_records_push");
    EXPECT_EQ(await(held)["outcome"], "inserted");
    EXPECT_EQ(m_server->heldAnswers(), 0);
}

TEST_F(CollectionTestControlsTest, RecordNumbersPastDoublePrecisionTravelAsText)
{
    // 2^53 + 1 is 9007199254740993, the first positive whole number a double cannot hold; as a
    // double it becomes 9007199254740992. A client that passed it through a double would miss the
    // expected text by one.
    const std::int64_t floor = (std::int64_t(1) << 53) + 1;
    // Sets the number the next record gets and has numbers written as JSON strings. Both id and
    // seq_no start there: the first push gets 9007199254740993, the second 9007199254740994.
    m_server->setRecordNumbering({floor, true});
    const json row = push(m_owner, record(m_uid))["record"];
    EXPECT_EQ(row["id"], std::to_string(floor));
    EXPECT_EQ(row["seq_no"], std::to_string(floor));
    const json second = push(m_owner, record(m_draft))["record"];
    EXPECT_EQ(second["seq_no"], std::to_string(floor + 1));
    const json read = await(m_owner.client->schema("public").from("collection_records").select("id,seq_no").eq("uid", m_draft).execute());
    EXPECT_EQ(read[0]["id"], std::to_string(floor + 1));
    // The rows were stored while the text form was on, yet they now come back as integers: the
    // form is chosen when answering, not when storing. Index 1 is m_draft, pushed second.
    m_server->setRecordNumbering({floor, false});
    EXPECT_EQ(rpc(m_owner, "v1_records_page", {{"p_org", m_org}, {"p_after_ts", nullptr}, {"p_after_uid", nullptr}})[1]["id"],
              floor + 1);
}

TEST_F(CollectionTestControlsTest, FaultsCarryAFullErrorBodyAndTheLogKeepsBodies)
{
    // Unlike a script, a fault is matched by path prefix and looks at no uid. With remaining at 1
    // it spends itself on a single call.
    backend::Fault fault;
    fault.pathPrefix = "/rest/v1/rpc/v1_records_accept";
    fault.status = 503;
    fault.code = "40001";
    fault.message = "could not serialize access";
    fault.details = "retry";
    fault.hint = "try_again";
    fault.remaining = 1;
    m_server->addFault(fault);
    const auto e = failure([&] { rpc(m_owner, "v1_records_accept", {{"p_uids", {m_uid}}}); });
    EXPECT_EQ(e.status(), 503);
    EXPECT_EQ(e.code(), "40001");
    EXPECT_EQ(e.details(), "retry");
    EXPECT_EQ(e.hint(), "try_again");
    const auto log = m_server->requests("/rest/v1/rpc/v1_records_accept");
    // The failed call is logged too, and just once, so the client did not repeat it by itself
    // after the 503.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(json::parse(log[0].body), json({{"p_uids", {m_uid}}}));
    // The comma belongs to the filter value, so it has to travel as %2C. back() takes the latest
    // logged request under that path.
    rows(m_owner, "collections", {{"select", "uid"}, {"name", "eq.a,b"}});
    EXPECT_EQ(m_server->requests("/rest/v1/collections").back().target, "/rest/v1/collections?select=uid&name=eq.a%2Cb");
}

//! A backend in its own process, so that it can be killed outright.
class BackendProcess
{
public:
    // Starts the backend and blocks until it has printed its address. Port 0 lets the system pick
    // a free port, so the address can be learned from the output alone. The test endpoints are
    // needed by signedInTo().
    explicit BackendProcess(const QString& dataDir)
    {
        m_process.setProgram(QStringLiteral(PELLUM_BACKEND_BIN));
        m_process.setArguments({"--port", "0", "--data", dataDir, "--test-endpoints", "--code-interval", "0"});
        m_process.start();
        QByteArray out;
        const bool listening = spinUntil([&] {
            // Output may arrive in pieces, so it is collected across polls. Waiting for the
            // newline keeps a half-printed port, such as "41" of "4187", from being taken as the
            // address.
            out += m_process.readAllStandardOutput();
            return out.contains("listening on ") && out.endsWith('\n');
        });
        EXPECT_TRUE(listening) << out.toStdString();
        // "listening on " is 13 characters long, so the address runs from there to the end of that
        // line.
        const auto at = out.indexOf("listening on ") + 13;
        m_url = out.mid(at, out.indexOf('\n', at) - at).trimmed().toStdString();
    }
    ~BackendProcess() { kill(); }
    // Ends the process without giving it a chance to shut down in order, so what the next process
    // finds was on disk before. Waiting for the exit keeps two processes off one data directory. A
    // second call, such as the destructor's after an explicit kill, returns at once.
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    const std::string& url() const { return m_url; }

private:
    QProcess m_process;
    std::string m_url;
};

// Signs in by one-time code: the client asks for a code, the backend's test endpoint hands it over
// in place of a mailbox, and the client exchanges it for a session. The code must be requested
// first, or there is none to fetch.
std::shared_ptr<supabase::SupabaseClient> signedInTo(const BackendProcess& backend, supabase::HttpClient& http,
                                                     const std::string& email)
{
    // The session is kept in memory, so each call signs in afresh and carries nothing over from an
    // earlier process.
    auto client = await(supabase::SupabaseClient::create(
        {backend.url(), "", std::make_shared<supabase::InMemorySecretStore>(), "supabase.session"}));
    await(client->auth().signInWithOtp(email));
    supabase::HttpRequest request;
    request.url = QUrl(QString::fromStdString(backend.url() + "/__test/otp?email=" + email));
    const auto answer = await(http.send(request));
    const std::string code = json::parse(answer.body.toStdString(), nullptr, false).value("code", std::string());
    EXPECT_TRUE(await(client->auth().verifyOtp(email, code)).session.has_value());
    return client;
}

//! A new workspace of the signed-in user with the collection "c-1"; its uid.
std::string workspaceWithCollection(const supabase::PostgrestClient& db)
{
    // The backend assigns the workspace uid. single() makes the answer the row itself instead of a
    // list, so the uid can be read from it directly.
    const std::string org =
        await(db.from("organisations").insert({{"name", "Acme"}, {"country", "DE"}}).single().execute())["uid"];
    await(db.rpc("collections_create_bulk",
                 {{"p_collections", json::array({{{"uid", "c-1"}, {"organisation", org}, {"name", "Leads"},
                                                  {"prefix", "LD"}, {"description", ""}, {"config", json::object()}}})}}));
    return org;
}

TEST(CollectionBackendDurability, AnsweredCallsSurviveAKilledProcess)
{
    // Declared outside the inner scope so that the directory outlives the first process and serves
    // the second.
    QTemporaryDir dir;
    supabase::HttpClient http;
    const std::string kept = "d0000000-0000-4000-8000-000000000001";
    const std::string accepted = "d0000000-0000-4000-8000-000000000002";
    const std::string rejected = "d0000000-0000-4000-8000-000000000003";
    std::string org;
    {
        BackendProcess backend(dir.path());
        auto client = signedInTo(backend, http, "owner@example.com");
        const auto db = client->schema("public");
        org = workspaceWithCollection(db);
        // One record is stored as reviewed and two as drafts, for the accept and the reject below.
        // Each carries its own uid as field value, so a value that ended up on the wrong record
        // would show.
        for (const auto& [uid, reviewed] : {std::pair{kept, true}, std::pair{accepted, false}, std::pair{rejected, false}})
            await(db.rpc("v1_records_push",
                         {{"p_record", {{"uid", uid}, {"organisation", org}, {"collection", "c-1"}, {"reviewed", reviewed}}},
                          {"p_values", json::array({{{"field", "f"}, {"value", {{"string", uid}}}}})}}));
        await(db.rpc("v1_records_accept", {{"p_uids", {accepted}}}));
        await(db.rpc("v1_records_reject", {{"p_uids", {rejected}}}));
        // Follows the last answer directly: whatever has been answered must already be durable at
        // this point.
        backend.kill();
    }
    BackendProcess again(dir.path());
    auto client = signedInTo(again, http, "owner@example.com");
    const json rows = await(client->schema("public").rpc(
        "v1_records_page", {{"p_org", org}, {"p_after_ts", nullptr}, {"p_after_uid", nullptr}, {"p_limit", 500}}));
    // A rejected record stays in the page as a deleted row, hence three rows and not two.
    ASSERT_EQ(rows.size(), 3u);
    std::map<std::string, json> byUid;
    for (const auto& row : rows)
        byUid[row["uid"]] = row;
    EXPECT_EQ(byUid[kept]["collection_record_field_values"][0]["value"]["string"], kept);
    EXPECT_EQ(byUid[accepted]["reviewed"], true);
    EXPECT_FALSE(byUid[rejected]["deleted_on"].is_null());
}

TEST(CollectionBackendDurability, ChunkCommitsKilledInABurstAreWholeOrAbsent)
{
    QTemporaryDir dir;
    supabase::HttpClient http;
    // 40 commits of 5 records give at most 200 rows, well under the page limit of 5000 used to
    // read them back, so one page is enough.
    constexpr int kCommits = 40;
    constexpr int kRecordsEach = 5;
    const std::string room = "!burst:x";
    std::string org;
    int answered = 0;
    {
        BackendProcess backend(dir.path());
        auto client = signedInTo(backend, http, "owner@example.com");
        const auto db = client->schema("public");
        org = workspaceWithCollection(db);
        await(db.from("extraction_runs").insert({{"uid", "run-1"}, {"organisation", org}, {"status", "running"}}).execute());
        // A commit needs the run to hold the room's lease. One hour outlasts the burst, so no
        // commit is refused for a lapsed lease.
        await(db.rpc("v1_extraction_claim_room_leases",
                     {{"p_run", "run-1"}, {"p_rooms", {room}}, {"p_device", "desk"}, {"p_seconds", 3600}}));
        std::vector<Future<json>> commits;
        for (int i = 0; i < kCommits; ++i) {
            // The tag is the part of each uid before the first dash: "k7-3" and "k7-coverage" both
            // lead back to commit "k7". The counting after the restart relies on this.
            const std::string tag = "k" + std::to_string(i);
            json records = json::array();
            for (int j = 0; j < kRecordsEach; ++j)
                records.push_back({{"uid", tag + "-" + std::to_string(j)},
                                   {"collection", "c-1"},
                                   {"values", json::array({{{"field", "f"}, {"value", {{"string", std::to_string(j)}}}}})}});
            const json coverage = {{"uid", tag + "-coverage"}, {"room_id", room},   {"collection", "c-1"},
                                   {"from_ts", i},             {"from_event_id", "$a"}, {"to_ts", i + 1},
                                   {"to_event_id", "$b"},      {"summary", tag},     {"tape_ref", nullptr},
                                   {"status", "done"},         {"created_by", nullptr}};
            // All commits write the state of the same room and collection, so they replace one row
            // instead of adding forty.
            const json state = {{"room_id", room},      {"collection", "c-1"},          {"digest", tag},
                                {"open_items", json::array()}, {"covered_from_ts", 0}, {"covered_from_event_id", "$a"},
                                {"covered_to_ts", i + 1}, {"covered_to_event_id", "$b"}, {"created_by", nullptr}};
            // Collected without awaiting, so that many commits are under way when the process is
            // killed.
            commits.push_back(db.rpc("v2_extraction_commit_chunk",
                                     {{"p_run", "run-1"}, {"p_records", records}, {"p_updates", json::array()},
                                      {"p_contacts", json::array()}, {"p_coverage", json::array({coverage})},
                                      {"p_room_states", json::array({state})}}));
        }
        // Waits for the third commit's answer, so the kill falls into the burst and not before it.
        ASSERT_TRUE(spinUntil([&] { return commits[2].isReady(); }));
        backend.kill();
        // Counts the commits that the client has heard a good answer for. Those are the ones the
        // restarted backend must have.
        for (const auto& commit : commits)
            answered += commit.isReady() && !commit.hasError() ? 1 : 0;
        settle();
    }
    BackendProcess again(dir.path());
    auto client = signedInTo(again, http, "owner@example.com");
    const auto db = client->schema("public");
    const json rows = await(db.rpc("v1_records_page",
                                   {{"p_org", org}, {"p_after_ts", nullptr}, {"p_after_uid", nullptr}, {"p_limit", 5000}}));
    std::map<std::string, int> perCommit;
    for (const auto& row : rows) {
        const std::string uid = row["uid"];
        ++perCommit[uid.substr(0, uid.find('-'))];
    }
    std::set<std::string> covered;
    for (const auto& segment : await(db.from("extraction_coverage").select("uid").eq("organisation", org).execute())) {
        const std::string uid = segment["uid"];
        covered.insert(uid.substr(0, uid.find('-')));
    }
    // Every answered commit is there; none is there in part: its records and its coverage
    // went in together.
    EXPECT_GT(answered, 0) << "the burst stored nothing to check";
    // At least, not exactly: a commit may have been stored just before the kill without its answer
    // reaching the client.
    EXPECT_GE(int(perCommit.size()), answered);
    for (const auto& [commit, count] : perCommit) {
        EXPECT_EQ(count, kRecordsEach) << commit;
        EXPECT_TRUE(covered.count(commit)) << commit;
    }
    // The loop finds records without coverage. Equal sizes also rule out the reverse, coverage
    // whose records are missing.
    EXPECT_EQ(covered.size(), perCommit.size());
    const json states = await(db.from("extraction_room_states").select("digest").eq("organisation", org).execute());
    EXPECT_LE(states.size(), 1u) << "one room state per room and collection";
}

} // namespace
} // namespace pellum::test
