/*
 * Passes chat secrets on to the shared store, converting between QString and UTF-8 strings, with
 * one prefix for reads, writes and removals so they meet the same entry.
 */
#include "services/chat/service/ChatKeystoreSecrets.h"

#include "services/supabase/SecretStore.h"

namespace pellum::chat {

namespace {

// The key "abc" is stored as "chat.abc".
std::string keyOf(const QString& key)
{
    return "chat." + key.toStdString();
}

} // namespace

ChatKeystoreSecrets::ChatKeystoreSecrets(std::shared_ptr<supabase::SecretStore> store) : m_store(std::move(store)) {}

Future<std::optional<QString>> ChatKeystoreSecrets::read(QString key)
{
    Future<std::optional<std::string>> pending = m_store->read(keyOf(key));
    const auto value = co_await pending;
    // A missing value stays none, so a caller can tell it from a stored empty string.
    co_return value ? std::optional<QString>(QString::fromStdString(*value)) : std::nullopt;
}

Future<void> ChatKeystoreSecrets::write(QString key, QString value)
{
    Future<void> pending = m_store->write(keyOf(key), value.toStdString());
    co_await pending;
}

Future<void> ChatKeystoreSecrets::remove(QString key)
{
    Future<void> pending = m_store->remove(keyOf(key));
    co_await pending;
}

} // namespace pellum::chat
