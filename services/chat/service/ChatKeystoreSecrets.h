#pragma once

#include "services/chat/data/tables/ChatSecretStore.h"

#include <memory>

namespace pellum::supabase {
class SecretStore;
} // namespace pellum::supabase

namespace pellum::chat {

//! \brief The chat's secrets in the program's secret store (the system keystore), under
//! keys of their own so they never meet the backend session's.
class ChatKeystoreSecrets : public ChatSecretStore
{
public:
    explicit ChatKeystoreSecrets(std::shared_ptr<supabase::SecretStore> store);

    Future<std::optional<QString>> read(QString key) override;
    Future<void> write(QString key, QString value) override;
    Future<void> remove(QString key) override;

private:
    std::shared_ptr<supabase::SecretStore> m_store;
};

} // namespace pellum::chat
