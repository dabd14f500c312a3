/*
 * Bridges the backend's nlohmann JSON and Qt's JSON types by writing one as text and parsing it
 * with the other, and prepares the handle and time filter for pulls of changed rows.
 */
#include "services/user/data/repository/BackendRows_p.h"

#include "core/errors/Errors.h"
#include "services/supabase/SupabaseService.h"
#include "services/user/models/RecordJson.h"

#include <QtCore/QJsonDocument>

namespace pellum::user::backendrows {

Future<supabase::PostgrestClient> publicSchema(supabase::SupabaseService& backend)
{
    Future<void> started = backend.initialize();
    // The wait must come first, since the service's publicSchema throws StateError until it is
    // initialised.
    co_await started;
    co_return backend.publicSchema();
}

QJsonObject toObject(const nlohmann::json& row)
{
    if (!row.is_object())
        throw FormatError("the backend answered a row that is not a JSON object");
    const std::string text = row.dump();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw FormatError("the backend answered a row that could not be read");
    return doc.object();
}

// All or nothing: one row that is not an object fails the whole call. Order is kept, and an empty
// array gives an empty vector.
std::vector<QJsonObject> toObjects(const nlohmann::json& rows)
{
    if (!rows.is_array())
        throw FormatError("the backend answered rows that are not a JSON array");
    std::vector<QJsonObject> out;
    out.reserve(rows.size());
    for (const auto& row : rows)
        out.push_back(toObject(row));
    return out;
}

nlohmann::json fromObject(const QJsonObject& object)
{
    return nlohmann::json::parse(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString());
}

std::string filterTime(const QDateTime& since)
{
    return recordjson::timeText(since).toStdString();
}

void changedSince(supabase::QueryBuilder& query, const QDateTime& since)
{
    const std::string t = filterTime(since);
    // The comparison is strict, so a row stamped exactly at since is left out. Testing both
    // columns also finds a new row that has no update time.
    query.orWhere({{"created_at", "gt", t}, {"updated_at", "gt", t}});
}

} // namespace pellum::user::backendrows
