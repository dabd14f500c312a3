#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One row of the crypto store's secrets_inbox table; the native core owns its content.
struct CryptoSecretsInboxRow
{
    QByteArray secretName;
    QByteArray secret;

    static constexpr const char* kClassName = "CryptoSecretsInboxRow";
    static const database::TableInfo& info()
    {
        static const database::TableInfo kInfo{"secrets_inbox", {}, {}, {"secretName", "secret"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Blob>(&CryptoSecretsInboxRow::secretName, "secret_name", "secretName"),
            database::field<database::codecs::Blob>(&CryptoSecretsInboxRow::secret, "secret", "secret"));
        return kFields;
    }

    bool operator==(const CryptoSecretsInboxRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of secrets_inbox.
class CryptoSecretsInboxCompanion : public Companion<CryptoSecretsInboxRow>
{
public:
    //! The required columns present, every other column absent.
    static CryptoSecretsInboxCompanion insert(const QByteArray& secretName, const QByteArray& secret)
    {
        CryptoSecretsInboxCompanion c;
        c.set(&CryptoSecretsInboxRow::secretName, secretName);
        c.set(&CryptoSecretsInboxRow::secret, secret);
        return c;
    }
    QString toString() const { return Companion::toString("CryptoSecretsInboxCompanion"); }
};

using CryptoSecretsInboxTable = Table<CryptoSecretsInboxRow>;

inline std::size_t qHash(const CryptoSecretsInboxRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
