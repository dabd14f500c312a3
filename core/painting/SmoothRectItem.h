/*
 * Declares a Qt Quick item whose colours, border and corner radii are properties sharing a single
 * change signal. The setters store a value and request a repaint, and the scene graph later calls
 * the paint override, which reads the stored values together with the item's size.
 */
#pragma once

#include "core/painting/SmoothRadius.h"

#include <QtGui/QColor>
#include <QtQuick/QQuickItem>

namespace pellum::painting {

//! \brief A smooth-cornered rectangle drawn by the scene graph: an antialiased fill and an
//! inside-aligned border. A corner radius below 0 falls back to `radius`.
class SmoothRectItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY shapeChanged)
    Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY shapeChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY shapeChanged)
    Q_PROPERTY(qreal smoothing READ smoothing WRITE setSmoothing NOTIFY shapeChanged)
    Q_PROPERTY(qreal topLeftRadius MEMBER m_topLeft WRITE setTopLeftRadius NOTIFY shapeChanged)
    Q_PROPERTY(qreal topRightRadius MEMBER m_topRight WRITE setTopRightRadius NOTIFY shapeChanged)
    Q_PROPERTY(qreal bottomLeftRadius MEMBER m_bottomLeft WRITE setBottomLeftRadius NOTIFY shapeChanged)
    Q_PROPERTY(qreal bottomRightRadius MEMBER m_bottomRight WRITE setBottomRightRadius NOTIFY shapeChanged)

public:
    explicit SmoothRectItem(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color);
    qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal width);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal smoothing() const { return m_smoothing; }
    void setSmoothing(qreal smoothing);
    // Passing -1, or any other negative value, makes the corner follow the common radius again.
    void setTopLeftRadius(qreal r) { setCorner(m_topLeft, r); }
    void setTopRightRadius(qreal r) { setCorner(m_topRight, r); }
    void setBottomLeftRadius(qreal r) { setCorner(m_bottomLeft, r); }
    void setBottomRightRadius(qreal r) { setCorner(m_bottomRight, r); }

    // Combines the common radius, the per-corner values and the smoothing into the value the
    // outline is built from. The radii in it are not yet limited to the item's size.
    SmoothBorderRadius borderRadius() const;

signals:
    // Does not tell which property changed, and is not emitted for a change of size.
    void shapeChanged();

protected:
    // Takes the node from the previous call, or null, and returns the one to show.
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void setCorner(qreal& corner, qreal value);
    void changed();

    // Both colours start transparent, so the item shows nothing until one is set.
    QColor m_color = Qt::transparent;
    QColor m_borderColor = Qt::transparent;
    qreal m_borderWidth = 0;
    qreal m_radius = 0;
    qreal m_smoothing = 0.6;
    // Negative means unset, so the corners start out following the common radius.
    qreal m_topLeft = -1, m_topRight = -1, m_bottomLeft = -1, m_bottomRight = -1;
};

} // namespace pellum::painting
