#pragma once

#include "core/ui/VideoThumbnailUtils.h"
#include "services/files/bindings/MediaCalls.h"

namespace pellum::app {

//! \brief The video views' frame extraction: the media library's frame of a local video,
//! written as a JPEG on a worker.
class MediaFrameExtractor : public ui::VideoFrameExtractor
{
public:
    //! Extracts through \a media.
    explicit MediaFrameExtractor(files::MediaCalls media, QObject* parent = nullptr)
        : ui::VideoFrameExtractor(parent), m_media(std::move(media))
    {
    }

    //! A \a maxHeight of 0 bounds the frame by \a maxWidth alone.
    Future<int> imageThumb(const QString& input, const QString& output, int positionMs, int maxWidth, int maxHeight) override;

private:
    files::MediaCalls m_media;
};

} // namespace pellum::app
