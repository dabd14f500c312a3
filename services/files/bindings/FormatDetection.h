#pragma once

#include "services/files/models/FileKinds.h"

#include <QtCore/QString>

#include <chrono>
#include <optional>

namespace pellum::files {

//! \brief What the native format detection read from a file's content. The default value
//! is the answer for a file that could not be read: kind other, no audio codec, nothing
//! else.
struct FormatDetection
{
    FileType fileType = FileType::other;
    AudioCodec audioCodec = AudioCodec::none;
    std::optional<QString> documentFormat;
    std::optional<ImageContainer> imageContainer;
    std::optional<VideoContainer> videoContainer;
    std::optional<VideoCodec> videoCodec;
    std::optional<AudioContainer> audioContainer;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<int> bitrate;
    std::optional<std::chrono::microseconds> duration;

    bool operator==(const FormatDetection&) const = default;
};

} // namespace pellum::files
