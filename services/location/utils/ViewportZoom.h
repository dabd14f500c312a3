#pragma once

#include "services/location/service/LocationService.h"

#include <QtCore/QString>

#include <optional>

namespace pellum::location {

//! \brief The zoom level of a web map (256-pixel tiles) that fits an area into a width.
class ViewportZoom
{
public:
    static constexpr int kMaxZoom = 21;

    //! The largest whole level at which the viewport's span of longitude fits into
    //! \a width pixels, at most kMaxZoom; a span that crosses the 180th meridian (its
    //! north-east corner west of its south-west one) is measured across it. None for a
    //! width or a span of 0 or less.
    static std::optional<int> zoomLevel(const Viewport& viewport, double width);
};

//! The shortest decimal of \a value that reads back to the same number ("48.8566", "2").
QString shortestDecimalText(double value);
//! "<latitude>, <longitude>", each in its shortest decimal form.
QString coordinatesText(double latitude, double longitude);

} // namespace pellum::location
