#pragma once

#include "services/location/service/BackendLocationService.h"

#include <functional>

namespace pellum::supabase {
class SupabaseClient;
}

namespace pellum::location {

//! \brief The place procedures through the backend client that \a client gives at each
//! call (read afresh, so a new sign-in is used).
PlaceProcedureCall backendPlaceProcedures(std::function<supabase::SupabaseClient&()> client);

} // namespace pellum::location
