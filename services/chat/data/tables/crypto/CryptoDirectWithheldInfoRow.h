#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One row of the crypto store's direct_withheld_info table; the native core owns its content.
struct CryptoDirectWithheldInfoRow
{
    QByteArray sessionId;
    QByteArray roomId;
    QByteArray data;

    static constexpr const char* kClassName = "CryptoDirectWithheldInfoRow";
    static const database::TableInfo& info()
    {
        static const database::TableInfo kInfo{"direct_withheld_info", {"session_id"}, {}, {"sessionId", "roomId", "data"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Blob>(&CryptoDirectWithheldInfoRow::sessionId, "session_id", "sessionId"),
            database::field<database::codecs::Blob>(&CryptoDirectWithheldInfoRow::roomId, "room_id", "roomId"),
            database::field<database::codecs::Blob>(&CryptoDirectWithheldInfoRow::data, "data", "data"));
        return kFields;
    }

    bool operator==(const CryptoDirectWithheldInfoRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of direct_withheld_info.
class CryptoDirectWithheldInfoCompanion : public Companion<CryptoDirectWithheldInfoRow>
{
public:
    //! The required columns present, every other column absent.
    static CryptoDirectWithheldInfoCompanion insert(const QByteArray& sessionId, const QByteArray& roomId, const QByteArray& data)
    {
        CryptoDirectWithheldInfoCompanion c;
        c.set(&CryptoDirectWithheldInfoRow::sessionId, sessionId);
        c.set(&CryptoDirectWithheldInfoRow::roomId, roomId);
        c.set(&CryptoDirectWithheldInfoRow::data, data);
        return c;
    }
    QString toString() const { return Companion::toString("CryptoDirectWithheldInfoCompanion"); }
};

using CryptoDirectWithheldInfoTable = Table<CryptoDirectWithheldInfoRow>;

inline std::size_t qHash(const CryptoDirectWithheldInfoRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
