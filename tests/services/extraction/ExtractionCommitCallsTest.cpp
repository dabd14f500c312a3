// The chunk and conversation commits against the backend stand-in, and the mirroring of
// a commit's result through recording stand-ins of the collection, contact and extraction
// services.
#include "core/errors/Errors.h"
#include "services/extraction/data/repository/CommitMirrorTargets.h"
#include "tests/services/extraction/LeaseCallsFixture.h"
#include "tests/support/AsyncTestUtils.h"

namespace pellum::test {
namespace {

using namespace extraction;

// Goes through the text form because Json and nlohmann::json are separate types here; the result
// is what Json's own parser builds from those characters.
Json ordered(const nlohmann::json& plain)
{
    return Json::parse(plain.dump());
}

//! \a row as the backend stores it, with its audit times.
nlohmann::json stored(nlohmann::json row)
{
    row["created_at"] = "2024-05-01T10:00:00.000Z";
    row["updated_at"] = "2024-05-01T10:00:00.000Z";
    return row;
}

// A row without a uid leaves an empty string in its place, so the list keeps the length and order
// of the rows and a comparison shows the gap.
std::vector<std::string> uidsOf(const CommitRows& rows)
{
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row->value("uid", std::string()));
    return out;
}

// Each call is recorded before its answer is chosen, so a call that is set to fail still shows up
// in applied or refreshed.
struct RecordingRecords final : CommittedRecordsTarget
{
    std::vector<std::vector<std::string>> applied;
    std::vector<QSet<QString>> refreshed;
    bool failApply = false;
    bool failRefresh = false;
    QSet<QString> unreadable;

    // A failed apply returns before onSkipped, so it reports no unreadable rows. Otherwise
    // onSkipped runs before the future is handed back, which means the caller knows the skipped
    // uids by the time the future is ready.
    Future<void> applyServerRecords(CommitRows rows, std::function<void(QSet<QString>)> onSkipped) override
    {
        applied.push_back(uidsOf(rows));
        if (failApply)
            return Future<void>::failed(std::make_exception_ptr(StateError("the collection store is closed")));
        if (!unreadable.isEmpty())
            onSkipped(unreadable);
        return Future<void>::ready();
    }
    Future<void> refreshRecords(QSet<QString> uids) override
    {
        refreshed.push_back(uids);
        if (failRefresh)
            return Future<void>::failed(std::make_exception_ptr(TimeoutError("offline")));
        return Future<void>::ready();
    }
};

struct RecordingContacts final : CommittedContactsTarget
{
    std::vector<std::vector<std::string>> mirrored;
    bool fail = false;

    Future<void> mirrorCommitted(CommitRows rows) override
    {
        mirrored.push_back(uidsOf(rows));
        if (fail)
            return Future<void>::failed(std::make_exception_ptr(StateError("no contacts")));
        return Future<void>::ready();
    }
};

struct RecordingReload final : ExtractionReloadTarget
{
    int reloads = 0;
    bool fail = false;

    Future<void> reloadIfRunning() override
    {
        ++reloads;
        if (fail)
            return Future<void>::failed(std::make_exception_ptr(StateError("reload failed")));
        return Future<void>::ready();
    }
};

class CommitCallsTest : public LeaseCallsTest
{
protected:
    // The base set-up runs first, since the backend and the repository come from it. run-1 then
    // has to exist on the backend, because the chunk commits below name it.
    void SetUp() override
    {
        LeaseCallsTest::SetUp();
        m_commits = CommitMirrorTargets::over(m_records, m_contacts, m_reload);
        backendRun("run-1");
    }
    // Work that a commit left queued has to run while the recording targets and the base fixture
    // still exist, so settle() comes before the base tear-down.
    void TearDown() override
    {
        settle();
        LeaseCallsTest::TearDown();
    }

    ExtractionCoverage coverage(const std::string& uid, const std::string& room)
    {
        return ExtractionCoverage::fromJson(ordered(stored(coverageRow(uid, room))));
    }
    //! The answer of a commit that stored record r-1, amended r-2 and left change ch-1 for
    //! review on r-3 (and a change row that does not read), with contact k-1.
    AiCommitResult fullResult()
    {
        // Only the row for r-4 loses its collection, so one entry of the list is unreadable while
        // its neighbour ch-1 still reads.
        nlohmann::json badChange = stored(changeRow("ch-bad"));
        badChange.erase("collection");
        // The extra brace level around a single entry matters: nlohmann reads {{"uid", "k-1"}} as
        // an object, and only one more pair of braces makes it an array holding that object.
        const nlohmann::json answer = {
            {"records", {{{"uid", "r-1"}, {"outcome", "created"}, {"record", {{"uid", "r-1"}}}}}},
            {"updates",
             {{{"record_uid", "r-2"}, {"outcome", "amended"}, {"record", {{"uid", "r-2"}}}},
              {{"record_uid", "r-3"}, {"outcome", "change_pending"}, {"change", stored(changeRow("ch-1"))}},
              {{"record_uid", "r-4"}, {"outcome", "change_pending"}, {"change", badChange}}}},
            {"contacts", {{{"uid", "k-1"}}}},
            {"coverage", {stored(coverageRow("cov-1", "!room"))}},
            {"room_states", {stored(stateRow("st-1", "!room"))}}};
        return AiCommitResult::fromJson(ordered(answer));
    }

