#include "services/chat/service/ChatSessionContext.h"

#include "services/chat/data/repository/ChatRepository.h"

namespace pellum::chat {

ChatSessionContext::ChatSessionContext(std::function<ChatRepository&()> repository, std::weak_ptr<bool> alive)
    : m_repository(std::move(repository)), m_alive(std::move(alive))
{
}

std::optional<QString> ChatSessionContext::currentUserId() const
{
    const auto alive = m_alive.lock();
    if (!alive || !*alive)
        return std::nullopt;
    return m_repository().userId();
}

} // namespace pellum::chat
