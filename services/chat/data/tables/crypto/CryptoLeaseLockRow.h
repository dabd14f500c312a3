#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One row of the crypto store's lease_locks table; the native core owns its content.
struct CryptoLeaseLockRow
{
    QString key;
    QString holder;
    double expiration = 0.0;
    std::int64_t generation = 0;

    static constexpr const char* kClassName = "CryptoLeaseLockRow";
    static const database::TableInfo& info()
    {
        static const database::TableInfo kInfo{"lease_locks", {"key"}, {}, {"key", "holder", "expiration"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Text>(&CryptoLeaseLockRow::key, "key", "key"),
            database::field<database::codecs::Text>(&CryptoLeaseLockRow::holder, "holder", "holder"),
            database::field<database::codecs::Real>(&CryptoLeaseLockRow::expiration, "expiration", "expiration"),
            database::field<database::codecs::Integer>(&CryptoLeaseLockRow::generation, "generation", "generation"));
        return kFields;
    }

    bool operator==(const CryptoLeaseLockRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of lease_locks.
class CryptoLeaseLockCompanion : public Companion<CryptoLeaseLockRow>
{
public:
    //! The required columns present, every other column absent.
    static CryptoLeaseLockCompanion insert(const QString& key, const QString& holder, double expiration)
    {
        CryptoLeaseLockCompanion c;
        c.set(&CryptoLeaseLockRow::key, key);
        c.set(&CryptoLeaseLockRow::holder, holder);
        c.set(&CryptoLeaseLockRow::expiration, expiration);
        return c;
    }
    QString toString() const { return Companion::toString("CryptoLeaseLockCompanion"); }
};

using CryptoLeaseLockTable = Table<CryptoLeaseLockRow>;

inline std::size_t qHash(const CryptoLeaseLockRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
