/*
 * Gives every caller a ready future holding false.
 */
#include "services/user/service/LegacyUserService.h"

namespace pellum::user {

Future<bool> LegacyUserService::isSuperAdminAnyOrganisation()
{
    return Future<bool>::ready(false);
}

} // namespace pellum::user
