#pragma once

#include "services/supabase/SecretStore.h"

#include <QtCore/QString>

#include <memory>
#include <optional>

namespace pellum::supabase {

//! \brief The system keystore, and on a desktop where none answers or the one that answers
//! cannot store (no default collection, locked), a file that only this user can read.
//!
//! Every call goes to the keystore first. When it reports KeystoreUnavailable (or
//! KeystoreCannotStore) the call is served by the file (mode 0600 in a 0700 folder,
//! written whole to a temporary file that replaces it), and a warning names the file
//! and the keystore's answer once. While the file is in use each
//! call tries the keystore again; once the keystore answers, the file's secrets move into
//! it and the file is deleted. Any other keystore failure fails that call alone. Calls run
//! one at a time.
class FallbackSecretStore : public SecretStore
{
public:
    //! \a keystore is the system keystore; \a file is where secrets go while it is away.
    FallbackSecretStore(std::shared_ptr<SecretStore> keystore, QString file);
    ~FallbackSecretStore() override;

    Future<std::optional<std::string>> read(const std::string& key) override;
    Future<void> write(const std::string& key, const std::string& value) override;
    Future<void> remove(const std::string& key) override;

    //! The file the secrets are in while no system keystore answers; none while the
    //! keystore holds them, and before the first call. The account settings read it.
    std::optional<QString> fallbackFile() const;

    //! "secrets/secrets.json" in the program's data folder.
    static QString defaultFile();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace pellum::supabase
