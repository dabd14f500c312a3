#pragma once

#include "core/async/Clock.h"
#include "features/assistant/state/AssistantTexts.h"

#include <QtCore/QString>

namespace pellum::assistant {

//! The worked time of a turn as the footer shows it, from its whole seconds: under a minute
//! `varnel.duration.seconds` ({seconds}), else `varnel.duration.minutes` ({minutes} and the
//! remaining {seconds}, 0 to 59). 59.9 s reads as 59 seconds, 61 s as 1 minute 1 second.
QString varnelDuration(const AssistantTexts& texts, async::Clock::Duration worked);

} // namespace pellum::assistant
