#pragma once

#include "core/async/Future.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <chrono>
#include <memory>

namespace pellum::ui {

//! \brief One video player: opens a media paused at its start, plays, pauses and seeks,
//! and reports its playing flag, position and length.
//!
//! Sources are local file paths or addresses that need no credentials: authenticated media
//! reaches a player through the program's own client (a loopback address or a cached file).
class VideoPlayer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    //! Opens \a source without starting playback; fails when the player cannot open it.
    virtual Future<void> open(QString source) = 0;
    virtual void playOrPause() = 0;
    virtual void pause() = 0;
    virtual void seek(std::chrono::milliseconds position) = 0;
    //! Ends the player; errors of the disposal are the caller's to ignore.
    virtual Future<void> dispose() = 0;
    virtual bool isPlaying() const = 0;

signals:
    void playingChanged(bool playing);
    void positionChanged(qint64 milliseconds);
    void lengthChanged(qint64 milliseconds);
};

//! Disposes \a player in a task of its own and deletes it once done, so that closing a
//! viewer never waits for the player; errors of the disposal are ignored.
void disposeLater(std::unique_ptr<VideoPlayer> player);

} // namespace pellum::ui
