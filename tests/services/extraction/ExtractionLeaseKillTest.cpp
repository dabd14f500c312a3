// A program killed with -9 while it holds the agent lease and room leases: its saved
// lease is there for the next start, and its room leases lapse on the backend after four
// minutes, so that another run can take the rooms.
#include "tests/services/extraction/LeaseCallsFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <chrono>

namespace pellum::test {
namespace {

using namespace extraction;
using Rooms = QSet<QString>;

//! The child's side, over the store in PELLUM_EXTRACTION_CHILD_DIR. "hold" claims the
//! agent lease, saves it with its run, leases two rooms for that run, writes
//! PELLUM_EXTRACTION_CHILD_MARK and waits to be killed; "start" reads the saved lease as
//! the next start does and writes its JSON text into the mark file.
TEST_F(LeaseCallsTest, TheSavedLeaseOutlivesAKillAndTheDeadRunsRoomLeasesLapseAfterFourMinutes)
{
    backendRun("run-dead");
    backendRun("run-next");
    QTemporaryDir dir;
    // The child's leases were taken after this and before it marked its hold; the clock
    // is moved from these two instants, so slow child runs do not eat into the margins.
    const auto beforeHold = std::chrono::steady_clock::now();
    runDesktop(dir.path(), "hold", true);
    const auto afterHold = std::chrono::steady_clock::now();
    const auto sinceCeil = [](std::chrono::steady_clock::time_point from) {
        return std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - from);
    };
    const auto sinceFloor = [](std::chrono::steady_clock::time_point from) {
        return std::chrono::floor<std::chrono::seconds>(std::chrono::steady_clock::now() - from);
    };
    EXPECT_EQ(runDesktop(dir.path(), "start", false).toStdString(),
              ExtractionAgentLease({m_org, "tok-dead", QStringLiteral("run-dead")}).toJsonString().toStdString());

    EXPECT_EQ(await(repo().claimRoomLeases(std::nullopt, {"!a", "!b", "!c"}, "run-next", 240)), Rooms{"!c"});
    EXPECT_EQ(await(repo().claimAgent(std::nullopt, false, m_org, "desktop", 240, "tok-next")).reason,
              ExtractionAgentClaimReason::leased);
    // At most 239 s after the leases were taken.
    m_server->setClockOffset(std::chrono::seconds(239) - sinceCeil(beforeHold));
    EXPECT_EQ(await(repo().claimRoomLeases(std::nullopt, {"!a", "!b"}, "run-next", 240)), Rooms{})
        << "the dead run's leases hold for their four minutes";
    // More than 240 s after they were taken.
    m_server->setClockOffset(std::chrono::seconds(241) - sinceFloor(afterHold));
    EXPECT_EQ(await(repo().claimRoomLeases(std::nullopt, {"!a", "!b"}, "run-next", 240)), (Rooms{"!a", "!b"}));
    EXPECT_EQ(await(repo().claimAgent(std::nullopt, false, m_org, "desktop", 240, "tok-next")).reason,
              ExtractionAgentClaimReason::claimed);
    m_server->setClockOffset(std::chrono::seconds(0));
}

} // namespace
} // namespace pellum::test
