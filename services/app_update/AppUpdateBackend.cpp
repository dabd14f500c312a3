#include "services/app_update/AppUpdateBackend.h"

#include "services/supabase/PostgrestClient.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <nlohmann/json.hpp>

namespace pellum::app_update {
namespace {

// QJsonDocument only parses objects and arrays; wrapping keeps a row whose data_b is a
// bare value (which the policy then rejects) instead of turning it into a parse error.
QJsonValue toQJson(const nlohmann::json& value)
{
    const nlohmann::json wrapped = {{"v", value}};
    const QByteArray text = QByteArray::fromStdString(wrapped.dump());
    return QJsonDocument::fromJson(text).object().value(QStringLiteral("v"));
}

} // namespace

Future<std::optional<QJsonValue>> fetchAppUpdateRow(const supabase::PostgrestClient& config)
{
    supabase::QueryBuilder query = config.from("config");
    query.select("data_b").eq("key", "app_update").limit(1).maybeSingle();
    Future<nlohmann::json> request = query.execute();
    const nlohmann::json row = co_await request;
    if (!row.is_object() || !row.contains("data_b"))
        co_return std::nullopt;
    co_return toQJson(row["data_b"]);
}

} // namespace pellum::app_update
