// The extraction repository against the backend stand-in: the pull from stored cursors
// with the deletions feed, the push of runs and changes, declines with their hold, and
// the settings save.

#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "services/extraction/data/repository/LocalExtractionRepository.h"
#include "services/extraction/data/repository/RemoteExtractionRepository.h"
#include "services/extraction/data/tables/AiRecordChangeDataAccess.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "tests/services/extraction/RepositorySyncFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/RequiredPortCases.h"

#include <QtCore/QUrl>

namespace pellum::test {
namespace {

using namespace extraction;
using nlohmann::json;

std::string decoded(const std::string& query)
{
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(query)).toStdString();
}

class ExtractionPullTest : public ExtractionSyncTest
{
protected:
    ExtractionRunPtr newRun(const char* uid, ExtractionTrigger trigger, std::optional<utils::Instant> continued = {})
    {
        ExtractionRunMake make;
        make.organisation = m_org;
        make.triggerSource = trigger;
        make.uid = QString::fromLatin1(uid);
        make.startedAt = iso("2024-05-01T10:00:00Z");
        make.lastContinuedAt = continued;
        return std::make_shared<ExtractionRun>(std::move(make), systemWallClock());
    }

    AiRecordChange localChange(const char* uid)
    {
        const auto rows = await(repo().changesForOrganisation());
        for (const AiRecordChange& change : rows)
            if (change.uid() == QLatin1String(uid))
                return change;
        ADD_FAILURE() << "no local change " << uid;
        throw StateError("no local change");
    }

    std::string localText(const std::string& sql)
    {
        const database::Value value = scalar(sql);
        return value.isNull() ? "NULL" : value.toText();
    }
};

TEST_F(ExtractionPullTest, AFirstPullTakesEverythingAndTheNextOneFetchesNothing)
{
    insertRemotely("extraction_runs", runRow("run-1"));
    insertRemotely("ai_record_changes", changeRow("ch-1"));
    insertRemotely("ai_record_changes", changeRow("ch-gone"));
    deleteRemotely("ai_record_changes", "ch-gone");
    insertRemotely("extraction_coverage", coverageRow("cv-1", "!a"));
    insertRemotely("extraction_room_states", stateRow("st-1", "!a"));
    markRequests();

    EXPECT_TRUE(await(repo().sync()));
    EXPECT_EQ(localUids("extraction_runs"), std::vector<std::string>{"run-1"});
    EXPECT_EQ(localUids("ai_record_changes"), std::vector<std::string>{"ch-1"});
    EXPECT_EQ(localUids("extraction_coverage"), std::vector<std::string>{"cv-1"});
    EXPECT_EQ(localUids("extraction_room_states"), std::vector<std::string>{"st-1"});
    // Empty tables: every row of the workspace and every deletion event, no time filter.
    for (const char* table : {"extraction_runs", "ai_record_changes", "extraction_coverage", "extraction_room_states"}) {
        const auto asked = queries(table);
        ASSERT_EQ(asked.size(), 1u) << table;
        EXPECT_EQ(decoded(asked[0]).find("or="), std::string::npos) << asked[0];
    }
    EXPECT_NE(decoded(queries("ai_record_changes")[0]).find("record_uid=not.is.null"), std::string::npos);
    // Every table's deletion events, the settings' among them, in one request.
    const auto events = queries("sync_deletions");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].find("created_at"), std::string::npos) << events[0];
    for (const char* table :
         {"extraction_runs", "ai_record_changes", "extraction_coverage", "extraction_room_states", "extraction_agents"})
        EXPECT_NE(decoded(events[0]).find(std::string("table.eq.\"public.") + table + "\""), std::string::npos)
            << table << " in " << decoded(events[0]);

    // The cursors are the backend's own times, to the microsecond.
    const std::string newest = m_server->scalar("SELECT max(updated_at) FROM ai_record_changes").value_or("");
    EXPECT_EQ(await(repo().local().pullCursor(m_org, ExtractionRepository::kChangesStream)), iso(newest));

    markRequests();
    EXPECT_FALSE(await(repo().sync())) << "nothing changed on the backend";
    const auto again = queries("ai_record_changes");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(decoded(again[0]).find("or=(created_at.gt.\"" + utils::isoTimeText(iso(newest))), std::string::npos)
        << decoded(again[0]);
    // Only the changes had a deletion: only their events are asked after a time.
    const auto eventsAgain = queries("sync_deletions");
    ASSERT_EQ(eventsAgain.size(), 1u);
    const std::string asked = decoded(eventsAgain[0]);
    EXPECT_NE(asked.find("and(table.eq.\"public.ai_record_changes\",created_at.gt."), std::string::npos) << asked;
    EXPECT_NE(asked.find("table.eq.\"public.extraction_runs\","), std::string::npos) << asked;
    EXPECT_EQ(asked.find("created_at.gt."), asked.rfind("created_at.gt.")) << asked;
}

