// disposeLater: a closed viewer's player ends in a task of its own, and is deleted once it
// has, or at once when the application ends before the task ran.

#include "core/ui/VideoPlayer.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/ChildRun.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace pellum::test {
namespace {

constexpr const char* kChildVariable = "PELLUM_DISPOSE_LATER_CHILD";

//! What became of one player: disposals, and whether it was deleted after its disposal.
struct PlayerLog
{
    int disposed = 0;
    bool deleted = false;
    bool deletedAfterDisposal = false;
};

class LoggedPlayer : public ui::VideoPlayer
{
public:
    explicit LoggedPlayer(std::shared_ptr<PlayerLog> log) : m_log(std::move(log)) {}
    ~LoggedPlayer() override
    {
        m_log->deleted = true;
        m_log->deletedAfterDisposal = m_log->disposed > 0;
        // The child run's parent reads this line.
        std::fputs("player deleted\n", stdout);
        std::fflush(stdout);
    }
    Future<void> open(QString) override { return Future<void>::ready(); }
    void playOrPause() override {}
    void pause() override {}
    void seek(std::chrono::milliseconds) override {}
    Future<void> dispose() override
    {
        ++m_log->disposed;
        return Future<void>::ready();
    }
    bool isPlaying() const override { return false; }

private:
    std::shared_ptr<PlayerLog> m_log;
};

TEST(DisposeLaterTest, ThePlayerIsDisposedOnceThenDeleted)
{
    auto log = std::make_shared<PlayerLog>();
    ui::disposeLater(std::make_unique<LoggedPlayer>(log));
    EXPECT_EQ(log->disposed, 0) << "the disposal waits for a task of its own";
    // A test's spin is no event loop of its own: deferred deletions are sent by hand.
    ASSERT_TRUE(spinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return log->deleted;
    }));
    EXPECT_EQ(log->disposed, 1);
    EXPECT_TRUE(log->deletedAfterDisposal);
}

// The child: hands a player over and ends at once, so the application is destroyed with the
// disposal's task still waiting.
TEST(DisposeLaterChild, EndsWithThePlayerStillWaiting)
{
    if (qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "runs only as the child of DisposeLaterTest.AnApplicationEndingFirstDeletesThePlayerAndEnds";
    ui::disposeLater(std::make_unique<LoggedPlayer>(std::make_shared<PlayerLog>()));
}

TEST(DisposeLaterTest, AnApplicationEndingFirstDeletesThePlayerAndEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess child;
    QProcessEnvironment env = childRunEnvironment(dir.path());
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DisposeLaterChild.*")});
    ASSERT_TRUE(child.waitForStarted());
    const bool ended = child.waitForFinished(30000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the child hung while its application was destroyed";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_TRUE(child.readAllStandardOutput().contains("player deleted\n"));
}

} // namespace
} // namespace pellum::test
