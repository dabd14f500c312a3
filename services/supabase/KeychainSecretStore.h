#pragma once

#include "services/supabase/SecretStore.h"

#include <QtCore/QString>

namespace pellum::supabase {

//! \brief Secrets in the operating system's keystore (Secret Service, Keychain, Credential
//! Manager). Fails with KeystoreUnavailable when no keystore answers, with a
//! RecoverableError when one answers with an error.
class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service);

    Future<std::optional<std::string>> read(const std::string& key) override;
    Future<void> write(const std::string& key, const std::string& value) override;
    Future<void> remove(const std::string& key) override;

private:
    QString m_service;
};

} // namespace pellum::supabase
