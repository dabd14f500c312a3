#pragma once

#include "core/painting/SmoothRadius.h"

#include <QtCore/QMarginsF>
#include <QtGui/QColor>
#include <QtGui/QPainterPath>

#include <optional>

class QPainter;

namespace pellum::painting {

enum class BorderAlign { Inside, Center, Outside };
QString toString(BorderAlign align);

//! \brief A stroke: colour, width and whether it is drawn at all.
struct BorderSide
{
    QColor color = Qt::black;
    double width = 1;
    bool none = true;

    bool operator==(const BorderSide& o) const { return color == o.color && width == o.width && none == o.none; }
    static BorderSide solid(const QColor& color, double width) { return {color, width, false}; }
    static BorderSide lerp(const BorderSide& a, const BorderSide& b, double t);
};

//! \brief The outlined shape of a smooth-cornered rectangle; every border of the product
//! aligns its stroke inside.
class SmoothRectangleBorder
{
public:
    SmoothRectangleBorder(BorderSide side = {}, SmoothBorderRadius radius = {}, BorderAlign align = BorderAlign::Inside)
        : m_side(side), m_radius(radius), m_align(align)
    {
    }

    const BorderSide& side() const { return m_side; }
    const SmoothBorderRadius& borderRadius() const { return m_radius; }
    BorderAlign borderAlign() const { return m_align; }

    //! The insets the stroke takes on every edge.
    QMarginsF dimensions() const;
    QPainterPath outerPath(const QRectF& rect) const;
    QPainterPath innerPath(const QRectF& rect) const;
    //! Nothing is painted for an empty rectangle or a side without style.
    void paint(QPainter& painter, const QRectF& rect) const;

    SmoothRectangleBorder copyWith(std::optional<BorderSide> side) const;
    SmoothRectangleBorder scale(double t) const;
    //! Interpolation from \a a to this border; none when \a a is of another kind.
    std::optional<SmoothRectangleBorder> lerpFrom(const std::optional<SmoothRectangleBorder>& a, double t) const;
    std::optional<SmoothRectangleBorder> lerpTo(const std::optional<SmoothRectangleBorder>& b, double t) const;

    bool operator==(const SmoothRectangleBorder& o) const { return m_side == o.m_side && m_radius == o.m_radius; }
    QString toString() const;

private:
    BorderSide m_side;
    SmoothBorderRadius m_radius;
    BorderAlign m_align;
};

} // namespace pellum::painting
