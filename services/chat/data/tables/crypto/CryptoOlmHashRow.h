#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One row of the crypto store's olm_hash table; the native core owns its content.
struct CryptoOlmHashRow
{
    QByteArray data;

    static constexpr const char* kClassName = "CryptoOlmHashRow";
    static const database::TableInfo& info()
    {
        static const database::TableInfo kInfo{"olm_hash", {"data"}, {}, {"data"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Blob>(&CryptoOlmHashRow::data, "data", "data"));
        return kFields;
    }

    bool operator==(const CryptoOlmHashRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of olm_hash.
class CryptoOlmHashCompanion : public Companion<CryptoOlmHashRow>
{
public:
    //! The required columns present, every other column absent.
    static CryptoOlmHashCompanion insert(const QByteArray& data)
    {
        CryptoOlmHashCompanion c;
        c.set(&CryptoOlmHashRow::data, data);
        return c;
    }
    QString toString() const { return Companion::toString("CryptoOlmHashCompanion"); }
};

using CryptoOlmHashTable = Table<CryptoOlmHashRow>;

inline std::size_t qHash(const CryptoOlmHashRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
