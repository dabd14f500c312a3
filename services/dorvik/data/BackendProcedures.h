#pragma once

#include "core/async/Future.h"

#include <QtCore/QJsonValue>
#include <QtCore/QString>

#include <functional>

namespace pellum::supabase {
class SupabaseClient;
}

namespace pellum::dorvik {

//! Calls a remote procedure by name in a schema, without parameters, as the signed-in user.
using ProcedureCall = std::function<Future<QJsonValue>(QString name, QString schema)>;

//! \brief Remote procedures through the backend client that \a client gives at each call
//! (read afresh, so a new sign-in is used): its decoded JSON answer, or the client's
//! exception.
ProcedureCall backendProcedures(std::function<supabase::SupabaseClient&()> client);

} // namespace pellum::dorvik
