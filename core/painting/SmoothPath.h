#pragma once

#include "core/painting/SmoothRadius.h"

#include <QtCore/QRectF>
#include <QtGui/QPainterPath>

namespace pellum::painting {

//! \brief Path construction for smooth and ordinary rounded rectangles.
class SmoothPath
{
public:
    //! The closed smooth path of \a rect: per corner a circular arc flanked by two cubics.
    static QPainterPath toPath(const QRectF& rect, const SmoothBorderRadius& radius);
    //! The ordinary rounded rectangle; radii that do not fit are scaled down together.
    static QPainterPath roundedRect(const QRectF& rect, const BorderRadius& radius);
    //! The ordinary rounded rectangle when no corner is smoothed, else the smooth path.
    static QPainterPath borderPath(const QRectF& rect, const SmoothBorderRadius& radius);
};

} // namespace pellum::painting
