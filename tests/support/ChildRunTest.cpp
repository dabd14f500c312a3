// A child run of a test binary that the test kills leaves its temporary folders in the
// parent's folder, which takes them along when it goes.
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/ChildRun.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

// The parent passes the mark file's path in this environment variable. In an ordinary run of the
// binary it is unset, and the child's test skips itself.
constexpr const char* kChildMark = "PELLUM_CHILD_RUN_TEST_MARK";

//! The child's side: makes a temporary folder as a fixture would, names it in the mark
//! file, then waits to be killed.
TEST(ChildRunChild, MakesATemporaryFolderAndWaits)
{
    if (qEnvironmentVariableIsEmpty(kChildMark))
        GTEST_SKIP() << "the child of ChildRunTest; it runs only as that test's child process";
    // QTemporaryDir follows TMPDIR, which childRunEnvironment points at the parent's folder. Its
    // destructor would remove the folder, but a killed process never gets that far.
    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    QFile mark(qEnvironmentVariable(kChildMark));
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.write(QFile::encodeName(own.path()));
    // QFile buffers the write; closing pushes the path out to where the parent's polling can see
    // it.
    mark.close();
    // 600 sleeps of 100 ms bound the child's life to about a minute if the kill never comes.
    for (int i = 0; i < 600; ++i)
        QThread::msleep(100);
}

TEST(ChildRunTest, AKilledChildsTemporaryFolderGoesWithTheParentsFolder)
{
    // Declared outside the block because it is checked after dir's destructor has removed the
    // parent's folder.
    QString childFolder;
    {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString markPath = dir.filePath(QStringLiteral("mark"));
        QProcessEnvironment env = childRunEnvironment(dir.path());
        env.insert(QString::fromLatin1(kChildMark), markPath);
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ChildRunChild.*")});
        ASSERT_TRUE(child.waitForStarted());
        // QFileInfo gives size 0 for a missing file as well as an empty one, so this waits until
        // the path itself is written.
        ASSERT_TRUE(spinUntil([&] { return QFileInfo(markPath).size() > 0; })) << "the child made no temporary folder";
        child.kill();
        // The plain wait is enough here, as no event loop runs between the kill and this call to
        // take the child's end first.
        ASSERT_TRUE(child.waitForFinished());
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

        QFile mark(markPath);
        ASSERT_TRUE(mark.open(QIODevice::ReadOnly));
        childFolder = QFile::decodeName(mark.readAll());
        // Checked while dir still exists: without it, the last check would also pass for a folder
        // that the child had removed.
        EXPECT_TRUE(QFileInfo(childFolder).isDir()) << "the killed child removed its folder itself";
        EXPECT_EQ(QFileInfo(childFolder).absolutePath(), QFileInfo(dir.path()).absoluteFilePath())
            << "the child's temporary folder is outside the parent's: " << childFolder.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(childFolder)) << "the killed child's folder outlived the parent's";
}

TEST(ChildRunTest, AChildThatEndedWhileTheEventLoopRanHasEnded)
{
    QProcess child;
    bool ended = false;
    QObject::connect(&child, &QProcess::finished, [&ended] { ended = true; });
    child.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(spinUntil([&] { return ended; }));
    // Qt took the end in the event loop: the plain wait no longer sees it.
    EXPECT_FALSE(child.waitForFinished(100));
    // The process state is already NotRunning, so this is true without a wait.
    EXPECT_TRUE(childEnded(child, 100));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}

TEST(ChildRunTest, ARunningChildIsWaitedForAndOneThatRunsOnIsNotEnded)
{
    QProcess quick;
    quick.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.2; exit 3")});
    ASSERT_TRUE(quick.waitForStarted());
    EXPECT_TRUE(childEnded(quick, 30000));
    // The code 3 shows that the shell ran to its own end and was not cut off.
    EXPECT_EQ(quick.exitCode(), 3);

    QProcess slow;
    slow.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30")});
    ASSERT_TRUE(slow.waitForStarted());
    EXPECT_FALSE(childEnded(slow, 100));
    slow.kill();
    EXPECT_TRUE(childEnded(slow));
}

} // namespace
} // namespace pellum::test
