#include "services/chat/utils/MxcUtils.h"

#include "services/chat/api/MatrixApi.h"
#include "services/chat/api/MatrixException.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/service/ChatService.h"

namespace pellum::chat {

MatrixApi& MxcUtils::api()
{
    (void)ChatService::instance();
    return ChatRepository::instance().api();
}

std::optional<MediaDownload> MxcUtils::uri() const
{
    return uri(api());
}

std::optional<MediaDownload> MxcUtils::uri(const MatrixApi& api) const
{
    try {
        return api.downloadMedia(m_contentUri);
    } catch (const MatrixException&) {
        return std::nullopt;
    }
}

} // namespace pellum::chat
