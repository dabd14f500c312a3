/*
 * Builds a callable that sends a procedure name and its JSON parameters as an rpc in the "public"
 * schema, holding the client getter rather than a client.
 */
#include "services/location/service/BackendPlaceProcedures.h"

#include "services/supabase/SupabaseClient.h"

#include <nlohmann/json.hpp>

namespace pellum::location {

PlaceProcedureCall backendPlaceProcedures(std::function<supabase::SupabaseClient&()> client)
{
    return [client = std::move(client)](QString name, nlohmann::json params) {
        return client().schema("public").rpc(name.toStdString(), std::move(params));
    };
}

} // namespace pellum::location
