#pragma once

#include "core/ui/BuddySimulation.h"

#include <QtGui/QColor>
#include <QtGui/QPainterPath>

class QPainter;

namespace pellum::ui {

//! \brief Draws the mascot from its pose on a 184 x 200 design box scaled to the drawn width:
//! the ring mark with its speech-bubble void, the eyes in the void, the visor and the magnifier.
class BuddyPainter
{
public:
    static constexpr double kDesignWidth = 184;
    static constexpr double kDesignHeight = 200;

    //! The hexagon ring with the void as its hole (even-odd fill); built once.
    static const QPainterPath& markPath();
    //! The speech-bubble void the eyes live in; built once.
    static const QPainterPath& voidPath();
    //! The goggles, centred on the visor anchor; built once.
    static const QPainterPath& visorPath();

    //! Lens radius in logo units: 38, raised so that it keeps 5.8 pixels at small scales.
    static double lensRadius(double scale);
    //! Whether a glint at `glint` crosses the visor (one at 1000 means none).
    static bool glintVisible(double glint);

    static void paint(QPainter& painter, const BuddyPose& pose, double width, const QColor& primary,
                      const QColor& accent);

    //! How far anything drawn moves from pose \a a to pose \a b, in logo units: the largest
    //! shift of the mark, the eyes, the lids, the visor and its glint and the magnifier (a
    //! change of opacity counts as the eye's height). The mascot redraws only when this comes
    //! to a visible part of a pixel, so a bob far below one pixel keeps the window still.
    static double displacement(const BuddyPose& a, const BuddyPose& b);

private:
    static void paintEyes(QPainter& painter, const BuddyPose& pose, double fade, const QColor& primary);
    static void paintVisor(QPainter& painter, const BuddyPose& pose, double s, const QColor& primary);
    static void paintMagnifier(QPainter& painter, const BuddyPose& pose, double s, const QColor& accent);
};

} // namespace pellum::ui
