#include "app/files/MediaFrameExtractor.h"

#include <limits>

namespace pellum::app {

Future<int> MediaFrameExtractor::imageThumb(const QString& input, const QString& output, int positionMs, int maxWidth,
                                            int maxHeight)
{
    // The library fits a frame into a box and leaves it whole when either side is 0; an
    // unbounded height lets the width alone bound it.
    const int height = maxHeight > 0 ? maxHeight : std::numeric_limits<int>::max();
    return m_media.imageThumb(input, output, positionMs, maxWidth, height);
}

} // namespace pellum::app
