#pragma once

#include "features/assistant/CutoutMask.h"

#include <QtCore/QVariantList>
#include <QtGui/QColor>
#include <QtGui/QPainterPath>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickPaintedItem>

namespace pellum::assistant {

//! \brief The mask of a cutout layer drawn as an item: its opacity is how much of the
//! layer's content is removed at each point. `CutoutLayer` hands it to its shader.
//!
//! The image is made again only when the size, the cutouts, their radius, the hole or its
//! strength change (every frame while the hole moves), and released with the item.
class CutoutMaskItem : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    //! Centres of the square cutouts (points).
    Q_PROPERTY(QVariantList cutouts READ cutouts WRITE setCutouts NOTIFY shapesChanged)
    Q_PROPERTY(qreal cutoutRadius READ cutoutRadius WRITE setCutoutRadius NOTIFY shapesChanged)
    Q_PROPERTY(qreal cutoutCornerRadius READ cutoutCornerRadius WRITE setCutoutCornerRadius NOTIFY shapesChanged)
    Q_PROPERTY(QRectF hole READ hole WRITE setHole NOTIFY shapesChanged)
    Q_PROPERTY(qreal holeCornerRadius READ holeCornerRadius WRITE setHoleCornerRadius NOTIFY shapesChanged)
    Q_PROPERTY(qreal holeStrength READ holeStrength WRITE setHoleStrength NOTIFY shapesChanged)
    Q_PROPERTY(qreal feather READ feather WRITE setFeather NOTIFY shapesChanged)
    Q_PROPERTY(int steps READ steps WRITE setSteps NOTIFY shapesChanged)
    //! How much of the content a full cutout removes.
    Q_PROPERTY(qreal strength READ strength WRITE setStrength NOTIFY shapesChanged)

public:
    explicit CutoutMaskItem(QQuickItem* parent = nullptr);

    QVariantList cutouts() const;
    void setCutouts(const QVariantList& points);
    qreal cutoutRadius() const { return m_shapes.cutoutRadius; }
    void setCutoutRadius(qreal value);
    qreal cutoutCornerRadius() const { return m_shapes.cutoutCornerRadius; }
    void setCutoutCornerRadius(qreal value);
    QRectF hole() const { return m_shapes.hole; }
    void setHole(const QRectF& value);
    qreal holeCornerRadius() const { return m_shapes.holeCornerRadius; }
    void setHoleCornerRadius(qreal value);
    qreal holeStrength() const { return m_shapes.holeStrength; }
    void setHoleStrength(qreal value);
    qreal feather() const { return m_shapes.feather; }
    void setFeather(qreal value);
    int steps() const { return m_shapes.steps; }
    void setSteps(int value);
    qreal strength() const { return m_shapes.opacity; }
    void setStrength(qreal value);
    //! How many masks were made; for tests and benchmarks.
    Q_INVOKABLE int masksMade() const { return m_mask.made(); }

    //! The shapes the next mask is made for.
    CutoutShapes shapes() const;

signals:
    void shapesChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    template<typename T>
    void set(T& field, const T& value);

    CutoutShapes m_shapes;
    CutoutMask m_mask;
    int m_uploaded = -1;
};

//! \brief The wavy rule of the transcript's mode separator: a line through the middle of
//! the box in waves of 9, 1 wide with round caps.
class WavePainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    static constexpr qreal kSegment = 9;
    static constexpr qreal kAmplitude = 1.8;

    explicit WavePainter(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    void paint(QPainter* painter) override;

    //! The wave across a box of \a size: from the left edge at half the height, quadratic
    //! segments of 9 whose control points sit 1.8 above, then below, the middle line.
    static QPainterPath path(const QSizeF& size);

signals:
    void colorChanged();

private:
    QColor m_color;
};

//! \brief The concave corner that joins a folder tab to its card: the box filled, less a
//! disc of the box's width centred on its top-left (`discLeft`) or top-right corner.
class FilletPainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    //! The disc sits on the box's top-left corner (else its top-right one). Not `left`, which
    //! is the item's anchor line.
    Q_PROPERTY(bool discLeft READ discLeft WRITE setDiscLeft NOTIFY changed)

public:
    explicit FilletPainter(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    bool discLeft() const { return m_left; }
    void setDiscLeft(bool left);
    void paint(QPainter* painter) override;

    //! The filled part of a box of \a size.
    static QPainterPath path(const QSizeF& size, bool left);

signals:
    void changed();

private:
    QColor m_color;
    bool m_left = true;
};

} // namespace pellum::assistant
