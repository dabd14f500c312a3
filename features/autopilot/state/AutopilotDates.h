#pragma once

#include "core/utils/IsoTime.h"

#include <QtCore/QDate>
#include <QtCore/QString>

namespace pellum::autopilot {

//! \brief The autopilot's dates and times of day, in local time and in the fixed English
//! forms its texts are written in ("Mar 4", "9:05 AM").
namespace dates {

//! The local calendar day of \a time.
QDate localDay(utils::Instant time);
//! "Mar 4".
QString monthDay(utils::Instant time);
//! "9:05 AM".
QString timeOfDay(utils::Instant time);
//! "Mar 4 9:05 AM".
QString when(utils::Instant time);

} // namespace dates

} // namespace pellum::autopilot
