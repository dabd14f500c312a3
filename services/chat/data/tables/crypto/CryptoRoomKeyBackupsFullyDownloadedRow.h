#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One row of the crypto store's room_key_backups_fully_downloaded table; the native core owns its content.
struct CryptoRoomKeyBackupsFullyDownloadedRow
{
    QByteArray roomId;

    static constexpr const char* kClassName = "CryptoRoomKeyBackupsFullyDownloadedRow";
    static const database::TableInfo& info()
    {
        static const database::TableInfo kInfo{"room_key_backups_fully_downloaded", {"room_id"}, {}, {"roomId"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Blob>(&CryptoRoomKeyBackupsFullyDownloadedRow::roomId, "room_id", "roomId"));
        return kFields;
    }

    bool operator==(const CryptoRoomKeyBackupsFullyDownloadedRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of room_key_backups_fully_downloaded.
class CryptoRoomKeyBackupsFullyDownloadedCompanion : public Companion<CryptoRoomKeyBackupsFullyDownloadedRow>
{
public:
    //! The required columns present, every other column absent.
    static CryptoRoomKeyBackupsFullyDownloadedCompanion insert(const QByteArray& roomId)
    {
        CryptoRoomKeyBackupsFullyDownloadedCompanion c;
        c.set(&CryptoRoomKeyBackupsFullyDownloadedRow::roomId, roomId);
        return c;
    }
    QString toString() const { return Companion::toString("CryptoRoomKeyBackupsFullyDownloadedCompanion"); }
};

using CryptoRoomKeyBackupsFullyDownloadedTable = Table<CryptoRoomKeyBackupsFullyDownloadedRow>;

inline std::size_t qHash(const CryptoRoomKeyBackupsFullyDownloadedRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