TEST_F(ExtractionPullTest, ALocalSaveStampedByAFastClockHidesNoLaterBackendRow)
{
    insertRemotely("ai_record_changes", changeRow("ch-1"));
    ASSERT_TRUE(await(repo().sync()));
    // This device's clock runs a day ahead; accepting the change stamps it then.
    m_now = [] { return utils::nowInstant() + std::chrono::hours(24); };
    AiRecordChange accepted = localChange("ch-1");
    accepted.setStatus(AiRecordChangeStatus::saved);
    await(repo().writeChange(accepted));
    insertRemotely("ai_record_changes", changeRow("ch-2"));
    insertRemotely("extraction_coverage", coverageRow("cv-2", "!b"));

    EXPECT_TRUE(await(repo().sync()));
    EXPECT_EQ(localUids("ai_record_changes"), (std::vector<std::string>{"ch-1", "ch-2"}));
    EXPECT_EQ(localUids("extraction_coverage"), std::vector<std::string>{"cv-2"});
    EXPECT_EQ(remoteRows("ai_record_changes", "uid = 'ch-1'")[0]["status"], "saved");
    EXPECT_NE(localText("SELECT id FROM ai_record_changes WHERE uid = 'ch-1'"), "NULL");
}

TEST_F(ExtractionPullTest, PendingAndDeclinedRowsWinOverPulledOnesAndOldDeletionEventsDeleteNothing)
{
    insertRemotely("extraction_runs", runRow("run-1"));
    insertRemotely("ai_record_changes", changeRow("ch-1"));
    insertRemotely("ai_record_changes", changeRow("ch-2"));
    insertRemotely("ai_record_changes", changeRow("ch-3"));
    insertRemotely("extraction_coverage", coverageRow("cv-1", "!a"));
    ASSERT_TRUE(await(repo().sync()));
    // ch-1 is edited here and not pushed yet; ch-2 is declined here; ch-3 and run-1 were
    // changed here after the deletions below (a time far ahead stands for "later").
    query("UPDATE ai_record_changes SET id = NULL, report = 'mine' WHERE uid = 'ch-1'");
    query("UPDATE ai_record_changes SET status = 'rejected' WHERE uid = 'ch-2'");
    query("UPDATE ai_record_changes SET updated_at = 4102444800 WHERE uid = 'ch-3'");
    query("UPDATE extraction_runs SET updated_at = 4102444800 WHERE uid = 'run-1'");
    updateRemotely("ai_record_changes", "ch-1", {{"report", "theirs"}});
    updateRemotely("ai_record_changes", "ch-2", {{"report", "theirs"}});
    deleteRemotely("ai_record_changes", "ch-3");
    deleteRemotely("extraction_runs", "run-1");
    deleteRemotely("extraction_coverage", "cv-1");

    {
        // The push of ch-1 and the deletion of ch-2 fail for this sync, so that the pull's
        // rules show alone.
        backend::Fault refuse;
        refuse.pathPrefix = "/rest/v1/ai_record_changes";
        refuse.method = "POST";
        refuse.status = 503;
        m_server->addFault(refuse);
        refuse.method = "DELETE";
        m_server->addFault(refuse);
        EXPECT_TRUE(await(repo().sync()));
        m_server->clearFaults();
    }
    EXPECT_EQ(localText("SELECT report FROM ai_record_changes WHERE uid = 'ch-1'"), "mine");
    EXPECT_EQ(localText("SELECT report FROM ai_record_changes WHERE uid = 'ch-2'"), "NULL");
    EXPECT_EQ(localText("SELECT status FROM ai_record_changes WHERE uid = 'ch-2'"), "rejected");
    EXPECT_EQ(localUids("ai_record_changes"), (std::vector<std::string>{"ch-1", "ch-2", "ch-3"}));
    EXPECT_EQ(localUids("extraction_runs"), std::vector<std::string>{"run-1"});
    EXPECT_TRUE(localUids("extraction_coverage").empty()) << "coverage goes whatever the times";
    // The refused push and deletion are tried again by the next sync.
    EXPECT_TRUE(await(repo().sync()));
    EXPECT_EQ(m_server->scalar("SELECT json_extract(report, '$') FROM ai_record_changes WHERE uid = 'ch-1'"), "mine");
    EXPECT_EQ(remoteRows("ai_record_changes", "uid = 'ch-2'").size(), 0u);
}

