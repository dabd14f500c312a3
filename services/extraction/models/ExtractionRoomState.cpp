/*
 * Turns backend rows into room states, and states into the JSON a chunk commit sends. A row is
 * read key by key into a Make, and the constructor moves that into the members, filling in a uid
 * and a creation time where the Make has none. Open items pass through one pair of list helpers,
 * which leave the form of a single item to the item itself. No method changes a single value after
 * construction; a state changes only by assigning another one to it.
 */
#include "services/extraction/models/ExtractionRoomState.h"

#include "core/errors/Errors.h"
#include "services/extraction/models/BackendRowRead_p.h"
#include "services/extraction/models/JsonFields_p.h"

#include <nlohmann/json.hpp>

#include <QtCore/QUuid>

namespace pellum::extraction {


// A missing update time stays none, whereas a missing uid or creation time is made up here. Two
// states built from the same Make without a uid are therefore not equal.
ExtractionRoomState::ExtractionRoomState(Make make)
    : m_id(make.id),
      m_uid(make.uid ? std::move(*make.uid) : QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_organisation(std::move(make.organisation)),
      m_roomId(std::move(make.roomId)),
      m_collection(std::move(make.collection)),
      m_digest(std::move(make.digest)),
      m_openItems(std::move(make.openItems)),
      m_coveredFromTs(make.coveredFromTs),
      m_coveredFromEventId(std::move(make.coveredFromEventId)),
      m_coveredToTs(make.coveredToTs),
      m_coveredToEventId(std::move(make.coveredToEventId)),
      m_createdByUid(std::move(make.createdByUid)),
      m_updatedByUid(std::move(make.updatedByUid)),
      m_createdAt(make.createdAt.value_or(utils::nowInstant())),
      m_updatedAt(make.updatedAt)
{
}

ExtractionRoomState ExtractionRoomState::fromJson(const Json& json)
{
    if (!json.is_object())
        throw FormatError("A room state row must be a JSON object");
    Make make;
    make.id = jsonfield::optionalBigInteger(json, "id");
    make.uid = jsonfield::text(json, "uid");
    make.organisation = jsonfield::text(json, "organisation");
    make.roomId = jsonfield::text(json, "room_id");
    make.collection = jsonfield::text(json, "collection");
    make.digest = jsonfield::optionalText(json, "digest");
    // A missing key leaves the list empty, and the helper turns null into an empty list too, so
    // such a row still loads.
    if (const auto it = json.find("open_items"); it != json.end())
        make.openItems = openItemsFromJson(*it);
    make.coveredFromTs = rowread::optionalMillis(json, "covered_from_ts");
    make.coveredFromEventId = jsonfield::optionalText(json, "covered_from_event_id");
    make.coveredToTs = rowread::optionalMillis(json, "covered_to_ts");
    make.coveredToEventId = jsonfield::optionalText(json, "covered_to_event_id");
    make.createdByUid = jsonfield::optionalText(json, "created_by");
    make.updatedByUid = jsonfield::optionalText(json, "updated_by");
    make.createdAt = jsonfield::time(json, "created_at");
    make.updatedAt = jsonfield::optionalTime(json, "updated_at");
    return ExtractionRoomState(std::move(make));
}

Json ExtractionRoomState::toCommitJson() const
{
    Json out = Json::object();
    out["room_id"] = m_roomId.toStdString();
    out["collection"] = m_collection.toStdString();
    out["digest"] = jsonfield::textValue(m_digest);
    out["open_items"] = openItemsJson();
    out["covered_from_ts"] = rowread::millisOrNull(m_coveredFromTs);
    out["covered_from_event_id"] = jsonfield::textValue(m_coveredFromEventId);
    out["covered_to_ts"] = rowread::millisOrNull(m_coveredToTs);
    out["covered_to_event_id"] = jsonfield::textValue(m_coveredToEventId);
    out["created_by"] = jsonfield::textValue(m_createdByUid);
    return out;
}

Json ExtractionRoomState::openItemsJson() const
{
    return openItemsJson(m_openItems);
}

Json ExtractionRoomState::openItemsJson(const std::vector<ExtractionOpenItem>& items)
{
    Json out = Json::array();
    for (const ExtractionOpenItem& item : items)
        out.push_back(item.toJson());
    return out;
}

std::vector<ExtractionOpenItem> ExtractionRoomState::openItemsFromJson(const Json& json)
{
    std::vector<ExtractionOpenItem> items;
    if (!json.is_array())
        return items;
    // From a list holding one object, the number 5 and null, only the object becomes an item. An
    // object that the item reader rejects throws out of the loop, so no partial list is returned.
    for (const Json& element : json) {
        if (element.is_object())
            items.push_back(ExtractionOpenItem::fromJson(element));
    }
    return items;
}

// Content is not compared: two copies of a state with different digests or open items are equal as
// long as these three fields agree.
bool ExtractionRoomState::operator==(const ExtractionRoomState& other) const
{
    return m_uid == other.m_uid && m_id == other.m_id && m_updatedAt == other.m_updatedAt;
}

QString ExtractionRoomState::toString() const
{
    return QStringLiteral("ExtractionRoomState(room: ") + m_roomId + QStringLiteral(", collection: ") + m_collection
        + QStringLiteral(", openItems: ") + QString::number(m_openItems.size()) + QStringLiteral(")");
}

// Has to use the same three fields as operator==, since QHash and QSet need equal states to hash
// alike.
std::size_t qHash(const ExtractionRoomState& state, std::size_t seed)
{
    return rowread::identityHash(seed, state.uid(), state.id(), state.updatedAt());
}

} // namespace pellum::extraction
