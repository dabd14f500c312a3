#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One row of the crypto store's rooms_pending_key_bundle table; the native core owns its content.
struct CryptoRoomsPendingKeyBundleRow
{
    QByteArray roomId;
    QByteArray data;

    static constexpr const char* kClassName = "CryptoRoomsPendingKeyBundleRow";
    static const database::TableInfo& info()
    {
        static const database::TableInfo kInfo{"rooms_pending_key_bundle", {"room_id"}, {}, {"roomId", "data"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Blob>(&CryptoRoomsPendingKeyBundleRow::roomId, "room_id", "roomId"),
            database::field<database::codecs::Blob>(&CryptoRoomsPendingKeyBundleRow::data, "data", "data"));
        return kFields;
    }

    bool operator==(const CryptoRoomsPendingKeyBundleRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of rooms_pending_key_bundle.
class CryptoRoomsPendingKeyBundleCompanion : public Companion<CryptoRoomsPendingKeyBundleRow>
{
public:
    //! The required columns present, every other column absent.
    static CryptoRoomsPendingKeyBundleCompanion insert(const QByteArray& roomId, const QByteArray& data)
    {
        CryptoRoomsPendingKeyBundleCompanion c;
        c.set(&CryptoRoomsPendingKeyBundleRow::roomId, roomId);
        c.set(&CryptoRoomsPendingKeyBundleRow::data, data);
        return c;
    }
    QString toString() const { return Companion::toString("CryptoRoomsPendingKeyBundleCompanion"); }
};

using CryptoRoomsPendingKeyBundleTable = Table<CryptoRoomsPendingKeyBundleRow>;

inline std::size_t qHash(const CryptoRoomsPendingKeyBundleRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
