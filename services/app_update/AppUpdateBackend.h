#pragma once

#include "core/async/Future.h"

#include <QtCore/QJsonValue>

#include <optional>

namespace pellum::supabase {
class PostgrestClient;
}

namespace pellum::app_update {

//! The `data_b` of the row "app_update" in the table `config` of \a config (a handle on
//! the "config" schema), or none when the backend has no such row. Request failures are
//! passed on; the caller's time limit and fail-open rule apply.
Future<std::optional<QJsonValue>> fetchAppUpdateRow(const supabase::PostgrestClient& config);

} // namespace pellum::app_update
