#pragma once

//! \file
//! Module `notify`: the text of message notifications.

#include "corelink/notify/PushRecords.h"
#include "core/async/Future.h"

#include <optional>
#include <string>

namespace pellum::corelink {
class NativeCore;
} // namespace pellum::corelink

namespace pellum::corelink::notify {

Future<std::optional<PushNotification>> renderNotification(NativeCore& core,
                                                           const std::string& eventId, const PushLabels& labels);

} // namespace pellum::corelink::notify
