/*
 * Turns the scroll state of a wide table into thumb geometry, and drags or presses on the track
 * back into offsets. The functions share no state, so the caller passes back the travel or
 * geometry that thumb gave. Extent is the largest offset, not the content width.
 */
#include "features/collection/views/TableScrollBarMath.h"

#include <algorithm>

namespace pellum::collection {

ThumbGeometry TableScrollBarMath::thumb(double track, double viewport, double extent, double offset, bool rightToLeft)
{
    ThumbGeometry g;
    if (track <= 0 || extent <= 0 || viewport <= 0)
        return g;
    g.visible = true;
    // Track 400, viewport 300 and extent 900 give length 300 / 1200 * 400 = 100 and travel 300;
    // offset 450 then starts the thumb at 150.
    g.length = std::clamp(viewport / (viewport + extent) * track, std::min(kMinThumb, track), track);
    g.travel = track - g.length;
    const double fraction = std::clamp(offset / extent, 0.0, 1.0);
    g.start = (rightToLeft ? 1.0 - fraction : fraction) * g.travel;
    return g;
}

double TableScrollBarMath::dragged(double offset, double delta, double extent, double travel, bool rightToLeft)
{
    if (travel <= 0)
        return offset;
    const double moved = delta * (extent / travel) * (rightToLeft ? -1.0 : 1.0);
    return std::clamp(offset + moved, 0.0, std::max(0.0, extent));
}

double TableScrollBarMath::pressed(double position, const ThumbGeometry& thumb, double extent, bool rightToLeft)
{
    if (!thumb.visible || thumb.travel <= 0)
        return -1;
    if (position >= thumb.start && position <= thumb.start + thumb.length)
        return -1;
    double fraction = (position - thumb.length / 2) / thumb.travel;
    if (rightToLeft)
        fraction = 1.0 - fraction;
    return std::clamp(fraction, 0.0, 1.0) * extent;
}

} // namespace pellum::collection
