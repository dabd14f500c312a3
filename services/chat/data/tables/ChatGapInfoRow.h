/*
 * Maps a chat_gap_infos row to a plain struct and back. The static info() and fields() describe
 * the table and its columns, and the conversions hand the row to the shared helpers in
 * database::rows. A write starts from the companion, which holds only the values that were set on
 * it.
 */
#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief A hole in a room's locally held timeline ("b": older history is missing).
struct ChatGapInfoRow
{
    // The key column in info(), but not among the values insert() sets, so a new change set
    // carries no id.
    std::int64_t id = 0;
    QString roomId;
    QString direction;
    QString fromToken;
    std::optional<QString> toToken;
    std::optional<QDateTime> lastFetched;
    QDateTime updatedAt;
    // A NULL compared with > or < is not true in SQL, so such a gap is found only by a query
    // without time bounds.
    std::optional<QDateTime> oldestTimestamp;

    static constexpr const char* kClassName = "ChatGapInfoRow";
    static const database::TableInfo& info()
    {
        // Built on the first call and shared afterwards. The last list names the same three
        // members that insert() sets; keep the two in step.
        static const database::TableInfo kInfo{"chat_gap_infos", {"id"}, {{"room_id", "direction", "from_token"}}, {"roomId", "direction", "fromToken"}};
        return kInfo;
    }
    static const auto& fields()
    {
        // The codec has to fit the member's type: Opt around it for a std::optional, Millis for a
        // QDateTime.
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Integer>(&ChatGapInfoRow::id, "id", "id"),
            database::field<database::codecs::Text>(&ChatGapInfoRow::roomId, "room_id", "roomId"),
            database::field<database::codecs::Text>(&ChatGapInfoRow::direction, "direction", "direction"),
            database::field<database::codecs::Text>(&ChatGapInfoRow::fromToken, "from_token", "fromToken"),
            database::field<database::codecs::Opt<database::codecs::Text>>(&ChatGapInfoRow::toToken, "to_token", "toToken"),
            database::field<database::codecs::Opt<database::codecs::Millis>>(&ChatGapInfoRow::lastFetched, "last_fetched", "lastFetched"),
            database::field<database::codecs::Millis>(&ChatGapInfoRow::updatedAt, "updated_at", "updatedAt"),
            database::field<database::codecs::Opt<database::codecs::Millis>>(&ChatGapInfoRow::oldestTimestamp, "oldest_timestamp", "oldestTimestamp"));
        return kFields;
    }

    // Compares every member, so two reads of one gap are unequal once updatedAt has moved, even
    // with the same id.
    bool operator==(const ChatGapInfoRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of chat_gap_infos.
class ChatGapInfosCompanion : public Companion<ChatGapInfoRow>
{
public:
    //! The required columns present, every other column absent.
    static ChatGapInfosCompanion insert(const QString& roomId, const QString& direction, const QString& fromToken)
    {
        ChatGapInfosCompanion c;
        c.set(&ChatGapInfoRow::roomId, roomId);
        c.set(&ChatGapInfoRow::direction, direction);
        c.set(&ChatGapInfoRow::fromToken, fromToken);
        return c;
    }
    QString toString() const { return Companion::toString("ChatGapInfosCompanion"); }
};

using ChatGapInfosTable = Table<ChatGapInfoRow>;

// Found by argument-dependent lookup when the row is a key in QHash or QSet, which also needs the
// operator== above. Equal rows must hash equally.
inline std::size_t qHash(const ChatGapInfoRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
