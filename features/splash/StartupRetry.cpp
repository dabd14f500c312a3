/*
 * Counts start-up failures in a row and derives from them the wait before the next attempt.
 */
#include "features/splash/StartupRetry.h"

#include <algorithm>

namespace pellum::splash {

void StartupRetry::failed(QString error, Duration at)
{
    ++m_failures;
    m_lastError = std::move(error);
    m_failedAt = at;
}

void StartupRetry::succeeded()
{
    m_failures = 0;
    m_lastError.clear();
}

QString StartupRetry::notice() const
{
    return m_failures >= kFailuresShown ? m_lastError : QString();
}

StartupRetry::Duration StartupRetry::waitAt(Duration now) const
{
    if (m_failures == 0)
        return Duration(0);
    Duration pause = kFirstPause;
    // The fifth failure doubles 500 four times, to 8000. Stopping at the cap keeps a long run of
    // failures from overflowing.
    for (int i = 1; i < m_failures && pause < kLongestPause; ++i)
        pause *= 2;
    pause = std::min(pause, kLongestPause);
    return std::max(Duration(0), m_failedAt + pause - now);
}

} // namespace pellum::splash
