// The lease and run-control calls of the repository against the backend stand-in: the
// exact request bodies, how each answer reads, and the saved lease in app_datas.
#include "core/errors/Errors.h"
#include "services/extraction/models/ExtractionAgentEnums.h"
#include "services/settings/LocalAppRepository.h"
#include "tests/services/extraction/LeaseCallsFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <chrono>

namespace pellum::test {
namespace {

using namespace extraction;
using Rooms = QSet<QString>;

TEST_F(LeaseCallsTest, TheAgentLeaseIsClaimedRenewedAndReleasedWithTheExactParameters)
{
    markCalls();
    const ExtractionAgentClaim claim = await(repo().claimAgent(QStringLiteral("DEV1"), false, m_org, "desktop", 240, "tok-1"));
    EXPECT_EQ(claim.reason, ExtractionAgentClaimReason::claimed);
    EXPECT_EQ(claim.leaseDevice, QStringLiteral("DEV1"));
    const ExtractionAgentRenewal renewal = await(repo().renewAgent(m_org, 240, "tok-1"));
    EXPECT_TRUE(renewal.ok);
    EXPECT_FALSE(renewal.handoffRequested);
    await(repo().releaseAgent(true, m_org, "tok-1"));

    const std::string org = m_org.toStdString();
    EXPECT_EQ(bodies("v1_extraction_claim_agent"),
              std::vector<json>{json({{"p_org", org}, {"p_token", "tok-1"}, {"p_device", "DEV1"}, {"p_seconds", 240},
                                      {"p_manual", false}, {"p_platform", "desktop"}})});
    EXPECT_EQ(bodies("v2_extraction_renew_agent"),
              std::vector<json>{json({{"p_org", org}, {"p_token", "tok-1"}, {"p_seconds", 240}})});
    EXPECT_EQ(bodies("v1_extraction_release_agent"),
              std::vector<json>{json({{"p_org", org}, {"p_token", "tok-1"}, {"p_completed", true}})});
    EXPECT_EQ(m_server->scalar("SELECT lease_token FROM extraction_agents WHERE uid = 'agent-1'"), std::nullopt);

    markCalls();
    await(repo().claimAgent(std::nullopt, true, m_org, "desktop", 240, "tok-2"));
    ASSERT_EQ(bodies("v1_extraction_claim_agent").size(), 1u);
    EXPECT_EQ(bodies("v1_extraction_claim_agent")[0]["p_device"], json()) << "no device id: null";
}

struct AgentAnswerCase
{
    const char* body;
    bool fails;
};

class AgentAnswerTest : public LeaseCallsTest, public ::testing::WithParamInterface<AgentAnswerCase>
{
};

TEST_P(AgentAnswerTest, AnObjectOrNullReadsAndAnythingElseFailsTheCall)
{
    for (const char* procedure : {"v1_extraction_claim_agent", "v2_extraction_renew_agent"}) {
        backend::ScriptedAnswer scripted;
        scripted.procedure = procedure;
        scripted.body = GetParam().body;
        m_server->scriptAnswer(scripted);
    }
    Future<ExtractionAgentClaim> claim = repo().claimAgent(std::nullopt, false, m_org, "desktop", 240, "tok");
    Future<ExtractionAgentRenewal> renewal = repo().renewAgent(m_org, 240, "tok");
    if (GetParam().fails) {
        EXPECT_THROW(await(claim), FormatError);
        EXPECT_THROW(await(renewal), FormatError);
        return;
    }
    EXPECT_EQ(await(claim), ExtractionAgentClaim{});
    EXPECT_EQ(await(claim).reason, ExtractionAgentClaimReason::noAgent);
    EXPECT_EQ(await(renewal), (ExtractionAgentRenewal{false, false}));
}

INSTANTIATE_TEST_SUITE_P(Answers, AgentAnswerTest,
                         ::testing::Values(AgentAnswerCase{"null", false}, AgentAnswerCase{"{}", false},
                                           AgentAnswerCase{"[]", true}, AgentAnswerCase{"7", true},
                                           AgentAnswerCase{"\"ok\"", true}));

TEST_F(LeaseCallsTest, ASecondClaimReadsLeasedAndAManualOneAsksTheHolderToHandOver)
{
    ASSERT_EQ(await(repo().claimAgent(QStringLiteral("DEV1"), false, m_org, "desktop", 240, "tok-1")).reason,
              ExtractionAgentClaimReason::claimed);
    const ExtractionAgentClaim leased = await(repo().claimAgent(QStringLiteral("DEV2"), false, m_org, "desktop", 240, "tok-2"));
    EXPECT_EQ(leased.reason, ExtractionAgentClaimReason::leased);
    EXPECT_EQ(leased.leaseDevice, QStringLiteral("DEV1"));
    EXPECT_EQ(await(repo().claimAgent(QStringLiteral("DEV2"), true, m_org, "desktop", 240, "tok-2")).reason,
              ExtractionAgentClaimReason::handoffRequested);
    EXPECT_EQ(await(repo().renewAgent(m_org, 240, "tok-1")), (ExtractionAgentRenewal{true, true}));
}

TEST_F(LeaseCallsTest, AStopRequestEndsTheHoldersNextRenewal)
{
    await(repo().claimAgent(QStringLiteral("DEV1"), false, m_org, "desktop", 240, "tok-1"));
    backendRun("run-1");
    markCalls();
    await(repo().requestStop(m_org, QStringLiteral("run-1")));
    EXPECT_EQ(bodies("v1_extraction_request_stop"),
              std::vector<json>{json({{"p_org", m_org.toStdString()}, {"p_run", "run-1"}})});
    EXPECT_FALSE(await(repo().renewAgent(m_org, 240, "tok-1")).ok);
}

TEST_F(LeaseCallsTest, RoomLeasesAreClaimedRenewedAndReleasedForTheRun)
{
    backendRun("run-1");
    backendRun("run-2");
    markCalls();
    EXPECT_EQ(await(repo().claimRoomLeases(QStringLiteral("DEV1"), {"!b:x", "!a:x"}, "run-1", 240)), (Rooms{"!a:x", "!b:x"}));
    EXPECT_EQ(await(repo().claimRoomLeases(std::nullopt, {"!b:x", "!c:x"}, "run-2", 240)), Rooms{"!c:x"})
        << "a room another run holds is not granted";
    EXPECT_EQ(await(repo().renewRoomLeases({"!a:x", "!b:x", "!c:x"}, "run-1", 240)), (Rooms{"!a:x", "!b:x"}));
    await(repo().releaseRoomLeases(Rooms{"!a:x"}, "run-1"));
    await(repo().releaseRoomLeases(std::nullopt, "run-2"));

    const auto claims = bodies("v1_extraction_claim_room_leases");
    ASSERT_EQ(claims.size(), 2u);
    EXPECT_EQ(claims[0], json({{"p_run", "run-1"}, {"p_rooms", {"!a:x", "!b:x"}}, {"p_device", "DEV1"}, {"p_seconds", 240}}));
    EXPECT_EQ(claims[1]["p_device"], json());
    EXPECT_EQ(bodies("v1_extraction_renew_room_leases"),
              std::vector<json>{json({{"p_run", "run-1"}, {"p_rooms", {"!a:x", "!b:x", "!c:x"}}, {"p_seconds", 240}})});
    const auto releases = bodies("v1_extraction_release_room_leases");
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0], json({{"p_run", "run-1"}, {"p_rooms", {"!a:x"}}}));
    EXPECT_EQ(releases[1], json({{"p_run", "run-2"}, {"p_rooms", nullptr}})) << "none: every room of the run";
    EXPECT_EQ(m_server->scalar("SELECT group_concat(room_id) FROM extraction_room_leases"), "!b:x");
}

