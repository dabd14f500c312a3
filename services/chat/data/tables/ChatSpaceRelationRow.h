/*
 * Maps chat_space_relations, where a row links one space to one child room. The pair of ids
 * identifies the link, so a room can sit in several spaces and a space can hold several rooms.
 * fields() drives the shared row helpers, and the companion carries partial writes.
 */
#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief A link from a space to one of its child rooms.
struct ChatSpaceRelationRow
{
    QString spaceId;
    QString childRoomId;
    bool suggested = false;
    // Absent when no time is recorded for the link; readers have to check before using it.
    std::optional<QDateTime> addedAt;

    static constexpr const char* kClassName = "ChatSpaceRelationRow";
    static const database::TableInfo& info()
    {
        // Both columns are needed to name a row: (A, X) and (A, Y) are two links of the same
        // space.
        static const database::TableInfo kInfo{"chat_space_relations", {"space_id", "child_room_id"}, {}, {"spaceId", "childRoomId"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Text>(&ChatSpaceRelationRow::spaceId, "space_id", "spaceId"),
            database::field<database::codecs::Text>(&ChatSpaceRelationRow::childRoomId, "child_room_id", "childRoomId"),
            database::field<database::codecs::Bool>(&ChatSpaceRelationRow::suggested, "suggested", "suggested"),
            database::field<database::codecs::Opt<database::codecs::Millis>>(&ChatSpaceRelationRow::addedAt, "added_at", "addedAt"));
        return kFields;
    }

    // Includes suggested and addedAt, so two versions of the same link compare unequal when just
    // the suggestion changed.
    bool operator==(const ChatSpaceRelationRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of chat_space_relations.
class ChatSpaceRelationsCompanion : public Companion<ChatSpaceRelationRow>
{
public:
    //! The required columns present, every other column absent.
    static ChatSpaceRelationsCompanion insert(const QString& spaceId, const QString& childRoomId)
    {
        // Both ids are QString, so swapped arguments would still compile and store the link the
        // wrong way round. The space comes first.
        ChatSpaceRelationsCompanion c;
        c.set(&ChatSpaceRelationRow::spaceId, spaceId);
        c.set(&ChatSpaceRelationRow::childRoomId, childRoomId);
        return c;
    }
    QString toString() const { return Companion::toString("ChatSpaceRelationsCompanion"); }
};

using ChatSpaceRelationsTable = Table<ChatSpaceRelationRow>;

inline std::size_t qHash(const ChatSpaceRelationRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
