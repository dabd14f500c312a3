#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One row of the crypto store's outbound_group_session table; the native core owns its content.
struct CryptoOutboundGroupSessionRow
{
    QByteArray roomId;
    QByteArray data;

    static constexpr const char* kClassName = "CryptoOutboundGroupSessionRow";
    static const database::TableInfo& info()
    {
        static const database::TableInfo kInfo{"outbound_group_session", {"room_id"}, {}, {"roomId", "data"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Blob>(&CryptoOutboundGroupSessionRow::roomId, "room_id", "roomId"),
            database::field<database::codecs::Blob>(&CryptoOutboundGroupSessionRow::data, "data", "data"));
        return kFields;
    }

    bool operator==(const CryptoOutboundGroupSessionRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of outbound_group_session.
class CryptoOutboundGroupSessionCompanion : public Companion<CryptoOutboundGroupSessionRow>
{
public:
    //! The required columns present, every other column absent.
    static CryptoOutboundGroupSessionCompanion insert(const QByteArray& roomId, const QByteArray& data)
    {
        CryptoOutboundGroupSessionCompanion c;
        c.set(&CryptoOutboundGroupSessionRow::roomId, roomId);
        c.set(&CryptoOutboundGroupSessionRow::data, data);
        return c;
    }
    QString toString() const { return Companion::toString("CryptoOutboundGroupSessionCompanion"); }
};

using CryptoOutboundGroupSessionTable = Table<CryptoOutboundGroupSessionRow>;

inline std::size_t qHash(const CryptoOutboundGroupSessionRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
