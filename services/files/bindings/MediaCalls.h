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

#include <optional>

namespace pellum::files {

enum class PlayerState { idle, playing, paused, completed, error };

//! Never fails: an unreadable file, a library code other than 0 or a missing library all
//! give the default detection.
Future<FormatDetection> detectFileFormat(QString path);
Future<int> imageCompress(QString input, QString output, int quality, int maxWidth, int maxHeight);
//! \a maxHeight defaults to \a maxWidth: a box of height 0 would leave no picture.
Future<int> imageThumb(QString input, QString output, int atMs, int maxWidth, std::optional<int> maxHeight = std::nullopt);
//! AAC at 128,000 bit/s.
Future<int> audioCompress(QString input, QString output);
//! H.264 at a target of 1,500,000 bit/s within 1280 x 720.
Future<int> videoCompress(QString input, QString output);
Future<int> audioRemux(QString input, QString output);

Future<int> recorderStart(QString path);
Future<int> recorderStop();
double recorderAmplitude();
double recorderDuration();

Future<int> playerOpen(QString path);
int playerPlay();
int playerPause();
Future<int> playerStop();
int playerSeek(double seconds);
double playerPosition();
double playerDuration();
//! Codes outside 0 to 4 are error.
PlayerState playerState();

int pdfGetPageCount(const QString& path);
//! -1 on any failure, a missing library included.
Future<int> pdfPageCountAsync(QString path);

} // namespace pellum::files