TEST_F(LeaseCallsTest, NoRoomsMeanNoRequest)
{
    markCalls();
    const std::size_t before = m_server->requests().size();
    EXPECT_TRUE(await(repo().claimRoomLeases(std::nullopt, {}, "run-1", 240)).isEmpty());
    EXPECT_TRUE(await(repo().renewRoomLeases({}, "run-1", 240)).isEmpty());
    EXPECT_TRUE(await(repo().leasedRooms({}, std::nullopt, m_org)).isEmpty());
    EXPECT_EQ(m_server->requests().size(), before);
}

TEST_F(LeaseCallsTest, SetAnswersReadEachTextOnceAndAnythingButAListAsNothing)
{
    backendRun("run-1");
    backend::ScriptedAnswer list;
    list.procedure = "v1_extraction_claim_room_leases";
    list.body = R"(["!a", "!a", 5, "!b"])";
    m_server->scriptAnswer(list);
    EXPECT_EQ(await(repo().claimRoomLeases(std::nullopt, {"!a"}, "run-1", 240)), (Rooms{"!a", "!b", "5"}));
    backend::ScriptedAnswer object;
    object.procedure = "v1_extraction_close_stale_runs";
    object.body = R"({"closed": ["run-1"]})";
    m_server->scriptAnswer(object);
    EXPECT_TRUE(await(repo().closeStaleRuns(m_org)).isEmpty());
    backend::ScriptedAnswer null;
    null.procedure = "v1_extraction_renew_room_leases";
    null.body = "null";
    m_server->scriptAnswer(null);
    EXPECT_TRUE(await(repo().renewRoomLeases({"!a"}, "run-1", 240)).isEmpty());
}

