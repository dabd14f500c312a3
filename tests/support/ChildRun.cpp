#include "tests/support/ChildRun.h"

namespace pellum::test {

QProcessEnvironment childRunEnvironment(const QString& dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), dir);
    return env;
}

} // namespace pellum::test