TEST_F(ExtractionPullTest, ARowWhoseCollectionArrivesOneSyncLaterIsKeptWhileThePushGoesOn)
{
    insertRemotely("ai_record_changes", changeRow("ch-late", "c9"));
    insertRemotely("extraction_coverage", coverageRow("cv-late", "!a", "c9"));
    insertRemotely("extraction_room_states", stateRow("st-late", "!a", "c9"));
    insertRemotely("extraction_coverage", coverageRow("cv-1", "!a"));
    insertRemotely("extraction_room_states", stateRow("st-1", "!a"));
    json mineRow = changeRow("ch-mine");
    mineRow["created_at"] = "2024-05-01T10:00:00.000Z";
    AiRecordChange mine = AiRecordChange::fromJson(Json::parse(mineRow.dump()));
    ASSERT_NO_THROW(await(repo().writeChange(mine)));

    EXPECT_TRUE(await(repo().sync()));
    EXPECT_EQ(localUids("extraction_coverage"), std::vector<std::string>{"cv-1"});
    EXPECT_EQ(localUids("extraction_room_states"), std::vector<std::string>{"st-1"});
    EXPECT_EQ(localUids("ai_record_changes"), std::vector<std::string>{"ch-mine"});
    EXPECT_EQ(remoteRows("ai_record_changes", "uid = 'ch-mine'").size(), 1u) << "the push ran";

    // The backend gives the state of (!a, c1) a new uid; the collection arrives.
    deleteRemotely("extraction_room_states", "st-1");
    insertRemotely("extraction_room_states", stateRow("st-2", "!a"));
    seedCollection("c9");
    EXPECT_TRUE(await(repo().sync()));
    EXPECT_EQ(localUids("extraction_coverage"), (std::vector<std::string>{"cv-1", "cv-late"}));
    EXPECT_EQ(localUids("extraction_room_states"), (std::vector<std::string>{"st-2", "st-late"}));
    EXPECT_EQ(localUids("ai_record_changes"), (std::vector<std::string>{"ch-late", "ch-mine"}));
    EXPECT_FALSE(await(repo().sync()));
}

TEST_F(ExtractionPullTest, AStoreThatFailsLocallyStillLetsThePendingRowsOutAndFailsTheSync)
{
    insertRemotely("extraction_coverage", coverageRow("cv-1", "!a"));
    ASSERT_TRUE(await(repo().sync()));
    deleteRemotely("extraction_coverage", "cv-1");
    query("CREATE TRIGGER refuse_coverage_delete BEFORE DELETE ON extraction_coverage BEGIN "
          "SELECT RAISE(ABORT, 'the disk refused'); END");
    json mineRow = changeRow("ch-mine");
    mineRow["created_at"] = "2024-05-01T10:00:00.000Z";
    await(repo().writeChange(AiRecordChange::fromJson(Json::parse(mineRow.dump()))));

    EXPECT_THROW(await(repo().sync()), std::exception);
    EXPECT_EQ(remoteRows("ai_record_changes", "uid = 'ch-mine'").size(), 1u) << "the push ran";
    EXPECT_EQ(localUids("extraction_coverage"), std::vector<std::string>{"cv-1"});
    // The coverage step did not keep its cursor: once the store works, the event comes again.
    query("DROP TRIGGER refuse_coverage_delete");
    EXPECT_TRUE(await(repo().sync()));
    EXPECT_TRUE(localUids("extraction_coverage").empty());
}