TEST_F(LeaseCallsTest, StaleRunsAreClosedAndTheirUidsReturned)
{
    insertRemotely("extraction_runs", runRow("run-old"));
    insertRemotely("extraction_runs", runRow("run-fresh"));
    m_server->seed("UPDATE extraction_runs SET heartbeat_at = '2020-01-01T00:00:00.000000+00:00' WHERE uid = 'run-old'");
    markCalls();
    EXPECT_EQ(await(repo().closeStaleRuns(m_org)), Rooms{"run-old"});
    EXPECT_EQ(bodies("v1_extraction_close_stale_runs"), std::vector<json>{json({{"p_org", m_org.toStdString()}})});
}

TEST_F(LeaseCallsTest, LeasedRoomsAreTheAskedRoomsOfOtherRunsWhoseLeasesHaveNotEnded)
{
    backendRun("run-1");
    backendRun("run-2");
    await(repo().claimRoomLeases(std::nullopt, {"!mine"}, "run-1", 240));
    await(repo().claimRoomLeases(std::nullopt, {"!theirs", "!unasked", "!ended"}, "run-2", 240));
    m_server->seed("UPDATE extraction_room_leases SET lease_until = '2020-01-01T00:00:00.000000+00:00' WHERE room_id = '!ended'");
    markRequests();
    EXPECT_EQ(await(repo().leasedRooms({"!mine", "!theirs", "!ended", "!free"}, QStringLiteral("run-1"), m_org)),
              Rooms{"!theirs"});
    EXPECT_EQ(await(repo().leasedRooms({"!mine", "!theirs"}, std::nullopt, m_org)), (Rooms{"!mine", "!theirs"}))
        << "no run left out: this run's own leases count too";
    const auto asked = queries("extraction_room_leases");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].find("run=neq.run-1"), std::string::npos) << asked[0];
    EXPECT_NE(asked[0].find("lease_until=gt."), std::string::npos) << asked[0];
    EXPECT_EQ(asked[1].find("run="), std::string::npos) << asked[1];
}

