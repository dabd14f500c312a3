/*
 * Keeps secrets in an ordinary map in memory, so each operation finishes at once and hands back an
 * already completed Future; read goes through peek, which gives the same answer without a Future.
 */
#include "services/supabase/SecretStore.h"

namespace pellum::supabase {

Future<std::optional<std::string>> InMemorySecretStore::read(const std::string& key)
{
    return Future<std::optional<std::string>>::ready(peek(key));
}

Future<void> InMemorySecretStore::write(const std::string& key, const std::string& value)
{
    // Assignment replaces a value already stored under the key.
    m_values[key] = value;
    return Future<void>::ready();
}

Future<void> InMemorySecretStore::remove(const std::string& key)
{
    m_values.erase(key);
    return Future<void>::ready();
}

std::optional<std::string> InMemorySecretStore::peek(const std::string& key) const
{
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

} // namespace pellum::supabase
