/*
 * Answers who is signed in by asking the repository at each call, and stops asking once the
 * watched session object is gone.
 */
#include "services/chat/service/ChatSessionContext.h"

#include "services/chat/data/repository/ChatRepository.h"

namespace pellum::chat {

ChatSessionContext::ChatSessionContext(std::function<ChatRepository&()> repository, const QObject* session)
    : m_repository(std::move(repository)), m_session(session)
{
}

std::optional<QString> ChatSessionContext::currentUserId() const
{
    if (!m_session)
        return std::nullopt;
    return m_repository().userId();
}

} // namespace pellum::chat