TEST_F(ExtractionPullTest, ABackendRowThatDoesNotReadIsLeftOutInsteadOfFailingEverySync)
{
    json bad = coverageRow("cv-bad", "!a");
    bad["processed_at"] = nullptr;
    insertRemotely("extraction_coverage", bad);
    insertRemotely("extraction_coverage", coverageRow("cv-good", "!a"));
    EXPECT_TRUE(await(repo().sync()));
    EXPECT_EQ(localUids("extraction_coverage"), std::vector<std::string>{"cv-good"});
    EXPECT_FALSE(await(repo().sync()));
}

TEST_F(ExtractionPullTest, AWipeEmptiesTheTablesAndTheirCursorsSoTheNextPullTakesEverythingAgain)
{
    insertRemotely("extraction_runs", runRow("run-1"));
    insertRemotely("extraction_coverage", coverageRow("cv-1", "!a"));
    ASSERT_TRUE(await(repo().sync()));
    EXPECT_TRUE(await(repo().wipe()));
    EXPECT_TRUE(localUids("extraction_runs").empty());
    EXPECT_TRUE(localUids("extraction_coverage").empty());
    EXPECT_TRUE(scalar("SELECT value FROM app_datas WHERE key = ?", {database::Value(LocalExtractionRepository::kPullCursorsKey)})
                    .isNull());
    restartRepository();
    EXPECT_TRUE(await(repo().sync()));
    EXPECT_EQ(localUids("extraction_runs"), std::vector<std::string>{"run-1"});
    EXPECT_EQ(localUids("extraction_coverage"), std::vector<std::string>{"cv-1"});
}

TEST_F(ExtractionPullTest, ASaveDuringAnInFlightPushStaysPendingAndGoesOutNext)
{
    insertRemotely("ai_record_changes", changeRow("ch-1"));
    ASSERT_TRUE(await(repo().sync()));
    AiRecordChange failed = localChange("ch-1");
    failed.setStatus(AiRecordChangeStatus::failed);
    failed.setError(QStringLiteral("stale"));
    await(repo().writeChange(failed));

    backend::Fault slow;
    slow.pathPrefix = "/rest/v1/ai_record_changes";
    slow.method = "POST";
    slow.delayMs = 800;
    slow.remaining = 1;
    m_server->addFault(slow);
    markRequests();
    Future<bool> syncing = repo().sync();
    ASSERT_TRUE(spinUntil([&] { return count("ai_record_changes", "POST") == 1; }));
    // Accepted here while the push of the failed state is on its way.
    AiRecordChange accepted = localChange("ch-1");
    accepted.setStatus(AiRecordChangeStatus::saved);
    accepted.setError(std::nullopt);
    await(repo().writeChange(accepted));
    EXPECT_TRUE(await(syncing));
    EXPECT_EQ(localText("SELECT status FROM ai_record_changes WHERE uid = 'ch-1'"), "saved");
    EXPECT_EQ(localText("SELECT id FROM ai_record_changes WHERE uid = 'ch-1'"), "NULL") << "still pending";
    EXPECT_EQ(remoteRows("ai_record_changes", "uid = 'ch-1'")[0]["status"], "failed");

    EXPECT_TRUE(await(repo().sync()));
    EXPECT_EQ(remoteRows("ai_record_changes", "uid = 'ch-1'")[0]["status"], "saved");
    EXPECT_NE(localText("SELECT id FROM ai_record_changes WHERE uid = 'ch-1'"), "NULL");
    EXPECT_EQ(localText("SELECT status FROM ai_record_changes WHERE uid = 'ch-1'"), "saved");
}

//! One case of an edited run's push.
struct RunPushCase
{
    const char* name;
    ExtractionTrigger trigger;
    bool restarted;
    json backendChange;
    std::size_t patches;
    std::size_t upserts;
    //! True when the edit reaches the backend; false when the backend's copy replaces it.
    bool written;
};

class ExtractionRunPushTest : public ExtractionPullTest, public ::testing::WithParamInterface<RunPushCase>
{
};

