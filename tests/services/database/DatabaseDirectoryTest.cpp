/*
 * Checks that resolving the data folder follows XDG_DATA_HOME as it stands at the moment of the
 * call, while the shared lookup keeps its first answer when the variable changes later. Both tests
 * put the variable back before their expectations run.
 */
#include "services/database/DatabaseDirectory.h"

#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::database;

TEST(DatabaseDirectoryTest, FollowsXdgDataHome)
{
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    const QString resolved = DatabaseDirectory::resolve();
    // A null array means the variable was unset, which differs from set but empty, so it is
    // removed instead of written back.
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);

    EXPECT_TRUE(resolved.startsWith(home.path() + QLatin1Char('/'))) << resolved.toStdString();
    EXPECT_TRUE(resolved.endsWith(QCoreApplication::applicationName())) << resolved.toStdString();
}

TEST(DatabaseDirectoryTest, LooksUpOnceAndJoinsFileNames)
{
    // This lookup has to come before the variable changes.
    const QString first = test::await(DatabaseDirectory::get());
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/somewhere/else");
    const QString second = test::await(DatabaseDirectory::get());
    const QString file = test::await(DatabaseDirectory::file(QStringLiteral("app.sqlite")));
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);

    EXPECT_EQ(first, second);
    EXPECT_EQ(file, first + QDir::separator() + QStringLiteral("app.sqlite"));
}
