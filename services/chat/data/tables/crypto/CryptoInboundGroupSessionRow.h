#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One row of the crypto store's inbound_group_session table; the native core owns its content.
struct CryptoInboundGroupSessionRow
{
    QByteArray sessionId;
    QByteArray roomId;
    std::int64_t backedUp = 0;
    QByteArray data;
    std::optional<QByteArray> senderKey;
    std::optional<std::int64_t> senderDataType;

    static constexpr const char* kClassName = "CryptoInboundGroupSessionRow";
    static const database::TableInfo& info()
    {
        static const database::TableInfo kInfo{"inbound_group_session", {"session_id"}, {}, {"sessionId", "roomId", "backedUp", "data"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Blob>(&CryptoInboundGroupSessionRow::sessionId, "session_id", "sessionId"),
            database::field<database::codecs::Blob>(&CryptoInboundGroupSessionRow::roomId, "room_id", "roomId"),
            database::field<database::codecs::Integer>(&CryptoInboundGroupSessionRow::backedUp, "backed_up", "backedUp"),
            database::field<database::codecs::Blob>(&CryptoInboundGroupSessionRow::data, "data", "data"),
            database::field<database::codecs::Opt<database::codecs::Blob>>(&CryptoInboundGroupSessionRow::senderKey, "sender_key", "senderKey"),
            database::field<database::codecs::Opt<database::codecs::Integer>>(&CryptoInboundGroupSessionRow::senderDataType, "sender_data_type", "senderDataType"));
        return kFields;
    }

    bool operator==(const CryptoInboundGroupSessionRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of inbound_group_session.
class CryptoInboundGroupSessionCompanion : public Companion<CryptoInboundGroupSessionRow>
{
public:
    //! The required columns present, every other column absent.
    static CryptoInboundGroupSessionCompanion insert(const QByteArray& sessionId, const QByteArray& roomId, std::int64_t backedUp, const QByteArray& data)
    {
        CryptoInboundGroupSessionCompanion c;
        c.set(&CryptoInboundGroupSessionRow::sessionId, sessionId);
        c.set(&CryptoInboundGroupSessionRow::roomId, roomId);
        c.set(&CryptoInboundGroupSessionRow::backedUp, backedUp);
        c.set(&CryptoInboundGroupSessionRow::data, data);
        return c;
    }
    QString toString() const { return Companion::toString("CryptoInboundGroupSessionCompanion"); }
};

using CryptoInboundGroupSessionTable = Table<CryptoInboundGroupSessionRow>;

inline std::size_t qHash(const CryptoInboundGroupSessionRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