TEST_P(ExtractionRunPushTest, AnEditedRunIsWrittenOnlyWhileNoOtherDesktopContinuedIt)
{
    const RunPushCase& c = GetParam();
    const utils::Instant continued = iso("2024-05-01T10:00:00.123456Z");
    ExtractionRunPtr run = newRun("run-1", c.trigger, continued);
    await(repo().startRun(run));
    ASSERT_TRUE(run->id().has_value());
    ASSERT_TRUE(await(repo().sync())) << "the run started here is pulled once";
    if (!c.backendChange.is_null())
        updateRemotely("extraction_runs", "run-1", c.backendChange);
    if (c.restarted)
        restartRepository();
    std::vector<ExtractionRun> local = await(repo().runsByUids({QStringLiteral("run-1")}));
    ASSERT_EQ(local.size(), 1u);
    auto edited = std::make_shared<ExtractionRun>(local[0]);
    edited->setChunksDone(3);
    markRequests();
    await(repo().saveRun(edited));
    await(repo().sync());
    EXPECT_EQ(count("extraction_runs", "PATCH"), c.patches);
    EXPECT_EQ(count("extraction_runs", "POST"), c.upserts);
    const std::string backendDone = m_server->scalar("SELECT chunks_done FROM extraction_runs WHERE uid = 'run-1'").value_or("");
    EXPECT_EQ(backendDone, c.written ? "3" : "0");
    EXPECT_EQ(localText("SELECT chunks_done FROM extraction_runs WHERE uid = 'run-1'"), c.written ? "3" : "0");
    EXPECT_NE(localText("SELECT id FROM extraction_runs WHERE uid = 'run-1'"), "NULL");
    if (c.written && c.backendChange.is_null()) {
        EXPECT_EQ(iso(m_server->scalar("SELECT last_continued_at FROM extraction_runs WHERE uid = 'run-1'").value_or("")),
                  continued)
            << "the backend's time is sent back as it was, not cut to the second";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractionRunPushTest,
    ::testing::Values(
        RunPushCase{"unchanged", ExtractionTrigger::scheduled, false, nullptr, 1, 0, true},
        RunPushCase{"afterARestart", ExtractionTrigger::scheduled, true, nullptr, 0, 0, false},
        RunPushCase{"continuedElsewhere", ExtractionTrigger::scheduled, false,
                    {{"last_continued_at", "2024-05-01T11:00:00.000000+00:00"}}, 1, 0, false},
        RunPushCase{"partialCancelled", ExtractionTrigger::manual, false, {{"status", "partial"}, {"error", "cancelled"}}, 1,
                    0, true},
        RunPushCase{"doneOnTheBackend", ExtractionTrigger::scheduled, false, {{"status", "done"}}, 1, 0, false},
        RunPushCase{"assistantRun", ExtractionTrigger::agent, true,
                    {{"last_continued_at", "2024-05-01T11:00:00.000000+00:00"}}, 0, 1, true}),
    [](const ::testing::TestParamInfo<RunPushCase>& info) { return std::string(info.param.name); });

//! Saves under a clock the test moves.
class ExtractionSaveSyncTest : public ExtractionPullTest
{
protected:
    async::FakeClock m_clock;
};

TEST_F(ExtractionSaveSyncTest, ASaveIsPushedAtOnceAndItsSyncPullsOnlyOnceThePullBeforeIsOldEnough)
{
    await(repo().sync());
    insertRemotely("ai_record_changes", changeRow("ch-elsewhere"));
    deleteRemotely("ai_record_changes", "ch-elsewhere");
    insertRemotely("ai_record_changes", changeRow("ch-other"));

    // Right after a pull: the save goes out, nothing is read again.
    markRequests();
    ExtractionRunPtr run = newRun("run-1", ExtractionTrigger::agent);
    await(repo().saveRun(run));
    ASSERT_TRUE(spinUntil([&] { return localText("SELECT id FROM extraction_runs WHERE uid = 'run-1'") != "NULL"; }))
        << "pushed by the save's own sync";
    EXPECT_EQ(count("extraction_runs", "POST"), 1u);
    EXPECT_EQ(queries("sync_deletions").size(), 0u);
    EXPECT_EQ(queries("ai_record_changes").size(), 0u);
    EXPECT_EQ(queries("extraction_runs").size(), 0u);
    EXPECT_EQ(localUids("ai_record_changes"), std::vector<std::string>{});

    // Once the last pull is old enough, the next save's sync pulls before its push: the
    // other device's change and its deletion are seen.
    m_clock.advance(ExtractionRepository::kPullAfterSaveEvery);
    markRequests();
    const std::vector<ExtractionRun> local = await(repo().runsByUids({QStringLiteral("run-1")}));
    ASSERT_EQ(local.size(), 1u);
    auto edited = std::make_shared<ExtractionRun>(local[0]);
    edited->setChunksDone(2);
    await(repo().saveRun(edited));
    ASSERT_TRUE(spinUntil([&] {
        return m_server->scalar("SELECT chunks_done FROM extraction_runs WHERE uid = 'run-1'").value_or("") == "2";
    })) << "the edit reaches the backend";
    ASSERT_TRUE(spinUntil([&] { return localText("SELECT id FROM extraction_runs WHERE uid = 'run-1'") != "NULL"; }));
    EXPECT_EQ(queries("sync_deletions").size(), 1u);
    EXPECT_EQ(localUids("ai_record_changes"), std::vector<std::string>{"ch-other"});
}

class ExtractionDeclineTest : public ExtractionPullTest
{
protected:
    void SetUp() override
    {
        ExtractionPullTest::SetUp();
        insertRemotely("ai_record_changes", changeRow("ch-1"));
        insertRemotely("ai_record_changes", changeRow("ch-2"));
        ASSERT_TRUE(await(repo().sync()));
    }
    bool onBackend(const char* uid) { return remoteRows("ai_record_changes", std::string("uid = '") + uid + "'").size() == 1; }

    async::FakeClock m_clock;
};

TEST_F(ExtractionDeclineTest, ADeclinedChangeLeavesTheBackendAfterItsHoldAndASyncFollowsAfterSevenSeconds)
{
    EXPECT_EQ(await(repo().declineChanges({"ch-1", "ch-unknown"})), QSet<QString>{"ch-1"});
    EXPECT_EQ(localText("SELECT status FROM ai_record_changes WHERE uid = 'ch-1'"), "rejected");
    EXPECT_EQ(localText("SELECT reviewed_by FROM ai_record_changes WHERE uid = 'ch-1'"), m_userId);
    m_clock.advance(std::chrono::seconds(5));
    await(repo().sync());
    EXPECT_TRUE(onBackend("ch-1")) << "inside the hold";
    m_clock.advance(std::chrono::seconds(1));
    markRequests();
    await(repo().sync());
    EXPECT_FALSE(onBackend("ch-1"));
    EXPECT_EQ(localUids("ai_record_changes"), std::vector<std::string>{"ch-2"});
    EXPECT_EQ(count("ai_record_changes", "DELETE"), 1u);

    EXPECT_EQ(repo().pendingDeclineTimers(), 1u);
    markRequests();
    m_clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(spinUntil([&] { return count("extraction_runs", "GET") == 1; })) << "the sync seven seconds after";
    EXPECT_EQ(repo().pendingDeclineTimers(), 0u);
    // That sync is still under way; one more waits its turn behind it, so that none is left
    // in flight when the repository goes at the end of the test.
    await(repo().sync());
}

TEST_F(ExtractionDeclineTest, AnUndoWithinTheHoldKeepsTheChange)
{
    await(repo().declineChanges({"ch-1"}));
    m_clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(await(repo().undoDeclineChanges({"ch-1", "ch-2"})), QSet<QString>{"ch-1"});
    m_clock.advance(std::chrono::seconds(10));
    await(repo().sync());
    EXPECT_TRUE(onBackend("ch-1"));
    EXPECT_EQ(localText("SELECT status FROM ai_record_changes WHERE uid = 'ch-1'"), "pending");
    EXPECT_EQ(localText("SELECT reviewed_by FROM ai_record_changes WHERE uid = 'ch-1'"), "NULL");
}

TEST_F(ExtractionDeclineTest, AChangeAcceptedOnAnotherDesktopDuringTheHoldIsNotDeleted)
{
    await(repo().declineChanges({"ch-1"}));
    updateRemotely("ai_record_changes", "ch-1", {{"status", "saved"}});
    m_clock.advance(std::chrono::seconds(6));
    await(repo().sync());
    EXPECT_TRUE(onBackend("ch-1"));
    EXPECT_EQ(remoteRows("ai_record_changes", "uid = 'ch-1'")[0]["status"], "saved");
    EXPECT_EQ(localText("SELECT status FROM ai_record_changes WHERE uid = 'ch-1'"), "saved") << "the backend's row wins";
    EXPECT_NE(localText("SELECT id FROM ai_record_changes WHERE uid = 'ch-1'"), "NULL");
}

TEST_F(ExtractionDeclineTest, LeavingAWorkspaceDeletesItsDeclinesAtOnceAndARestartNeedsNoHold)
{
    await(repo().declineChanges({"ch-1"}));
    await(repo().flushBeforeLeaving(m_org));
    EXPECT_FALSE(onBackend("ch-1"));
    EXPECT_EQ(localUids("ai_record_changes"), std::vector<std::string>{"ch-2"});

    // Declined before the program last started: no known decline time, no hold.
    await(repo().declineChanges({"ch-2"}));
    restartRepository();
    await(repo().sync());
    EXPECT_FALSE(onBackend("ch-2"));

    // A repository never initialised does nothing.
    repo().reset();
    markRequests();
    await(repo().flushBeforeLeaving(m_org));
    EXPECT_EQ(count("ai_record_changes", "DELETE"), 0u);
}

TEST_F(ExtractionPullTest, SettingsSavedTakeTheBackendRowsUidAndThePullReportsOnlyRealChanges)
{
    ExtractionAgent::Make make;
    make.uid = QStringLiteral("agent-mine");
    make.enabled = true;
    ExtractionAgent mine(m_org, QString::fromStdString(m_userId), std::move(make), systemWallClock());
    const ExtractionAgent stored = await(repo().saveAgent(mine, true));
    EXPECT_EQ(stored.uid(), "agent-mine");
    EXPECT_TRUE(stored.nextRunAt().has_value());
    EXPECT_EQ(remoteRows("extraction_agents")[0]["uid"], "agent-mine");
    EXPECT_FALSE(await(repo().sync())) << "the saved settings come back unchanged";

    // Another desktop replaced the row under another uid.
    deleteRemotely("extraction_agents", "agent-mine");
    insertRemotely("extraction_agents", {{"uid", "agent-theirs"}, {"organisation", m_org.toStdString()},
                                         {"user_uid", m_userId}, {"enabled", false}, {"collections", json::array()},
                                         {"cadence_minutes", 60}});
    EXPECT_TRUE(await(repo().sync()));
    ASSERT_TRUE(await(repo().agentForMember()).has_value());
    EXPECT_EQ(await(repo().agentForMember())->uid(), "agent-theirs");
    EXPECT_FALSE(await(repo().sync()));

    const ExtractionAgent again = await(repo().saveAgent(mine, false));
    EXPECT_EQ(again.uid(), "agent-theirs");
    EXPECT_EQ(localUids("extraction_agents"), std::vector<std::string>{"agent-theirs"});

    // Signed out: the settings are left alone, the rest of the sync runs.
    m_member.reset();
    markRequests();
    insertRemotely("extraction_coverage", coverageRow("cv-1", "!a"));
    EXPECT_TRUE(await(repo().sync()));
    EXPECT_EQ(count("extraction_agents", "GET"), 0u);
    EXPECT_EQ(localUids("extraction_agents"), std::vector<std::string>{"agent-theirs"});
    EXPECT_FALSE(await(repo().agentForMember()).has_value());
}

TEST_F(ExtractionPullTest, TheMemberKeysTheSettingsAndTheActingUserStampsWhatIsSaved)
{
    m_acting = QStringLiteral("membership-user");
    ExtractionAgent::Make make;
    make.uid = QStringLiteral("agent-mine");
    const ExtractionAgent stored =
        await(repo().saveAgent(ExtractionAgent(m_org, QString::fromStdString(m_userId), std::move(make), systemWallClock()),
                               false));
    EXPECT_EQ(stored.userUid(), QString::fromStdString(m_userId));
    EXPECT_EQ(m_server->scalar("SELECT updated_by FROM extraction_agents WHERE uid = 'agent-mine'"), "membership-user");

    ExtractionRunPtr run = newRun("run-1", ExtractionTrigger::agent);
    await(repo().saveRun(run));
    EXPECT_EQ(run->updatedByUid(), "membership-user");
    insertRemotely("ai_record_changes", changeRow("ch-1"));
    await(repo().sync());
    await(repo().declineChanges({"ch-1"}));
    EXPECT_EQ(localText("SELECT reviewed_by FROM ai_record_changes WHERE uid = 'ch-1'"), "membership-user");
    EXPECT_EQ(m_server->scalar("SELECT updated_by FROM extraction_runs WHERE uid = 'run-1'"), "membership-user");
}

TEST_F(ExtractionPullTest, RoomsAreRefreshedFromTheBackendAndAnEmptySetAsksNothing)
{
    insertRemotely("extraction_coverage", coverageRow("cv-1", "!a,b\")"));
    insertRemotely("extraction_coverage", coverageRow("cv-2", "!other"));
    insertRemotely("extraction_room_states", stateRow("st-1", "!a,b\")"));
    markRequests();
    await(repo().refreshRooms({}, m_org));
    EXPECT_EQ(count("extraction_coverage", "GET") + count("extraction_room_states", "GET"), 0u);
    await(repo().refreshRooms({QStringLiteral("!a,b\")")}, m_org));
    EXPECT_EQ(localUids("extraction_coverage"), std::vector<std::string>{"cv-1"});
    EXPECT_EQ(localUids("extraction_room_states"), std::vector<std::string>{"st-1"});
}

TEST_F(ExtractionPullTest, NoWorkspaceFailsTheSyncAndItsReads)
{
    m_org.clear();
    EXPECT_THROW(await(repo().sync()), StateError);
    EXPECT_THROW(await(repo().changesForOrganisation()), StateError);
    EXPECT_FALSE(await(repo().agentForMember()).has_value());
    EXPECT_TRUE(await(repo().runsByUids({})).empty());
}

TEST(ExtractionRepositoryPorts, AnUnsetLocalStoreRetirementOrSettingsFailsAtConstructionNamingIt)
{
    const std::function<LocalExtractionRepository&()> local = []() -> LocalExtractionRepository& {
        throw StateError("not reached");
    };
    const std::function<void(const ExtractionRepository*)> retire = [](const ExtractionRepository*) {};
    const std::function<settings::LocalAppRepository&()> store = []() -> settings::LocalAppRepository& {
        throw StateError("not reached");
    };
    struct Case
    {
        bool local, retire, settings;
        std::string unset;
    };
    const std::vector<Case> cases = {
        {false, true, true, "local"},
        {true, false, true, "retire"},
        {true, true, false, "settings"},
        {false, false, false, "local, retire, settings"},
    };
    for (const Case& c : cases) {
        ExtractionRepository::Collaborators collaborators;
        if (c.local)
            collaborators.local = local;
        if (c.retire)
            collaborators.retire = retire;
        if (c.settings)
            collaborators.settings = store;
        try {
            ExtractionRepository repository(std::move(collaborators));
            ADD_FAILURE() << "built without " << c.unset;
        } catch (const ArgumentError& e) {
            EXPECT_EQ(std::string(e.what()), "ExtractionRepository: required ports unset: " + c.unset);
        }
    }
    const auto noDatabase = []() -> database::DatabaseService& { throw StateError("not reached"); };
    expectEachFailsNamingItsPorts({
        {[] { LocalExtractionRepository store({}, {}, {}); },
         "LocalExtractionRepository: required ports unset: database, retire"},
        {[&noDatabase] { LocalExtractionRepository store(noDatabase, {}, {}); },
         "LocalExtractionRepository: required ports unset: retire"},
        {[] { LocalExtractionRepository store({}, {}, [](const LocalExtractionRepository*) {}); },
         "LocalExtractionRepository: required ports unset: database"},
        {[] { RemoteExtractionRepository remote({}); }, "RemoteExtractionRepository: required ports unset: backend"},
    });
}

} // namespace
} // namespace pellum::test
