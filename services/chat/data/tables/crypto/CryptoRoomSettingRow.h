#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One row of the crypto store's room_settings table; the native core owns its content.
struct CryptoRoomSettingRow
{
    QByteArray roomId;
    QByteArray data;

    static constexpr const char* kClassName = "CryptoRoomSettingRow";
    static const database::TableInfo& info()
    {
        static const database::TableInfo kInfo{"room_settings", {"room_id"}, {}, {"roomId", "data"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Blob>(&CryptoRoomSettingRow::roomId, "room_id", "roomId"),
            database::field<database::codecs::Blob>(&CryptoRoomSettingRow::data, "data", "data"));
        return kFields;
    }

    bool operator==(const CryptoRoomSettingRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of room_settings.
class CryptoRoomSettingCompanion : public Companion<CryptoRoomSettingRow>
{
public:
    //! The required columns present, every other column absent.
    static CryptoRoomSettingCompanion insert(const QByteArray& roomId, const QByteArray& data)
    {
        CryptoRoomSettingCompanion c;
        c.set(&CryptoRoomSettingRow::roomId, roomId);
        c.set(&CryptoRoomSettingRow::data, data);
        return c;
    }
    QString toString() const { return Companion::toString("CryptoRoomSettingCompanion"); }
};

using CryptoRoomSettingTable = Table<CryptoRoomSettingRow>;

inline std::size_t qHash(const CryptoRoomSettingRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
