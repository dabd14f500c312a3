#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One row of the crypto store's session table; the native core owns its content.
struct CryptoSessionRow
{
    QByteArray sessionId;
    QByteArray senderKey;
    QByteArray data;

    static constexpr const char* kClassName = "CryptoSessionRow";
    static const database::TableInfo& info()
    {
        static const database::TableInfo kInfo{"session", {"session_id"}, {}, {"sessionId", "senderKey", "data"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Blob>(&CryptoSessionRow::sessionId, "session_id", "sessionId"),
            database::field<database::codecs::Blob>(&CryptoSessionRow::senderKey, "sender_key", "senderKey"),
            database::field<database::codecs::Blob>(&CryptoSessionRow::data, "data", "data"));
        return kFields;
    }

    bool operator==(const CryptoSessionRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of session.
class CryptoSessionCompanion : public Companion<CryptoSessionRow>
{
public:
    //! The required columns present, every other column absent.
    static CryptoSessionCompanion insert(const QByteArray& sessionId, const QByteArray& senderKey, const QByteArray& data)
    {
        CryptoSessionCompanion c;
        c.set(&CryptoSessionRow::sessionId, sessionId);
        c.set(&CryptoSessionRow::senderKey, senderKey);
        c.set(&CryptoSessionRow::data, data);
        return c;
    }
    QString toString() const { return Companion::toString("CryptoSessionCompanion"); }
};

using CryptoSessionTable = Table<CryptoSessionRow>;

inline std::size_t qHash(const CryptoSessionRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
