#pragma once

//! \file
//! The program's calls into the media library. Calls that may take long run on a worker
//! and complete on the UI thread; calls that only read or flip playback and recording
//! state run on the caller's thread, cheap enough to poll from timers. Every library code
//! is handed back unchanged (0 is success). A missing library or entry point fails the
//! call (asynchronously for worker calls), except where a call says otherwise.

#include "core/async/Future.h"
#include "services/files/bindings/FormatDetection.h"

#include <QtCore/QString>

#include <memory>
#include <optional>

namespace pellum::files {

enum class PlayerState { idle, playing, paused, completed, error };

class VarnelMediaBindings;

//! \brief The program's calls into the media library, over the one set of bindings the
//! files wiring opens. A cheap value: copies share the bindings, and a worker call keeps
//! them alive until it ends.
//!
//! A default-made one has no library: it is false, and each call fails with a StateError
//! (asynchronously for worker calls, except where a call says it never fails).
class MediaCalls
{
public:
    MediaCalls() = default;
    explicit MediaCalls(std::shared_ptr<const VarnelMediaBindings> bindings);

    explicit operator bool() const { return bool(m_bindings); }

    //! Never fails: an unreadable file, a library code other than 0 or a missing library all
    //! give the default detection.
    Future<FormatDetection> detectFileFormat(QString path) const;
    Future<int> imageCompress(QString input, QString output, int quality, int maxWidth, int maxHeight) const;
    //! \a maxHeight defaults to \a maxWidth: a box of height 0 would leave no picture.
    Future<int> imageThumb(QString input, QString output, int atMs, int maxWidth,
                           std::optional<int> maxHeight = std::nullopt) const;
    //! AAC at 128,000 bit/s.
    Future<int> audioCompress(QString input, QString output) const;
    //! H.264 at a target of 1,500,000 bit/s within 1280 x 720.
    Future<int> videoCompress(QString input, QString output) const;
    Future<int> audioRemux(QString input, QString output) const;

    Future<int> recorderStart(QString path) const;
    Future<int> recorderStop() const;
    double recorderAmplitude() const;
    double recorderDuration() const;

    Future<int> playerOpen(QString path) const;
    int playerPlay() const;
    int playerPause() const;
    Future<int> playerStop() const;
    int playerSeek(double seconds) const;
    double playerPosition() const;
    double playerDuration() const;
    //! Codes outside 0 to 4 are error.
    PlayerState playerState() const;

    int pdfGetPageCount(const QString& path) const;
    //! -1 on any failure, a missing library included.
    Future<int> pdfPageCountAsync(QString path) const;

private:
    //! The bindings; StateError when there are none.
    const std::shared_ptr<const VarnelMediaBindings>& bindings() const;

    std::shared_ptr<const VarnelMediaBindings> m_bindings;
};

} // namespace pellum::files
