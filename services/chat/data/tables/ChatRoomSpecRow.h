/*
 * Maps chat_room_specs, which keeps capability documents under an id that rooms refer to through
 * roomSpecId. The row describes its columns in fields() for the shared row helpers, and the
 * companion carries a partial write.
 */
#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief A room capability document (JSON) that rooms point to.
struct ChatRoomSpecRow
{
    QString id;
    // Held as text and neither parsed nor checked here, so two documents that differ just in white
    // space count as different rows.
    QString content;
    QDateTime createdTime;

    static constexpr const char* kClassName = "ChatRoomSpecRow";
    static const database::TableInfo& info()
    {
        // The creation time is missing from the last list, in line with insert, which does not ask
        // for it.
        static const database::TableInfo kInfo{"chat_room_specs", {"id"}, {}, {"id", "content"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Text>(&ChatRoomSpecRow::id, "id", "id"),
            database::field<database::codecs::Text>(&ChatRoomSpecRow::content, "content", "content"),
            database::field<database::codecs::Millis>(&ChatRoomSpecRow::createdTime, "created_time", "createdTime"));
        return kFields;
    }

    bool operator==(const ChatRoomSpecRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of chat_room_specs.
class ChatRoomSpecsCompanion : public Companion<ChatRoomSpecRow>
{
public:
    //! The required columns present, every other column absent.
    static ChatRoomSpecsCompanion insert(const QString& id, const QString& content)
    {
        // createdTime stays unset, so an INSERT made from this leaves the column to the table's
        // own default unless the caller sets it.
        ChatRoomSpecsCompanion c;
        c.set(&ChatRoomSpecRow::id, id);
        c.set(&ChatRoomSpecRow::content, content);
        return c;
    }
    QString toString() const { return Companion::toString("ChatRoomSpecsCompanion"); }
};

using ChatRoomSpecsTable = Table<ChatRoomSpecRow>;

// Covers the content as well as the id, so changing a row that is already a hash key makes it
// unfindable.
inline std::size_t qHash(const ChatRoomSpecRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
