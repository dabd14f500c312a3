/*
 * Describes the full-text side of room search, where an entry carries only the searchable text.
 * What ties it to a document is the SQLite rowid, which the search joins to
 * room_search_docs.doc_id; that number is no member of the row, so only the change set can carry
 * it.
 */
#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One entry of the room search index.
struct RoomSearchFtRow
{
    QString searchableContent;

    static constexpr const char* kClassName = "RoomSearchFtRow";
    static const database::TableInfo& info()
    {
        static const database::TableInfo kInfo{"room_search_fts", {}, {}, {"searchableContent"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Text>(&RoomSearchFtRow::searchableContent, "searchable_content", "searchableContent"));
        return kFields;
    }

    // Compares the text alone, so entries of two different documents with the same text are equal.
    bool operator==(const RoomSearchFtRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of room_search_fts.
class RoomSearchFtsCompanion : public Companion<RoomSearchFtRow>
{
public:
    //! The required columns present, every other column absent.
    static RoomSearchFtsCompanion insert(const QString& searchableContent)
    {
        // The rowid is still absent here; an entry meant for a certain document needs it set to
        // that doc_id. With rowid 7, the columns come out as searchable_content, then rowid.
        RoomSearchFtsCompanion c;
        c.set(&RoomSearchFtRow::searchableContent, searchableContent);
        return c;
    }
    QString toString() const { return Companion::toString("RoomSearchFtsCompanion"); }
};

using RoomSearchFtsTable = Table<RoomSearchFtRow>;

inline std::size_t qHash(const RoomSearchFtRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
