/*
 * Holds one optional key in memory and keeps it in step with the secret store. `load` fills the
 * memory copy from the environment port or, failing that, from the store, while `store` and
 * `forget` change the secret store first and the memory copy after.
 */
#include "services/dorvik/data/LiveApiKey.h"

#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "services/supabase/SecretStore.h"

namespace pellum::dorvik {

LiveApiKey::LiveApiKey(Ports ports) : m_ports(std::move(ports))
{
    requirePorts("LiveApiKey", {{"secrets", m_ports.secrets != nullptr}});
}

Future<void> LiveApiKey::load()
{
    // Cleared before anything waits, so a keystore read that throws leaves no key from an earlier
    // load.
    m_key = std::nullopt;
    if (m_ports.environment) {
        const std::optional<QString> given = m_ports.environment();
        // A blank text counts as not given, and the keystore is read instead.
        if (given && !given->trimmed().isEmpty()) {
            m_key = given->trimmed().toStdString();
            qCInfo(lcDorvikInference) << "DORVIK: the live mode uses the key given for this run";
            co_return;
        }
    }
    Future<std::optional<std::string>> reading = m_ports.secrets->read(kSecretName);
    std::optional<std::string> stored = co_await reading;
    if (stored && !stored->empty())
        m_key = std::move(stored);
    qCInfo(lcDorvikInference) << (hasKey() ? "DORVIK: the live mode's key was read from the keystore"
                                           : "DORVIK: no key for the live mode in the keystore");
}

Future<void> LiveApiKey::store(QString key)
{
    const std::string value = key.trimmed().toStdString();
    // If this write throws, the key used so far stays in use.
    co_await m_ports.secrets->write(kSecretName, value);
    m_key = value.empty() ? std::nullopt : std::optional<std::string>(value);
}

Future<void> LiveApiKey::forget()
{
    co_await m_ports.secrets->remove(kSecretName);
    m_key = std::nullopt;
}

bool LiveApiKey::hasKey() const
{
    return m_key.has_value() && !m_key->empty();
}

} // namespace pellum::dorvik
