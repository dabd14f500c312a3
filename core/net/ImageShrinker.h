#pragma once

#include "core/async/Future.h"

#include <QtCore/QByteArray>

#include <optional>

namespace pellum::net {

//! \brief Re-encodes preview images small.
class ImageShrinker
{
public:
    static constexpr int kMaxSide = 512;
    static constexpr int kJpegQuality = 85;

    //! JPEG bytes of \a image (JPEG or PNG) scaled to fit 512 x 512 at quality 85, only
    //! when the result is not empty and smaller than \a image; nothing otherwise,
    //! including for bytes that do not decode. Runs on a worker thread; never fails.
    static Future<std::optional<QByteArray>> shrink(QByteArray image);

    //! The synchronous work of shrink(); any thread.
    static std::optional<QByteArray> shrinkNow(const QByteArray& image);
};

} // namespace pellum::net
