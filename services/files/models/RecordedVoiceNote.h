#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <chrono>
#include <cstdint>

namespace pellum::files {

//! \brief A finished voice recording, ready to send.
struct RecordedVoiceNote
{
    //! A new random UUID per recording.
    QString id;
    QString path;
    QString fileName;
    std::chrono::milliseconds duration{0};
    std::int64_t size = 0;
    QString mimeType;
    //! The recording's levels, one per sample window.
    QList<int> waveform;
};

} // namespace pellum::files
