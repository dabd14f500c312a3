/*
 * Turns a deletion outcome into its qualified name, one literal per enumerator.
 */
#include "services/user/models/DeleteUserResult.h"

namespace pellum::user {

QString toString(DeleteUserResult result)
{
    switch (result) {
    case DeleteUserResult::success:
        return QStringLiteral("DeleteUserResult.success");
    case DeleteUserResult::notLoggedIn:
        return QStringLiteral("DeleteUserResult.notLoggedIn");
    case DeleteUserResult::isSuperAdmin:
        return QStringLiteral("DeleteUserResult.isSuperAdmin");
    case DeleteUserResult::remoteDeletionFailed:
        return QStringLiteral("DeleteUserResult.remoteDeletionFailed");
    case DeleteUserResult::failure:
        return QStringLiteral("DeleteUserResult.failure");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; it then
    // reads as a failure.
    return QStringLiteral("DeleteUserResult.failure");
}

} // namespace pellum::user
