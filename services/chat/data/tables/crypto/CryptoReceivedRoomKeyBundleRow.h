#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One row of the crypto store's received_room_key_bundle table; the native core owns its content.
struct CryptoReceivedRoomKeyBundleRow
{
    QByteArray roomId;
    QByteArray senderUserId;
    QByteArray bundleData;

    static constexpr const char* kClassName = "CryptoReceivedRoomKeyBundleRow";
    static const database::TableInfo& info()
    {
        static const database::TableInfo kInfo{"received_room_key_bundle", {}, {}, {"roomId", "senderUserId", "bundleData"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Blob>(&CryptoReceivedRoomKeyBundleRow::roomId, "room_id", "roomId"),
            database::field<database::codecs::Blob>(&CryptoReceivedRoomKeyBundleRow::senderUserId, "sender_user_id", "senderUserId"),
            database::field<database::codecs::Blob>(&CryptoReceivedRoomKeyBundleRow::bundleData, "bundle_data", "bundleData"));
        return kFields;
    }

    bool operator==(const CryptoReceivedRoomKeyBundleRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of received_room_key_bundle.
class CryptoReceivedRoomKeyBundleCompanion : public Companion<CryptoReceivedRoomKeyBundleRow>
{
public:
    //! The required columns present, every other column absent.
    static CryptoReceivedRoomKeyBundleCompanion insert(const QByteArray& roomId, const QByteArray& senderUserId, const QByteArray& bundleData)
    {
        CryptoReceivedRoomKeyBundleCompanion c;
        c.set(&CryptoReceivedRoomKeyBundleRow::roomId, roomId);
        c.set(&CryptoReceivedRoomKeyBundleRow::senderUserId, senderUserId);
        c.set(&CryptoReceivedRoomKeyBundleRow::bundleData, bundleData);
        return c;
    }
    QString toString() const { return Companion::toString("CryptoReceivedRoomKeyBundleCompanion"); }
};

using CryptoReceivedRoomKeyBundleTable = Table<CryptoReceivedRoomKeyBundleRow>;

inline std::size_t qHash(const CryptoReceivedRoomKeyBundleRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
