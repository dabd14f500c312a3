/*
 * Converts chat links to and from JSON, hashes them and merges two lists of them. Equality and
 * hash take in all five members, whereas the merge identifies a link by room and event alone, so
 * two links can be unequal and still count as the same message.
 */
#include "services/collection/models/RecordChat.h"

#include "services/collection/models/JsonRead_p.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QSet>

namespace pellum::collection {

RecordChat RecordChat::fromJson(const Json& json)
{
    jsonread::object(json, "A record chat");
    RecordChat chat;
    chat.roomId = jsonread::text(json, "room_id");
    chat.eventId = jsonread::text(json, "event_id");
    chat.teamMemberUid = jsonread::text(json, "team_member_uid");
    chat.createdAt = jsonread::time(json, "created_at");
    chat.updatedAt = jsonread::optionalTime(json, "updated_at");
    return chat;
}

Json RecordChat::toJson() const
{
    Json out = Json::object();
    out["room_id"] = roomId.toStdString();
    out["event_id"] = eventId.toStdString();
    out["team_member_uid"] = teamMemberUid.toStdString();
    out["created_at"] = utils::isoTimeText(createdAt);
    out["updated_at"] = updatedAt ? Json(utils::isoTimeText(*updatedAt)) : Json(nullptr);
    return out;
}

// An unset updatedAt hashes as -1.
std::size_t qHash(const RecordChat& chat, std::size_t seed)
{
    return qHashMulti(seed, chat.roomId, chat.eventId, chat.teamMemberUid,
                      static_cast<qint64>(chat.createdAt.time_since_epoch().count()),
                      static_cast<qint64>(chat.updatedAt ? chat.updatedAt->time_since_epoch().count() : -1));
}

// On a clash the entry already in the list wins, along with its member and times. Existing (r1,
// e1) merged with added (r1, e1), (r1, e2), (r1, e2) gives two links.
std::vector<RecordChat> mergeRecordChats(const std::vector<RecordChat>& existing, const std::vector<RecordChat>& added)
{
    std::vector<RecordChat> merged = existing;
    QSet<std::pair<QString, QString>> seen;
    for (const RecordChat& chat : merged)
        seen.insert({chat.roomId, chat.eventId});
    for (const RecordChat& chat : added)
        if (!seen.contains({chat.roomId, chat.eventId})) {
            // Recorded at once, so that a repeat within added is dropped too.
            seen.insert({chat.roomId, chat.eventId});
            merged.push_back(chat);
        }
    return merged;
}

} // namespace pellum::collection
