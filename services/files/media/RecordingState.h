#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <chrono>
#include <optional>

namespace pellum::files {

//! \brief What the recorder is doing, as the live waveform shows it. Immutable: every
//! change publishes a new value.
struct RecordingState
{
    bool isRecording = false;
    std::chrono::milliseconds duration{0};
    //! The latest input levels (0 to 100), oldest first, at most kWaveformLength.
    QList<int> waveform;
    int currentAmplitude = 0;
    std::optional<QDateTime> startTime;
    std::optional<QString> path;

    static constexpr qsizetype kWaveformLength = 120;

    bool operator==(const RecordingState&) const = default;
};

} // namespace pellum::files
