#pragma once

//! \file
//! Module `notify`: the text of message notifications.

#include "corelink/notify/PushRecords.h"
#include "core/async/Future.h"

#include <optional>
#include <string>

namespace pellum::corelink::notify {

Future<std::optional<PushNotification>> renderNotification(const std::string& eventId, const PushLabels& labels);

} // namespace pellum::corelink::notify
