#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One row of the crypto store's identity table; the native core owns its content.
struct CryptoIdentityRow
{
    QByteArray userId;
    QByteArray data;

    static constexpr const char* kClassName = "CryptoIdentityRow";
    static const database::TableInfo& info()
    {
        static const database::TableInfo kInfo{"identity", {"user_id"}, {}, {"userId", "data"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Blob>(&CryptoIdentityRow::userId, "user_id", "userId"),
            database::field<database::codecs::Blob>(&CryptoIdentityRow::data, "data", "data"));
        return kFields;
    }

    bool operator==(const CryptoIdentityRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of identity.
class CryptoIdentityCompanion : public Companion<CryptoIdentityRow>
{
public:
    //! The required columns present, every other column absent.
    static CryptoIdentityCompanion insert(const QByteArray& userId, const QByteArray& data)
    {
        CryptoIdentityCompanion c;
        c.set(&CryptoIdentityRow::userId, userId);
        c.set(&CryptoIdentityRow::data, data);
        return c;
    }
    QString toString() const { return Companion::toString("CryptoIdentityCompanion"); }
};

using CryptoIdentityTable = Table<CryptoIdentityRow>;

inline std::size_t qHash(const CryptoIdentityRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
