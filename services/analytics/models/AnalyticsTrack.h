#pragma once

#include "services/analytics/models/AnalyticsEvent.h"
#include "services/analytics/models/AnalyticsValue.h"

#include <functional>

namespace pellum::analytics {

//! \brief Where an area sends its product events: an event of the catalogue and its typed
//! properties, in the order the sender set them. The composition root binds it to the
//! program's one analytics service; it never waits and never fails its caller.
using AnalyticsTrack = std::function<void(AnalyticsEvent event, const AnalyticsProperties& properties)>;

} // namespace pellum::analytics
