#include "features/autopilot/state/AutopilotDates.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include <chrono>

namespace pellum::autopilot::dates {

namespace {

QDateTime local(utils::Instant time)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

// The texts are English only; the month and day-half names must not follow the system's
// language.
const QLocale& english()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

} // namespace

QDate localDay(utils::Instant time)
{
    return local(time).date();
}

QString monthDay(utils::Instant time)
{
    return english().toString(local(time), QStringLiteral("MMM d"));
}

QString timeOfDay(utils::Instant time)
{
    return english().toString(local(time), QStringLiteral("h:mm AP"));
}

QString when(utils::Instant time)
{
    return monthDay(time) + QLatin1Char(' ') + timeOfDay(time);
}

} // namespace pellum::autopilot::dates
