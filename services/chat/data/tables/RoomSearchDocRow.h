/*
 * Holds the text that room search looks through, one row per room or member and source, and builds
 * change sets for it. RoomSearchDataAccess reads these rows, either directly or joined to the
 * index by doc_id. A document can be found by that id or by the combined key of room, member,
 * source and contact, and an upsert tries both.
 */
#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One searchable document of a room or of one of its members.
struct RoomSearchDocRow
{
    // Equals the rowid of the matching room_search_fts entry in the search join, so changing it
    // would detach the document from its index entry.
    std::int64_t docId = 0;
    QString roomMxid;
    QString memberMxid;
    QString source;
    std::int64_t contactId = 0;
    QString details;
    QString searchableContent;

    static constexpr const char* kClassName = "RoomSearchDocRow";
    static const database::TableInfo& info()
    {
        // The third list holds one unique key made of four columns, not four separate keys. Upsert
        // adds an ON CONFLICT clause for doc_id first and then one for this combination.
        static const database::TableInfo kInfo{"room_search_docs", {"doc_id"}, {{"room_mxid", "member_mxid", "source", "contact_id"}}, {"roomMxid", "source", "searchableContent"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Integer>(&RoomSearchDocRow::docId, "doc_id", "docId"),
            database::field<database::codecs::Text>(&RoomSearchDocRow::roomMxid, "room_mxid", "roomMxid"),
            database::field<database::codecs::Text>(&RoomSearchDocRow::memberMxid, "member_mxid", "memberMxid"),
            database::field<database::codecs::Text>(&RoomSearchDocRow::source, "source", "source"),
            database::field<database::codecs::Integer>(&RoomSearchDocRow::contactId, "contact_id", "contactId"),
            database::field<database::codecs::Text>(&RoomSearchDocRow::details, "details", "details"),
            database::field<database::codecs::Text>(&RoomSearchDocRow::searchableContent, "searchable_content", "searchableContent"));
        return kFields;
    }

    bool operator==(const RoomSearchDocRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of room_search_docs.
class RoomSearchDocsCompanion : public Companion<RoomSearchDocRow>
{
public:
    //! The required columns present, every other column absent.
    static RoomSearchDocsCompanion insert(const QString& roomMxid, const QString& source, const QString& searchableContent)
    {
        // doc_id, member_mxid, contact_id and details stay absent, so the database supplies their
        // values on insert. On a conflict over the four-column key, an upsert of this set assigns
        // only "searchable_content", because room_mxid and source belong to the key, and the
        // existing row keeps its doc_id.
        RoomSearchDocsCompanion c;
        c.set(&RoomSearchDocRow::roomMxid, roomMxid);
        c.set(&RoomSearchDocRow::source, source);
        c.set(&RoomSearchDocRow::searchableContent, searchableContent);
        return c;
    }
    QString toString() const { return Companion::toString("RoomSearchDocsCompanion"); }
};

using RoomSearchDocsTable = Table<RoomSearchDocRow>;

inline std::size_t qHash(const RoomSearchDocRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
