#pragma once

#include "services/extraction/scheduler/ExtractionScheduler.h"

namespace pellum::notifications {
class NotificationService;
}

namespace pellum::app {

//! The background scheduler's ports over the program's services: the workspace and
//! account, the chat service, the extraction service and repository, the review, the text
//! table and router for the notice, and \a notifications to show it.
//!
//! \a launch starts the session of one cycle. Until the session launcher is bound here,
//! a cycle that reaches its launch ends as failed (logged) and gives its lease back.
extraction::ExtractionScheduler::Ports programSchedulerPorts(
    notifications::NotificationService& notifications,
    std::function<Future<extraction::ExtractionCycleLaunch>(extraction::ExtractionCycleLaunchRequest)> launch = {});

} // namespace pellum::app
