// A program killed with -9 while it holds the agent lease and room leases: its saved
// lease is there for the next start, and its room leases lapse on the backend after four
// minutes, so that another run can take the rooms.
#include "tests/services/extraction/LeaseCallsFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>

namespace pellum::test {
namespace {

using namespace extraction;
using Rooms = QSet<QString>;

//! The child's side, over the store in PELLUM_EXTRACTION_CHILD_DIR. "hold" claims the
//! agent lease, saves it with its run, leases two rooms for that run, writes
//! PELLUM_EXTRACTION_CHILD_MARK and waits to be killed; "start" reads the saved lease as
//! the next start does and writes its JSON text into the mark file.
class ExtractionLeaseKillChild : public LeaseCallsTest
{
};

TEST_F(ExtractionLeaseKillChild, Runs)
{
    if (!inChild())
        GTEST_SKIP() << "the child of ExtractionLeaseKillTest; it runs only as that test's child process";
    const QString mode = qEnvironmentVariable("PELLUM_EXTRACTION_CHILD_MODE");
    QFile mark(qEnvironmentVariable("PELLUM_EXTRACTION_CHILD_MARK"));
    if (mode == QLatin1String("start")) {
        const std::optional<ExtractionAgentLease> lease = await(repo().savedAgentLease());
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        mark.write(lease ? lease->toJsonString().toUtf8() : QByteArray("none"));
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

class ExtractionLeaseKillTest : public LeaseCallsTest
{
protected:
    //! Starts the child in \a mode over \a dir and waits for its mark; kills it there when
    //! \a kill is set, else lets it end. The mark file's text.
    QByteArray child(const QString& dir, const QString& mode, bool kill)
    {
        const QString markPath = dir + QStringLiteral("/lease.mark");
        QFile::remove(markPath);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [key, value] : std::initializer_list<std::pair<const char*, QString>>{
                 {"PELLUM_EXTRACTION_CHILD_DIR", dir},
                 {"PELLUM_EXTRACTION_CHILD_URL", QString::fromStdString(m_server->url())},
                 {"PELLUM_EXTRACTION_CHILD_ORG", m_org},
                 {"PELLUM_EXTRACTION_CHILD_SESSION", QString::fromStdString(m_backend->session()->toJson().dump())},
                 {"PELLUM_EXTRACTION_CHILD_MODE", mode},
                 {"PELLUM_EXTRACTION_CHILD_MARK", markPath}})
            env.insert(QString::fromLatin1(key), value);
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ExtractionLeaseKillChild.Runs"});
        EXPECT_TRUE(process.waitForStarted());
        EXPECT_TRUE(spinUntil([&] { return QFile::exists(markPath); }, std::chrono::seconds(60)));
        if (kill) {
            process.kill();
            EXPECT_TRUE(process.waitForFinished());
            EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        } else {
            EXPECT_TRUE(process.waitForFinished(60000));
            EXPECT_EQ(process.exitCode(), 0);
        }
        QFile mark(markPath);
        EXPECT_TRUE(mark.open(QIODevice::ReadOnly));
        return mark.readAll();
    }
};

TEST_F(ExtractionLeaseKillTest, TheSavedLeaseOutlivesAKillAndTheDeadRunsRoomLeasesLapseAfterFourMinutes)
{
    backendRun("run-dead");
    backendRun("run-next");
    QTemporaryDir dir;
    child(dir.path(), "hold", true);
    EXPECT_EQ(child(dir.path(), "start", false).toStdString(),
              ExtractionAgentLease({m_org, "tok-dead", QStringLiteral("run-dead")}).toJsonString().toStdString());

    EXPECT_EQ(await(repo().claimRoomLeases(std::nullopt, {"!a", "!b", "!c"}, "run-next", 240)), Rooms{"!c"});
    EXPECT_EQ(await(repo().claimAgent(std::nullopt, false, m_org, "desktop", 240, "tok-next")).reason,
              ExtractionAgentClaimReason::leased);
    m_server->setClockOffset(std::chrono::seconds(239));
    EXPECT_EQ(await(repo().claimRoomLeases(std::nullopt, {"!a", "!b"}, "run-next", 240)), Rooms{})
        << "the dead run's leases hold for their four minutes";
    m_server->setClockOffset(std::chrono::seconds(241));
    EXPECT_EQ(await(repo().claimRoomLeases(std::nullopt, {"!a", "!b"}, "run-next", 240)), (Rooms{"!a", "!b"}));
    EXPECT_EQ(await(repo().claimAgent(std::nullopt, false, m_org, "desktop", 240, "tok-next")).reason,
              ExtractionAgentClaimReason::claimed);
    m_server->setClockOffset(std::chrono::seconds(0));
}

} // namespace
} // namespace pellum::test
