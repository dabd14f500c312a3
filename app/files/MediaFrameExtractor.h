#pragma once

#include "core/ui/VideoThumbnailUtils.h"

namespace pellum::app {

//! \brief The video views' frame extraction: the media library's frame of a local video,
//! written as a JPEG on a worker.
class MediaFrameExtractor : public ui::VideoFrameExtractor
{
public:
    using ui::VideoFrameExtractor::VideoFrameExtractor;

    //! A \a maxHeight of 0 bounds the frame by \a maxWidth alone.
    Future<int> imageThumb(const QString& input, const QString& output, int positionMs, int maxWidth, int maxHeight) override;
};

} // namespace pellum::app
