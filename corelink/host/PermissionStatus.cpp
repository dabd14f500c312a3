/*
 * Gives the enum values their text names for messages and logs; the wire uses the index instead.
 */
#include "corelink/host/PermissionStatus.h"

namespace pellum::corelink::host {

QString toString(PermissionStatus status)
{
    // Without a default case, compilers can warn when a new state lacks a name here.
    switch (status) {
    case PermissionStatus::unauthorised:
        return QStringLiteral("PermissionStatus.unauthorised");
    case PermissionStatus::authorised:
        return QStringLiteral("PermissionStatus.authorised");
    case PermissionStatus::blocked:
        return QStringLiteral("PermissionStatus.blocked");
    case PermissionStatus::restricted:
        return QStringLiteral("PermissionStatus.restricted");
    case PermissionStatus::limited:
        return QStringLiteral("PermissionStatus.limited");
    }
    // Reached only by a number outside the enum, such as PermissionStatus(7).
    return QStringLiteral("PermissionStatus.unauthorised");
}

QString toString(AlertResult result)
{
    switch (result) {
    case AlertResult::confirmed:
        return QStringLiteral("AlertResult.confirmed");
    case AlertResult::cancelled:
        return QStringLiteral("AlertResult.cancelled");
    case AlertResult::dismissed:
        return QStringLiteral("AlertResult.dismissed");
    }
    // As above, a number outside the enum falls back to a fixed name, here that of a dismissed
    // alert.
    return QStringLiteral("AlertResult.dismissed");
}

} // namespace pellum::corelink::host
