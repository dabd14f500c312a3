/*
 * Prepares the environment of child processes and waits for their end, keeping no state of its own
 * between calls.
 */
#include "tests/support/ChildRun.h"

namespace pellum::test {

QProcessEnvironment childRunEnvironment(const QString& dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), dir);
    return env;
}

bool childEnded(QProcess& child, int ms)
{
    return child.state() == QProcess::NotRunning || child.waitForFinished(ms);
}

} // namespace pellum::test
