/*
 * Turns a border's side, corner radius and alignment into margins, outlines and a painted stroke,
 * leaving the corner geometry to SmoothPath::borderPath. Alignment decides how far the rectangle
 * is moved first: up to the full width for the inner outline, half of it for the stroke. Methods
 * that derive a border leave the current one untouched and return one aligned inside. Blending
 * works field by field, and a missing partner is replaced by scaling this border.
 */
#include "core/painting/SmoothRectangleBorder.h"

#include "core/painting/SmoothPath.h"

#include <QtGui/QPainter>

namespace pellum::painting {

QString toString(BorderAlign align)
{
    switch (align) {
    case BorderAlign::Inside:
        return QStringLiteral("BorderAlign.inside");
    case BorderAlign::Center:
        return QStringLiteral("BorderAlign.center");
    case BorderAlign::Outside:
        return QStringLiteral("BorderAlign.outside");
    }
    return {};
}

BorderSide BorderSide::lerp(const BorderSide& a, const BorderSide& b, double t)
{
    // The clamp matters when t lies outside 0..1 and a channel overshoots. Halves round away from
    // zero, so 0 to 255 at t = 0.5 gives 128.
    auto channel = [t](int x, int y) { return std::clamp(int(std::lround(x + (y - x) * t)), 0, 255); };
    const QColor color(channel(a.color.red(), b.color.red()), channel(a.color.green(), b.color.green()),
                       channel(a.color.blue(), b.color.blue()), channel(a.color.alpha(), b.color.alpha()));
    // The none flag cannot be blended, so it switches from a to b at t = 0.5. The width stops at 0
    // if extrapolation would make it negative.
    return {color, std::max(0.0, a.width + (b.width - a.width) * t), t < 0.5 ? a.none : b.none};
}

QMarginsF SmoothRectangleBorder::dimensions() const
{
    const double w = m_side.width;
    switch (m_align) {
    case BorderAlign::Inside:
        return {w, w, w, w};
    case BorderAlign::Center:
        return {w / 2, w / 2, w / 2, w / 2};
    case BorderAlign::Outside:
        break;
    }
    return {};
}

QPainterPath SmoothRectangleBorder::outerPath(const QRectF& rect) const { return SmoothPath::borderPath(rect, m_radius); }

QPainterPath SmoothRectangleBorder::innerPath(const QRectF& rect) const
{
    double inset = 0;
    if (m_align == BorderAlign::Inside)
        inset = m_side.width;
    else if (m_align == BorderAlign::Center)
        inset = m_side.width / 2;
    // Outside alignment keeps inset at 0, so the inner path then equals the outer one.
    if (inset == 0)
        return SmoothPath::borderPath(rect, m_radius);
    // The radius shrinks by the same inset as the edges, which keeps the two outlines concentric.
    return SmoothPath::borderPath(rect.adjusted(inset, inset, -inset, -inset),
                                  m_radius - SmoothBorderRadius::uniform(inset, 1));
}

void SmoothRectangleBorder::paint(QPainter& painter, const QRectF& rect) const
{
    if (rect.width() <= 0 || rect.height() <= 0 || m_side.none)
        return;
    // A pen is centred on its path, so moving the path by half the width puts the whole stroke on
    // one side of the edge. With width 2 aligned inside, a left edge at 0 moves to 1 and the
    // stroke covers 0 to 2.
    const double half = m_side.width / 2;
    QRectF adjusted = rect;
    SmoothBorderRadius radius = m_radius;
    // The adjustment radius has smoothing 1, so adjusted corners average towards 1.
    if (m_align == BorderAlign::Inside) {
        adjusted = rect.adjusted(half, half, -half, -half);
        radius = m_radius - SmoothBorderRadius::uniform(half, 1);
    } else if (m_align == BorderAlign::Outside) {
        adjusted = rect.adjusted(-half, -half, half, half);
        radius = m_radius + SmoothBorderRadius::uniform(half, 1);
    }
    // Saving and restoring keeps the hint, pen and brush set here from leaking into the caller's
    // painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_side.color, m_side.width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(SmoothPath::borderPath(adjusted, radius));
    painter.restore();
}

SmoothRectangleBorder SmoothRectangleBorder::copyWith(std::optional<BorderSide> side) const
{
    return {side.value_or(m_side), m_radius, BorderAlign::Inside};
}

SmoothRectangleBorder SmoothRectangleBorder::scale(double t) const
{
    BorderSide side = m_side;
    side.width = std::max(0.0, side.width * t);
    return {side, m_radius * t, BorderAlign::Inside};
}

std::optional<SmoothRectangleBorder> SmoothRectangleBorder::lerpFrom(const std::optional<SmoothRectangleBorder>& a,
                                                                     double t) const
{
    // With nothing to start from, the border grows from zero width and radius, so the result holds
    // a value here too.
    if (!a)
        return scale(t);
    return SmoothRectangleBorder(BorderSide::lerp(a->m_side, m_side, t),
                                 SmoothBorderRadius::lerp(a->m_radius, m_radius, t), BorderAlign::Inside);
}

std::optional<SmoothRectangleBorder> SmoothRectangleBorder::lerpTo(const std::optional<SmoothRectangleBorder>& b,
                                                                   double t) const
{
    // Mirror of lerpFrom: width 4 at t = 0.25 becomes 3 on its way to nothing.
    if (!b)
        return scale(1 - t);
    return SmoothRectangleBorder(BorderSide::lerp(m_side, b->m_side, t),
                                 SmoothBorderRadius::lerp(m_radius, b->m_radius, t), BorderAlign::Inside);
}

QString SmoothRectangleBorder::toString() const
{
    const QString side = m_side.none ? QStringLiteral("BorderSide.none")
                                     : QStringLiteral("BorderSide(color: %1, width: %2)")
                                           .arg(m_side.color.name(QColor::HexArgb), formatNumber(m_side.width));
    // The namespace is spelled out because this member function hides the free toString that takes
    // a BorderAlign.
    return QStringLiteral("SmoothRectangleBorder(") + side + QStringLiteral(", ") + m_radius.toString()
           + QStringLiteral(", ") + painting::toString(m_align) + QStringLiteral(")");
}

} // namespace pellum::painting
