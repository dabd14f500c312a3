#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One row of the crypto store's kv table; the native core owns its content.
struct CryptoKvRow
{
    QString key;
    QByteArray value;

    static constexpr const char* kClassName = "CryptoKvRow";
    static const database::TableInfo& info()
    {
        static const database::TableInfo kInfo{"kv", {"key"}, {}, {"key", "value"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Text>(&CryptoKvRow::key, "key", "key"),
            database::field<database::codecs::Blob>(&CryptoKvRow::value, "value", "value"));
        return kFields;
    }

    bool operator==(const CryptoKvRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of kv.
class CryptoKvCompanion : public Companion<CryptoKvRow>
{
public:
    //! The required columns present, every other column absent.
    static CryptoKvCompanion insert(const QString& key, const QByteArray& value)
    {
        CryptoKvCompanion c;
        c.set(&CryptoKvRow::key, key);
        c.set(&CryptoKvRow::value, value);
        return c;
    }
    QString toString() const { return Companion::toString("CryptoKvCompanion"); }
};

using CryptoKvTable = Table<CryptoKvRow>;

inline std::size_t qHash(const CryptoKvRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
