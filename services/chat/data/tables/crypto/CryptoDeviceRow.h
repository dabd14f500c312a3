#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One row of the crypto store's device table; the native core owns its content.
struct CryptoDeviceRow
{
    QByteArray userId;
    QByteArray deviceId;
    QByteArray data;

    static constexpr const char* kClassName = "CryptoDeviceRow";
    static const database::TableInfo& info()
    {
        static const database::TableInfo kInfo{"device", {"user_id", "device_id"}, {}, {"userId", "deviceId", "data"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Blob>(&CryptoDeviceRow::userId, "user_id", "userId"),
            database::field<database::codecs::Blob>(&CryptoDeviceRow::deviceId, "device_id", "deviceId"),
            database::field<database::codecs::Blob>(&CryptoDeviceRow::data, "data", "data"));
        return kFields;
    }

    bool operator==(const CryptoDeviceRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of device.
class CryptoDeviceCompanion : public Companion<CryptoDeviceRow>
{
public:
    //! The required columns present, every other column absent.
    static CryptoDeviceCompanion insert(const QByteArray& userId, const QByteArray& deviceId, const QByteArray& data)
    {
        CryptoDeviceCompanion c;
        c.set(&CryptoDeviceRow::userId, userId);
        c.set(&CryptoDeviceRow::deviceId, deviceId);
        c.set(&CryptoDeviceRow::data, data);
        return c;
    }
    QString toString() const { return Companion::toString("CryptoDeviceCompanion"); }
};

using CryptoDeviceTable = Table<CryptoDeviceRow>;

inline std::size_t qHash(const CryptoDeviceRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
