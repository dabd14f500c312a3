#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

#include <chrono>

namespace pellum::ui {

//! \brief Takes one still of a video with the video playback library, without a window and
//! without sound.
//!
//! Each grab makes its own player with a fixed configuration: no user configuration, no
//! scripts, no web-video helper, no audio, and only local files and web addresses as
//! sources. Request headers go to the player and nowhere else: they are never logged.
class MpvFrameGrabber
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    static constexpr std::chrono::milliseconds kDurationWait{15000};

    struct Result
    {
        QByteArray jpeg; //!< empty when no still could be had
        double duration = 0; //!< seconds; 0 when none was reported in time
        double position = 0; //!< where the still was taken, seconds
    };

    //! Blocks until done: run it on a worker thread. \a maxWidth bounds the still's width.
    static Result grab(const QString& source, const Headers& headers, int maxWidth, std::chrono::milliseconds durationWait = kDurationWait);

    //! An absolute path of an existing local file, or an http(s) address.
    static bool isAllowedSource(const QString& source);
    //! Half the duration for clips of at most a second, else one second in.
    static double seekPosition(double duration);
    //! The player options every grab uses, name and value.
    static QList<QPair<QByteArray, QByteArray>> playerOptions();
    //! Prepares the process for the library; call once on the UI thread before any grab.
    static void initialize();
};

} // namespace pellum::ui
