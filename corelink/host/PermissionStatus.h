#pragma once

#include <QtCore/QString>

namespace pellum::corelink::host {

//! The state of one operating-system permission, in wire order.
enum class PermissionStatus { unauthorised, authorised, blocked, restricted, limited };

//! "PermissionStatus." followed by the value's name.
QString toString(PermissionStatus status);

//! The outcome of one native alert, in wire order.
enum class AlertResult { confirmed, cancelled, dismissed };

//! "AlertResult." followed by the value's name.
QString toString(AlertResult result);

} // namespace pellum::corelink::host
