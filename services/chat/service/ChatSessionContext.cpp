#include "services/chat/service/ChatSessionContext.h"

#include "services/chat/data/repository/ChatRepository.h"

namespace pellum::chat {

ChatSessionContext::ChatSessionContext(std::function<ChatRepository&()> repository, std::function<bool()> encryptionReady)
    : m_repository(std::move(repository)), m_encryptionReady(std::move(encryptionReady))
{
}

std::optional<QString> ChatSessionContext::currentUserId() const
{
    return m_repository().userId();
}

bool ChatSessionContext::isEncryptionReady() const
{
    return m_encryptionReady && m_encryptionReady();
}

std::optional<QUrl> ChatSessionContext::homeserver() const
{
    ChatRepository& repository = m_repository();
    if (!repository.isLocalReady())
        return std::nullopt;
    const QUrl address = repository.homeserverUri();
    return address.isEmpty() ? std::nullopt : std::optional<QUrl>(address);
}

std::optional<QString> ChatSessionContext::accessToken() const
{
    return m_repository().accessToken();
}

} // namespace pellum::chat
