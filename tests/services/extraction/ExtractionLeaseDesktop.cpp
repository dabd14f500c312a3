// The other program of the lease tests, started as a child process over its own data
// directory: another desktop of the same member, or the next start of a killed program.
#include "tests/services/extraction/LeaseCallsFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QFile>

namespace pellum::test {
namespace {

using namespace extraction;
using Rooms = QSet<QString>;

//! Over the store in PELLUM_EXTRACTION_CHILD_DIR, PELLUM_EXTRACTION_CHILD_MODE says what
//! it does; what it has to tell goes into the file PELLUM_EXTRACTION_CHILD_MARK.
//! "hold" claims the agent lease, saves it with its run, leases two rooms for that run,
//! writes the mark and waits to be killed; "start" reads the saved lease as the next start
//! does and writes its JSON text; "claim" and "manual" claim the agent lease as another
//! desktop (a scheduled and a manual claim) and write the claim's reason.
class ExtractionLeaseDesktop : public LeaseCallsTest
{
};

TEST_F(ExtractionLeaseDesktop, Runs)
{
    if (!inChild())
        GTEST_SKIP() << "started by the lease tests as a child process";
    const QString mode = qEnvironmentVariable("PELLUM_EXTRACTION_CHILD_MODE");
    QFile mark(qEnvironmentVariable("PELLUM_EXTRACTION_CHILD_MARK"));
    if (mode == QLatin1String("start")) {
        const std::optional<ExtractionAgentLease> lease = await(repo().savedAgentLease());
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        mark.write(lease ? lease->toJsonString().toUtf8() : QByteArray("none"));
        return;
    }
    if (mode == QLatin1String("claim") || mode == QLatin1String("manual")) {
        const ExtractionAgentClaim claim = await(
            repo().claimAgent(QStringLiteral("DESK2"), mode == QLatin1String("manual"), m_org, "desktop", 240, "tok-desk2"));
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        mark.write(value(claim.reason).toUtf8());
        return;
    }
    ASSERT_EQ(await(repo().claimAgent(QStringLiteral("DEAD"), false, m_org, "desktop", 240, "tok-dead")).reason,
              ExtractionAgentClaimReason::claimed);
    await(repo().saveAgentLease(ExtractionAgentLease{m_org, "tok-dead", QStringLiteral("run-dead")}));
    ASSERT_EQ(await(repo().claimRoomLeases(QStringLiteral("DEAD"), {"!a", "!b"}, "run-dead", 240)), (Rooms{"!a", "!b"}));
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.close();
    spinUntil([] { return false; }, std::chrono::seconds(120)); // killed inside this wait
}

} // namespace
} // namespace pellum::test
