#pragma once

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

namespace pellum::collection {

//! \brief Where the table's horizontal scroll-bar thumb stands.
struct ThumbGeometry
{
    Q_GADGET
    Q_PROPERTY(bool visible MEMBER visible)
    Q_PROPERTY(double start MEMBER start)
    Q_PROPERTY(double length MEMBER length)
    Q_PROPERTY(double travel MEMBER travel)

public:
    bool visible = false;
    double start = 0;
    double length = 0;
    double travel = 0;
};

//! \brief The arithmetic of the table's horizontal scroll bar.
class TableScrollBarMath : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr double kMinThumb = 48;

    using QObject::QObject;

    //! None when the track is 0 or less or the content fits; else the thumb's length
    //! (viewport share of the track, at least 48) and start (mirrored right to left).
    Q_INVOKABLE static pellum::collection::ThumbGeometry thumb(double track, double viewport, double extent,
                                                               double offset, bool rightToLeft);
    //! The offset after a drag of \a delta along the track, clamped to 0..extent.
    Q_INVOKABLE static double dragged(double offset, double delta, double extent, double travel, bool rightToLeft);
    //! The offset that centres the thumb on a press at \a position of the track; -1 for
    //! a press on the thumb, which does nothing.
    Q_INVOKABLE static double pressed(double position, const pellum::collection::ThumbGeometry& thumb,
                                      double extent, bool rightToLeft);
};

} // namespace pellum::collection
