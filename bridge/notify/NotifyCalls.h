#pragma once

//! \file
//! Module `notify`: the text of message notifications.

#include "bridge/notify/PushRecords.h"
#include "core/async/Future.h"

#include <optional>
#include <string>

namespace pellum::bridge::notify {

Future<std::optional<PushNotification>> renderNotification(const std::string& eventId, const PushLabels& labels);

} // namespace pellum::bridge::notify
