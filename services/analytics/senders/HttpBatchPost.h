#pragma once

#include "services/analytics/senders/PostHogApiProvider.h"

#include <memory>

namespace pellum::supabase {
class HttpClient;
}

namespace pellum::analytics {

//! The batch sender's post over \a http: a JSON POST whose transfer ends after the limit.
//! A new client of its own when \a http is null.
decltype(PostHogApiPorts::post) httpBatchPost(std::shared_ptr<supabase::HttpClient> http = nullptr);

} // namespace pellum::analytics
