#pragma once

//! \file
//! Module `supabase`: the backend session that the core uses for its own requests.

#include <optional>
#include <string>

namespace pellum::corelink {
class NativeCore;
} // namespace pellum::corelink

namespace pellum::corelink::supabase {

//! Sends the build's backend address with \a anonKey.
void initSupabase(NativeCore& core, const std::string& anonKey);
//! Absent when nobody is signed in.
void refreshSupabaseToken(NativeCore& core, const std::optional<std::string>& accessToken);

} // namespace pellum::corelink::supabase
