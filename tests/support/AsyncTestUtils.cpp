#include "tests/support/AsyncTestUtils.h"

#include "core/async/Scheduler.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <algorithm>

namespace pellum::test {

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        waitForEvents(std::min(std::chrono::milliseconds(10),
            std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0))));
        async::Scheduler::drain();
    }
    return true;
}

void waitForEvents(std::chrono::milliseconds most)
{
    // Without an event to wake it, the timer ends the wait; every resumption a worker
    // thread completes is posted as an event, so a wait for one ends when it comes.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(most);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        async::Scheduler::drain();
    }
}

} // namespace pellum::test
