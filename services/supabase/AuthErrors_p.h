#pragma once

#include "services/supabase/HttpClient.h"
#include "services/supabase/SupabaseErrors.h"

#include <exception>

namespace pellum::supabase::detail {

//! The exception an unsuccessful auth answer stands for.
std::exception_ptr authError(const HttpResponse& response);

} // namespace pellum::supabase::detail
