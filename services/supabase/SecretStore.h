#pragma once

#include "core/async/Future.h"
#include "core/errors/Errors.h"

#include <map>
#include <optional>
#include <string>

namespace pellum::supabase {

//! \brief No system keystore answers on this machine: none is installed or running.
//! Every other keystore failure is a plain RecoverableError of that call.
class KeystoreUnavailable : public RecoverableError
{
public:
    using RecoverableError::RecoverableError;
};

//! \brief Where secrets (the backend session's tokens) are kept between runs. Never a
//! plain preference file.
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    //! None when nothing is stored under \a key.
    virtual Future<std::optional<std::string>> read(const std::string& key) = 0;
    virtual Future<void> write(const std::string& key, const std::string& value) = 0;
    //! Removing an absent key succeeds.
    virtual Future<void> remove(const std::string& key) = 0;
};

//! \brief Keeps secrets for the life of the object; for tests and for runs without a keystore.
class InMemorySecretStore : public SecretStore
{
public:
    Future<std::optional<std::string>> read(const std::string& key) override;
    Future<void> write(const std::string& key, const std::string& value) override;
    Future<void> remove(const std::string& key) override;

    //! What is stored right now, for tests.
    std::optional<std::string> peek(const std::string& key) const;

private:
    std::map<std::string, std::string> m_values;
};

} // namespace pellum::supabase