TEST_F(LeaseCallsTest, LeasedRoomsJudgeTheEndOfALeaseByThisDevicesClock)
{
    backendRun("run-1");
    backendRun("run-2");
    // The backend's clock five minutes behind this device's: a lease another run took
    // just now ends, by this device's clock, a minute ago, so the room reads as free
    // while the backend still refuses it.
    m_server->setClockOffset(std::chrono::minutes(-5));
    await(repo().claimRoomLeases(std::nullopt, {"!early"}, "run-2", 240));
    EXPECT_TRUE(await(repo().leasedRooms({"!early"}, QStringLiteral("run-1"), m_org)).isEmpty());
    EXPECT_TRUE(await(repo().claimRoomLeases(std::nullopt, {"!early"}, "run-1", 240)).isEmpty());

    // The backend's clock ahead instead: a lease that has ended on the backend still reads
    // as held here, while the backend grants the room.
    m_server->setClockOffset(std::chrono::minutes(5));
    await(repo().claimRoomLeases(std::nullopt, {"!late"}, "run-2", 240));
    m_server->setClockOffset(std::chrono::minutes(10));
    EXPECT_EQ(await(repo().leasedRooms({"!late"}, QStringLiteral("run-1"), m_org)), Rooms{"!late"});
    EXPECT_EQ(await(repo().claimRoomLeases(std::nullopt, {"!late"}, "run-1", 240)), Rooms{"!late"});
    m_server->setClockOffset(std::chrono::minutes(0));
}

TEST_F(LeaseCallsTest, TheSavedLeaseIsCurrentBeforeItIsWrittenAndNoneRemovesTheKey)
{
    const ExtractionAgentLease lease{m_org, QStringLiteral("tok-1"), QStringLiteral("run-1")};
    Future<void> saving = repo().saveAgentLease(lease);
    EXPECT_EQ(repo().currentLease(), lease) << "set before the write";
    await(saving);
    EXPECT_EQ(savedLeaseText(), lease.toJsonString().toStdString());
    EXPECT_EQ(await(repo().savedAgentLease()), lease);

    restartRepository();
    m_settings->local().reset();
    EXPECT_EQ(repo().currentLease(), std::nullopt);
    EXPECT_EQ(await(repo().savedAgentLease()), lease) << "kept across a restart";
    EXPECT_EQ(repo().currentLease(), std::nullopt) << "reading does not make it current";

    await(repo().saveAgentLease(std::nullopt));
    EXPECT_EQ(repo().currentLease(), std::nullopt);
    EXPECT_EQ(savedLeaseText(), "");
    EXPECT_EQ(await(repo().savedAgentLease()), std::nullopt);
}

TEST_F(LeaseCallsTest, ASavedLeaseThatDoesNotReadIsNone)
{
    for (const char* text : {"not json", "[]", R"({"org": "o"})", R"({"org": 1, "token": "t"})"}) {
        writeSavedLeaseText(QString::fromLatin1(text));
        EXPECT_EQ(await(repo().savedAgentLease()), std::nullopt) << text;
    }
}

TEST_F(LeaseCallsTest, TheLeaseTokenReachesNoLogLineWhenCallsFail)
{
    LogCapture log;
    const QString token = QStringLiteral("tok-secret-4711");
    await(repo().claimAgent(std::nullopt, false, m_org, "desktop", 240, token));
    await(repo().saveAgentLease(ExtractionAgentLease{m_org, token, QStringLiteral("run-1")}));
    backend::Fault refused;
    refused.pathPrefix = "/rest/v1/rpc/";
    refused.status = 500;
    m_server->addFault(refused);
    EXPECT_ANY_THROW(await(repo().renewAgent(m_org, 240, token)));
    EXPECT_ANY_THROW(await(repo().releaseAgent(false, m_org, token)));
    EXPECT_ANY_THROW(await(repo().commitChunkV2({}, AiCommitPayload(), {}, "run-1")));
    m_server->clearFaults();
    EXPECT_TRUE(await(repo().savedAgentLease()).has_value());
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(token)) << line.toStdString();
}

} // namespace
} // namespace pellum::test
