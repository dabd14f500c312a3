#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One row of the crypto store's key_requests table; the native core owns its content.
struct CryptoKeyRequestRow
{
    QByteArray requestId;
    std::int64_t sentOut = 0;
    QByteArray data;

    static constexpr const char* kClassName = "CryptoKeyRequestRow";
    static const database::TableInfo& info()
    {
        static const database::TableInfo kInfo{"key_requests", {"request_id"}, {}, {"requestId", "sentOut", "data"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Blob>(&CryptoKeyRequestRow::requestId, "request_id", "requestId"),
            database::field<database::codecs::Integer>(&CryptoKeyRequestRow::sentOut, "sent_out", "sentOut"),
            database::field<database::codecs::Blob>(&CryptoKeyRequestRow::data, "data", "data"));
        return kFields;
    }

    bool operator==(const CryptoKeyRequestRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of key_requests.
class CryptoKeyRequestCompanion : public Companion<CryptoKeyRequestRow>
{
public:
    //! The required columns present, every other column absent.
    static CryptoKeyRequestCompanion insert(const QByteArray& requestId, std::int64_t sentOut, const QByteArray& data)
    {
        CryptoKeyRequestCompanion c;
        c.set(&CryptoKeyRequestRow::requestId, requestId);
        c.set(&CryptoKeyRequestRow::sentOut, sentOut);
        c.set(&CryptoKeyRequestRow::data, data);
        return c;
    }
    QString toString() const { return Companion::toString("CryptoKeyRequestCompanion"); }
};

using CryptoKeyRequestTable = Table<CryptoKeyRequestRow>;

inline std::size_t qHash(const CryptoKeyRequestRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
