// Seen working: two desktops of one member, each over its own data directory (this
// program and a child), share the agent lease through the backend stand-in; another run,
// played by @supabase/postgrest-js, holds two rooms; this desktop's lease holder gets the
// others, and its commits carry the lease token only for the leased run.
#include "services/extraction/runner/ExtractionLeaseHolder.h"
#include "tests/services/extraction/LeaseCallsFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QProcess>

#include <cstdlib>
#include <iostream>
#include <map>

namespace pellum::test {
namespace {

using namespace extraction;
using Rooms = QSet<QString>;

class ExtractionLeaseSeenTest : public LeaseCallsTest
{
protected:
    //! The bodies of the calls of \a procedure from now on; those not printed yet are
    //! printed as the stand-in received them.
    std::vector<json> logged(const std::string& procedure)
    {
        const auto requests = m_server->requests("/rest/v1/rpc/" + procedure);
        for (std::size_t i = m_printed[procedure]; i < requests.size(); ++i)
            std::cout << "request log: POST " << requests[i].path << " " << requests[i].body << std::endl;
        m_printed[procedure] = requests.size();
        return bodies(procedure);
    }

    std::map<std::string, std::size_t> m_printed;
};

TEST_F(ExtractionLeaseSeenTest, TwoDesktopsShareTheAgentLeaseAndTheHolderGetsOnlyTheRoomsNoOtherRunHolds)
{
    const char* script = std::getenv("PELLUM_EXTRACTION_LEASE_CHECK");
    if (!script)
        GTEST_SKIP() << "runs under ctest's extraction_lease_seen_check, which names the postgrest-js script";
    QTemporaryDir secondDesktop;
    markCalls();

    // The first desktop claims; the second's scheduled claim reads leased, its manual one
    // asks for a hand-over, and the first learns it at its next renewal.
    ASSERT_EQ(await(repo().claimAgent(QStringLiteral("DESK1"), false, m_org, "desktop", 240, "tok-desk1")).reason,
              ExtractionAgentClaimReason::claimed);
    EXPECT_EQ(runDesktop(secondDesktop.path(), "claim", false), "leased");
    EXPECT_EQ(runDesktop(secondDesktop.path(), "manual", false), "handoff_requested");
    const ExtractionAgentRenewal renewal = await(repo().renewAgent(m_org, 240, "tok-desk1"));
    EXPECT_TRUE(renewal.ok);
    EXPECT_TRUE(renewal.handoffRequested);
    const auto claims = logged("v1_extraction_claim_agent");
    ASSERT_EQ(claims.size(), 3u);
    EXPECT_EQ(claims[1]["p_device"], "DESK2");
    EXPECT_EQ(claims[2]["p_manual"], true);
    logged("v2_extraction_renew_agent");

    // Another run holds two rooms; the holder of this desktop's run gets the other two.
    backendRun("run-desk1");
    await(repo().saveAgentLease(ExtractionAgentLease{m_org, "tok-desk1", QStringLiteral("run-desk1")}));
    QProcess node;
    node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    node.start(QStringLiteral("node"), {QString::fromUtf8(script), QString::fromStdString(m_server->url()),
                                        QString::fromStdString(m_backend->session()->accessToken), m_org,
                                        QStringLiteral("run-script"), QStringLiteral("!r1"), QStringLiteral("!r2")});
    ASSERT_TRUE(node.waitForFinished(120000));
    ASSERT_EQ(node.exitCode(), 0);
    EXPECT_EQ(json::parse(node.readAllStandardOutput().toStdString(), nullptr, false), json({"!r1", "!r2"}));

    std::unique_ptr<ExtractionLeaseHolder> holder = ExtractionLeaseHolder::forRun("run-desk1", QStringLiteral("DESK1"), repoAccess());
    EXPECT_EQ(await(holder->claim({"!r1", "!r2", "!r3", "!r4"})), (Rooms{"!r3", "!r4"}));
    EXPECT_TRUE(holder->lost().isEmpty());
    EXPECT_EQ(holder->held(), (Rooms{"!r3", "!r4"}));
    logged("v1_extraction_claim_room_leases");

    // Commits of the leased run carry the token; under another run's lease they do not.
    const auto covering = [this](const char* uid, const char* room) {
        json row = coverageRow(uid, room);
        row["created_at"] = "2024-05-01T10:00:00.000Z";
        return ExtractionCoverage::fromJson(Json::parse(row.dump()));
    };
    markCalls();
    await(repo().commitChunkV2({covering("cov-1", "!r3")}, AiCommitPayload(), {}, "run-desk1"));
    repo().setCurrentLease(ExtractionAgentLease{m_org, "tok-desk1", QStringLiteral("run-other")});
    await(repo().commitChunkV2({covering("cov-2", "!r4")}, AiCommitPayload(), {}, "run-desk1"));
    const auto commits = logged("v2_extraction_commit_chunk");
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[0]["p_token"], "tok-desk1");
    EXPECT_FALSE(commits[1].contains("p_token"));
    await(holder->release());
    logged("v1_extraction_release_room_leases");
    EXPECT_EQ(m_server->scalar("SELECT group_concat(room_id) FROM extraction_room_leases WHERE run = 'run-desk1'"),
              std::nullopt);
}

} // namespace
} // namespace pellum::test
