#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QImage>

#include <vector>

namespace pellum::assistant {

//! \brief Where a view is cut out with soft edges: square cutouts around points and a
//! rounded hole, each falling off over the feather around its shape.
struct CutoutShapes
{
    //! The view's size; the mask is this size rounded up, 1 to 16384 pixels each way.
    QSizeF size;
    //! Centres of the square cutouts.
    std::vector<QPointF> cutouts;
    //! Half the side of a square cutout.
    qreal cutoutRadius = 16;
    qreal cutoutCornerRadius = 6.4;
    //! The hole; an empty or inverted rectangle has none.
    QRectF hole;
    qreal holeCornerRadius = 20;
    //! 0 to 1: how strongly the hole cuts; 0 draws none.
    qreal holeStrength = 0;
    //! The width of the soft edge and the number of its bands.
    qreal feather = 16;
    int steps = 48;
    //! How much of the view a full cutout removes.
    qreal opacity = 0.95;

    //! Whether a mask made for \a other serves these shapes: same size, cutouts (point by
    //! point), cutout radius, hole and hole strength.
    bool sameMaskAs(const CutoutShapes& other) const;
};

//! \brief The mask of a cutout layer: an image whose opacity at each point is how much of
//! the view is removed there.
class CutoutMask
{
public:
    static constexpr int kMaxSide = 16384;

    //! The mask of \a shapes, made now.
    static QImage make(const CutoutShapes& shapes);

    //! The mask for \a shapes: the one made last while its inputs stay the same, else a new
    //! one (the old one released first).
    const QImage& image(const CutoutShapes& shapes);
    //! How many masks this cache has made; for tests.
    int made() const { return m_made; }
    void release() { m_image = QImage(); }

private:
    QImage m_image;
    CutoutShapes m_shapes;
    int m_made = 0;
};

} // namespace pellum::assistant
