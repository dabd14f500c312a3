/*
 * Saves, restores and orders the positions of a paged pull. The time stays text inside the cursor
 * and is parsed on each comparison or look back, so a malformed text fails there with FormatError.
 */
#include "services/collection/data/repository/SyncCursor.h"

#include "core/errors/Errors.h"

#include <nlohmann/json.hpp>

namespace pellum::collection {

Json SyncCursor::toJson() const
{
    Json out = Json::object();
    out["at"] = at.toStdString();
    out["uid"] = uid ? Json(uid->toStdString()) : Json();
    return out;
}

std::optional<SyncCursor> SyncCursor::fromJson(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto at = json.find("at");
    // Parsed here just as a check: the text is kept as written, and moment() can later parse it
    // again.
    if (at == json.end() || !at->is_string() || !utils::parseIsoTime(at->get<std::string>()))
        return std::nullopt;
    SyncCursor cursor;
    cursor.at = QString::fromStdString(at->get<std::string>());
    if (const auto uid = json.find("uid"); uid != json.end() && uid->is_string())
        cursor.uid = QString::fromStdString(uid->get<std::string>());
    return cursor;
}

utils::Instant SyncCursor::moment() const
{
    const std::optional<utils::Instant> parsed = utils::parseIsoTime(at.toStdString());
    if (!parsed)
        throw FormatError("A sync cursor holds no ISO-8601 time: " + at.toStdString());
    return *parsed;
}

SyncCursor SyncCursor::lookedBack() const
{
    // With 120 seconds, 10:05:00 becomes 10:03:00. The uid is dropped because it belongs to a row
    // at the old time.
    return SyncCursor{QString::fromStdString(utils::isoTimeText(moment() - std::chrono::seconds(kLookBackSeconds))),
                      std::nullopt};
}

bool SyncCursor::isAfter(const SyncCursor& other) const
{
    const utils::Instant mine = moment();
    const utils::Instant theirs = other.moment();
    if (mine != theirs)
        return mine > theirs;
    // At equal times an absent uid counts as empty text and sorts before a real one; equal cursors
    // give false.
    return uid.value_or(QString()).compare(other.uid.value_or(QString())) > 0;
}

QString SyncCursor::toString() const
{
    return QStringLiteral("SyncCursor(") + at + QStringLiteral(", ") + uid.value_or(QStringLiteral("null"))
           + QStringLiteral(")");
}

} // namespace pellum::collection
