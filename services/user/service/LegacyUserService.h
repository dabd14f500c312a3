#pragma once

#include "core/async/Future.h"

namespace pellum::user {

//! \brief The stateless user service of the earlier account design.
class LegacyUserService
{
public:
    //! Whether the signed-in user owns any workspace; this design answers no for everyone
    //! (the account settings apply the owner rule themselves). Never fails.
    Future<bool> isSuperAdminAnyOrganisation();
};

} // namespace pellum::user
