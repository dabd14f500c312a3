#pragma once

#include "core/async/Clock.h"

#include <QtCore/QString>

namespace pellum::splash {

//! \brief The pause before start-up runs again after it failed: 0.5 s after the first
//! failure, twice as long after each further one, 30 s at most. A successful start
//! forgets the failures.
class StartupRetry
{
public:
    using Duration = async::Clock::Duration;
    static constexpr Duration kFirstPause{500};
    static constexpr Duration kLongestPause{30000};
    //! From this many failures in a row on, the splash shows the last error.
    static constexpr int kFailuresShown = 3;

    //! A start-up failed with \a error at \a at (the clock's time).
    void failed(QString error, Duration at);
    void succeeded();

    int failures() const { return m_failures; }
    //! The last error from the third failure in a row on; empty before.
    QString notice() const;
    //! How long a start-up asked for at \a now waits: the pause after the last failure,
    //! less the time that has passed since.
    Duration waitAt(Duration now) const;

private:
    int m_failures = 0;
    QString m_lastError;
    Duration m_failedAt{0};
};

} // namespace pellum::splash
