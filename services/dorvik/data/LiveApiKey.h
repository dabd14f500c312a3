#pragma once

#include "core/async/Future.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pellum::supabase {
class SecretStore;
}

namespace pellum::dorvik {

//! \brief The live inference mode's provider key: the user's own, kept in the keystore
//! beside the sign-in tokens and never part of the build.
//!
//! load() reads it; the live backend takes it through `key()`, which the program gives the
//! AI repository (`DorvikRepositoryPorts::liveApiKey`). A development run may pass a key in the environment
//! (PELLUM_LIVE_API_KEY): it is used for that run and not stored. The key is never
//! written to a log line.
class LiveApiKey
{
public:
    //! The keystore entry.
    static constexpr const char* kSecretName = "dorvik.live_api_key";
    static constexpr const char* kEnvironmentVariable = "PELLUM_LIVE_API_KEY";

    struct Ports
    {
        //! The keystore of the sign-in tokens; required.
        std::shared_ptr<supabase::SecretStore> secrets;
        //! The key for this run only. Optional: the composition root leaves it unset in a
        //! shipped build.
        std::function<std::optional<QString>()> environment;
    };

    //! Throws ArgumentError without a keystore.
    explicit LiveApiKey(Ports ports);

    //! Reads the key (the environment's, else the keystore's) and uses it from now on; a
    //! keystore that cannot be read leaves no key and fails.
    Future<void> load();
    //! Keeps \a key in the keystore and uses it from now on.
    Future<void> store(QString key);
    //! Removes the key from the keystore and from use.
    Future<void> forget();
    //! Whether a non-empty key is in use.
    bool hasKey() const;
    //! The key in use; none before a load found one, or after forget.
    std::optional<std::string> key() const { return m_key; }

private:
    Ports m_ports;
    std::optional<std::string> m_key;
};

} // namespace pellum::dorvik
