#include "services/dorvik/data/BackendProcedures.h"

#include "services/supabase/SupabaseClient.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <nlohmann/json.hpp>

namespace pellum::dorvik {

namespace backend_procedures_local {

Future<QJsonValue> call(supabase::SupabaseClient& client, QString name, QString schema)
{
    Future<nlohmann::json> answer = client.schema(schema.toStdString()).rpc(name.toStdString());
    const nlohmann::json value = co_await answer;
    // Wrapped, so that an answer that is not an object or an array survives the trip.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(nlohmann::json{{"answer", value}}.dump()));
    co_return document.object().value(QStringLiteral("answer"));
}

} // namespace backend_procedures_local

ProcedureCall backendProcedures(std::function<supabase::SupabaseClient&()> client)
{
    return [client = std::move(client)](QString name, QString schema) {
        return backend_procedures_local::call(client(), std::move(name), std::move(schema));
    };
}

} // namespace pellum::dorvik