    // The tests keep these pointers next to the ones given to m_commits, so they can set a failure
    // flag before a commit and read the recorded calls after it.
    std::shared_ptr<RecordingRecords> m_records = std::make_shared<RecordingRecords>();
    std::shared_ptr<RecordingContacts> m_contacts = std::make_shared<RecordingContacts>();
    std::shared_ptr<RecordingReload> m_reload = std::make_shared<RecordingReload>();
};

// The four leases are: none, one without a run, one for another run, and one for run-1. Every
// commit names run-1, so only the fourth matches and may carry tok-1.
TEST_F(CommitCallsTest, AChunkCommitCarriesTheTokenOnlyWhenTheCurrentLeaseNamesItsRun)
{
    await(repo().claimAgent(std::nullopt, false, m_org, "desktop", 240, "tok-1"));
    await(repo().claimRoomLeases(std::nullopt, {"!room"}, "run-1", 240));
    const std::vector<std::optional<ExtractionAgentLease>> leases = {
        std::nullopt, ExtractionAgentLease{m_org, "tok-1", std::nullopt}, ExtractionAgentLease{m_org, "tok-1", "run-other"},
        ExtractionAgentLease{m_org, "tok-1", "run-1"}};
    markCalls();
    int n = 0;
    for (const auto& lease : leases) {
        repo().setCurrentLease(lease);
        // The counter gives each commit its own coverage uid, cov-1 to cov-4, so no commit repeats
        // a row that an earlier one stored.
        await(repo().commitChunkV2({coverage("cov-" + std::to_string(++n), "!room")}, AiCommitPayload(), {}, "run-1"));
    }
    const auto sent = bodies("v2_extraction_commit_chunk");
    ASSERT_EQ(sent.size(), 4u);
    // Checks for the key itself, not its value: a p_token sent as null would fail here too.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(sent[i].contains("p_token")) << "no key at all: " << sent[i].dump();
    EXPECT_EQ(sent[3]["p_token"], "tok-1");
    EXPECT_EQ(sent[3]["p_run"], "run-1");
    // Lists with nothing in them are still sent, as [] and not as null or a missing key.
    for (const char* key : {"p_records", "p_updates", "p_contacts", "p_room_states"})
        EXPECT_EQ(sent[3][key], nlohmann::json::array()) << key;
    ASSERT_EQ(sent[3]["p_coverage"].size(), 1u);
    EXPECT_EQ(sent[3]["p_coverage"][0]["room_id"], "!room");
}

// The lease names the same run as the commit, so its token is sent along. The workspace was
// claimed with tok-1, so the backend turns tok-stale down, and the message text tells this refusal
// from any other backend error.
TEST_F(CommitCallsTest, AChunkCommitUnderAnotherDevicesLeaseIsRefusedAsALostLease)
{
    await(repo().claimAgent(std::nullopt, false, m_org, "desktop", 240, "tok-1"));
    repo().setCurrentLease(ExtractionAgentLease{m_org, "tok-stale", "run-1"});
    try {
        await(repo().commitChunkV2({}, AiCommitPayload(), {}, "run-1"));
        // Without this line a commit that succeeds would leave the try block with no check made,
        // and the test would pass.
        ADD_FAILURE() << "the commit went through";
    } catch (const BackendError& error) {
        EXPECT_NE(std::string(error.what()).find("agent lease"), std::string::npos) << error.what();
    }
}

TEST_F(CommitCallsTest, AConversationCommitNamesTheWorkspaceAndTheConversation)
{
    markCalls();
    const AiCommitResult result = await(repo().chatCommit("conv-1", m_org, AiCommitPayload()));
    EXPECT_TRUE(result.records.empty());
    const auto sent = bodies("v1_ai_chat_commit");
    ASSERT_EQ(sent.size(), 1u);
    // The whole body is compared, so an added key, such as a token or a run, fails the test as
    // surely as a missing one.
    EXPECT_EQ(sent[0], nlohmann::json({{"p_org", m_org.toStdString()}, {"p_conversation", "conv-1"},
                                       {"p_records", nlohmann::json::array()}, {"p_updates", nlohmann::json::array()},
                                       {"p_contacts", nlohmann::json::array()}}));
}

TEST_F(CommitCallsTest, ACommitAnswerThatIsNotAnObjectFailsTheCall)
{
    backend::ScriptedAnswer list;
    list.procedure = "v1_ai_chat_commit";
    // The body is valid JSON of the wrong shape, so the FormatError comes from the check for an
    // object and not from a parse failure.
    list.body = "[]";
    m_server->scriptAnswer(list);
    EXPECT_THROW(await(repo().chatCommit("conv-1", m_org, AiCommitPayload())), FormatError);
}

TEST_F(CommitCallsTest, AResultIsMirroredIntoEachServiceAndTheLocalTables)
{
    await(repo().applyCommitResult(fullResult()));
    EXPECT_EQ(m_contacts->mirrored, (std::vector<std::vector<std::string>>{{"k-1"}}));
    // r-1 comes from the records list and r-2 from the updates list, and both reach the collection
    // side in one call. r-3 and r-4 carry a change in place of a record, so they are not applied.
    EXPECT_EQ(m_records->applied, (std::vector<std::vector<std::string>>{{"r-1", "r-2"}}));
    EXPECT_TRUE(m_records->refreshed.empty());
    EXPECT_EQ(localUids("ai_record_changes"), std::vector<std::string>{"ch-1"}) << "the unreadable change is skipped";
    EXPECT_EQ(localUids("extraction_coverage"), std::vector<std::string>{"cov-1"});
    EXPECT_EQ(localUids("extraction_room_states"), std::vector<std::string>{"st-1"});
    EXPECT_EQ(m_reload->reloads, 1);
}

TEST_F(CommitCallsTest, AnEmptyResultCallsNoServiceButStillMirrorsAndReloads)
{
    // The keys for updates, contacts and room states are left out altogether; a missing list has
    // to read like an empty one.
    const nlohmann::json answer = {{"records", nlohmann::json::array()}, {"coverage", {stored(coverageRow("cov-1", "!room"))}}};
    await(repo().applyCommitResult(AiCommitResult::fromJson(ordered(answer))));
    EXPECT_TRUE(m_contacts->mirrored.empty());
    EXPECT_TRUE(m_records->applied.empty());
    EXPECT_EQ(localUids("extraction_coverage"), std::vector<std::string>{"cov-1"});
    EXPECT_EQ(m_reload->reloads, 1);
}

// All three services fail at once. The failed apply turns into one refresh of both r-1 and r-2,
// while the local tables and the reload still get their turn.
TEST_F(CommitCallsTest, AFailedRecordMirrorRefreshesEveryRecordOfTheResultInOneLaterCall)
{
    m_records->failApply = true;
    m_contacts->fail = true;
    m_reload->fail = true;
    Future<void> applied = repo().applyCommitResult(fullResult());
    await(applied);
    EXPECT_FALSE(applied.hasError()) << "it never fails";
    // The refresh is a later call that the commit's future need not wait for, so the queue is
    // drained before refreshed is read.
    settle();
    EXPECT_EQ(m_records->refreshed, (std::vector<QSet<QString>>{{"r-1", "r-2"}}));
    EXPECT_EQ(localUids("ai_record_changes"), std::vector<std::string>{"ch-1"}) << "the next steps still ran";
    EXPECT_EQ(m_reload->reloads, 1);
}

// Here the apply itself succeeds and names r-2 as unreadable, so only r-2 is refreshed and r-1 is
// left alone. The refresh then fails with a timeout, which must reach neither the awaited future
// nor the reload.
TEST_F(CommitCallsTest, RowsTheCollectionSideCannotReadAreRefreshedAndAFailedRefreshIsOnlyLogged)
{
    m_records->unreadable = {"r-2"};
    m_records->failRefresh = true;
    await(repo().applyCommitResult(fullResult()));
    settle();
    EXPECT_EQ(m_records->refreshed, (std::vector<QSet<QString>>{{"r-2"}}));
    EXPECT_EQ(m_reload->reloads, 1);
}

TEST_F(CommitCallsTest, ACommitAppliedAndThenCutOffMirrorsNothingAndTheNextPullBringsItsRowsOnce)
{
    await(repo().claimRoomLeases(std::nullopt, {"!room"}, "run-1", 240));
    backend::Fault drop;
    drop.pathPrefix = "/rest/v1/rpc/v2_extraction_commit_chunk";
    // Letting zero bytes through loses the answer, not the request: the caller gets an error
    // although the backend has stored the row, as the count below shows.
    drop.cutAfterBytes = 0;
    drop.remaining = 1;
    m_server->addFault(drop);
    Future<AiCommitResult> commit = repo().commitChunkV2({coverage("cov-cut", "!room")}, AiCommitPayload(), {}, "run-1");
    EXPECT_ANY_THROW(await(commit));
    EXPECT_EQ(m_server->scalar("SELECT count(*) FROM extraction_coverage WHERE uid = 'cov-cut'"), "1") << "applied";
    EXPECT_TRUE(localUids("extraction_coverage").empty()) << "nothing mirrored without an answer";
    EXPECT_EQ(m_reload->reloads, 0);

    // The pull is what brings the row over after the lost answer. The second pull must find it
    // already there, so the local count stays at 1.
    await(repo().sync());
    EXPECT_EQ(localUids("extraction_coverage"), std::vector<std::string>{"cov-cut"});
    await(repo().sync());
    EXPECT_EQ(scalar("SELECT count(*) FROM extraction_coverage").toText(), "1") << "once";
}

} // namespace
} // namespace pellum::test
