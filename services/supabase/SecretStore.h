#pragma once

#include "core/async/Future.h"
#include "core/errors/Errors.h"

#include <map>
#include <optional>
#include <string>

namespace pellum::supabase {

//! \brief No system keystore can keep secrets on this machine: none is installed or
//! running, or the one that answers cannot store (KeystoreCannotStore). Every other
//! keystore failure (the user refused) is a plain RecoverableError of that call.
class KeystoreUnavailable : public RecoverableError
{
public:
    using RecoverableError::RecoverableError;
};

//! \brief A keystore answers but cannot keep secrets here: it has no default collection
//! ("Object does not exist at path /org/freedesktop/secrets/collection/login"), the
//! collection is locked, or it fails without a reason ("Unknown error").
class KeystoreCannotStore : public KeystoreUnavailable
{
public:
    using KeystoreUnavailable::KeystoreUnavailable;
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
