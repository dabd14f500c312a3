/*
 * Asks the given API to prepare the download of the held content URI, turning a `MatrixException`
 * into an empty result.
 */
#include "services/chat/utils/MxcUtils.h"

#include "services/chat/api/MatrixApi.h"
#include "services/chat/api/MatrixException.h"

namespace pellum::chat {

std::optional<MediaDownload> MxcUtils::uri(const MatrixApi& api) const
{
    try {
        return api.downloadMedia(m_contentUri);
    } catch (const MatrixException&) {
        return std::nullopt;
    }
}

} // namespace pellum::chat
