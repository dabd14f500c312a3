#pragma once

#include "core/async/Future.h"
#include "services/supabase/PostgrestClient.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>

#include <nlohmann/json.hpp>

#include <vector>

namespace pellum::supabase {
class SupabaseService;
}

namespace pellum::user {

//! \brief What the remote account repositories share: the query handle of schema
//! "public" and the conversions between the API's rows and the records' JSON.
namespace backendrows {

//! Starts \a backend when needed, then gives a "public" handle.
Future<supabase::PostgrestClient> publicSchema(supabase::SupabaseService& backend);
//! FormatError unless \a row is an object.
QJsonObject toObject(const nlohmann::json& row);
//! FormatError unless \a rows is an array of objects.
std::vector<QJsonObject> toObjects(const nlohmann::json& rows);
nlohmann::json fromObject(const QJsonObject& object);
//! Rows created or updated after \a since: or=(created_at.gt.T,updated_at.gt.T).
void changedSince(supabase::QueryBuilder& query, const QDateTime& since);
//! The filter text of a pull's time: UTC, milliseconds, "Z".
std::string filterTime(const QDateTime& since);

} // namespace backendrows

} // namespace pellum::user
