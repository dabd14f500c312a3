/*
 * Maps one row of tracked_user between two byte-array members and its columns. The static
 * descriptors info() and fields() drive the shared row helpers, so text, JSON and column output
 * come from the same field list. The companion collects the column values of a change.
 */
#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One row of the crypto store's tracked_user table; the native core owns its content.
struct CryptoTrackedUserRow
{
    QByteArray userId;
    QByteArray data;

    static constexpr const char* kClassName = "CryptoTrackedUserRow";
    static const database::TableInfo& info()
    {
        // A function-local static is built once, on the first call, and later calls return the
        // same object.
        static const database::TableInfo kInfo{"tracked_user", {"user_id"}, {}, {"userId", "data"}};
        return kInfo;
    }
    static const auto& fields()
    {
        // Ties each member to its column and key: userId is stored under user_id but keyed userId.
        // A new member must be added here as well as in info().
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Blob>(&CryptoTrackedUserRow::userId, "user_id", "userId"),
            database::field<database::codecs::Blob>(&CryptoTrackedUserRow::data, "data", "data"));
        return kFields;
    }

    bool operator==(const CryptoTrackedUserRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of tracked_user.
class CryptoTrackedUserCompanion : public Companion<CryptoTrackedUserRow>
{
public:
    //! The required columns present, every other column absent.
    static CryptoTrackedUserCompanion insert(const QByteArray& userId, const QByteArray& data)
    {
        CryptoTrackedUserCompanion c;
        c.set(&CryptoTrackedUserRow::userId, userId);
        c.set(&CryptoTrackedUserRow::data, data);
        return c;
    }
    QString toString() const { return Companion::toString("CryptoTrackedUserCompanion"); }
};

using CryptoTrackedUserTable = Table<CryptoTrackedUserRow>;

// QHash and QSet find this overload by argument-dependent lookup, so it must stay in the namespace
// of the row type.
inline std::size_t qHash(const CryptoTrackedUserRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
