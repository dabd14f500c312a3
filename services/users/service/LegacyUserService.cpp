/*
 * Answers the super admin question with a ready false, asking no backend.
 */
#include "services/users/service/LegacyUserService.h"

namespace pellum::users {

Future<bool> LegacyUserService::isSuperAdminAnyOrganisation()
{
    return Future<bool>::ready(false);
}

} // namespace pellum::users
