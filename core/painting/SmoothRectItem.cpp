/*
 * Draws a smooth-cornered rectangle through the Qt Quick scene graph. Property setters and size
 * changes merely request an update; the paint step then builds the outline, flattens it to a ring
 * of points and computes an outward offset for each point. From the ring and its offsets it either
 * paints a picture, for the software backend, or fills a triangle list with coloured vertices.
 * Edges are smoothed in the second case by bands whose colour fades to transparent.
 */
#include "core/painting/SmoothRectItem.h"

#include "core/painting/DashedOutline.h"
#include "core/painting/SmoothPath.h"

#include <QtCore/QLineF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGFlatColorMaterial>
#include <QtQuick/QSGGeometryNode>
#include <QtQuick/QSGImageNode>
#include <QtQuick/QSGRendererInterface>
#include <QtQuick/QSGVertexColorMaterial>

#include <cmath>
#include <vector>

namespace pellum::painting {

namespace {

constexpr double kFringe = 1.0; // antialiasing ramp width in logical pixels

struct Vertex
{
    float x, y;
    QColor color;
};

QSGGeometry::ColoredPoint2D toPoint(const QPointF& p, const QColor& c, qreal alpha)
{
    // The vertex-colour material expects premultiplied colour.
    const qreal a = c.alphaF() * alpha;
    QSGGeometry::ColoredPoint2D v;
    // The ramp factor scales all four channels: opaque red at factor 0.5 becomes (128, 0, 0, 128),
    // and at factor 0 every channel is 0.
    v.set(float(p.x()), float(p.y()), uchar(std::lround(c.redF() * a * 255)), uchar(std::lround(c.greenF() * a * 255)),
          uchar(std::lround(c.blueF() * a * 255)), uchar(std::lround(a * 255)));
    return v;
}

//! Outward miter offsets of a closed convex polygon (points without the repeated first).
std::vector<QPointF> outwardNormals(const QPolygonF& ring)
{
    const qsizetype n = ring.size();
    std::vector<QPointF> normals(static_cast<std::size_t>(n));
    // Orientation decides which side is outward.
    double area = 0;
    // Sums twice the signed area. With y pointing down, a positive sum means the ring runs
    // clockwise on screen.
    for (qsizetype i = 0; i < n; ++i)
        area += ring[i].x() * ring[(i + 1) % n].y() - ring[(i + 1) % n].x() * ring[i].y();
    const double sign = area > 0 ? 1.0 : -1.0;
    auto edgeNormal = [&](qsizetype i) {
        const QPointF d = ring[(i + 1) % n] - ring[i];
        const double len = std::hypot(d.x(), d.y());
        // A zero-length edge yields a null vector rather than a division by zero.
        return len == 0 ? QPointF() : QPointF(d.y(), -d.x()) * (sign / len);
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF a = edgeNormal((i + n - 1) % n);
        const QPointF b = edgeNormal(i);
        QPointF m = a + b;
        const double len = std::hypot(m.x(), m.y());
        // Two normals that cancel out have no usable mean direction, so the normal of the outgoing
        // edge stands in.
        if (len < 1e-9) {
            normals[std::size_t(i)] = b;
            continue;
        }
        m /= len;
        // Dividing by the cosine of half the turn moves both adjoining edges by the full offset:
        // at a right angle the cosine is 0.707 and the vector is 1.414 long. The floor of 0.5
        // limits the vector to length 2, so sharp points do not shoot out.
        const double cosHalf = std::max(0.5, m.x() * b.x() + m.y() * b.y());
        normals[std::size_t(i)] = m / cosHalf;
    }
    return normals;
}

// Collects independent triangles, three vertices each, in the order in which they are to be drawn.
class Builder
{
public:
    // Fills the strip between two offsets of the ring, one quad of two triangles per edge.
    // Negative offsets lie inside the outline. Different alphas on the two sides make the strip a
    // ramp, since colours are interpolated across a triangle.
    void band(const QPolygonF& ring, const std::vector<QPointF>& normals, double inner, double outer,
              const QColor& innerColor, qreal innerAlpha, const QColor& outerColor, qreal outerAlpha)
    {
        const qsizetype n = ring.size();
        for (qsizetype i = 0; i < n; ++i) {
            const qsizetype j = (i + 1) % n;
            const auto& ni = normals[std::size_t(i)];
            const auto& nj = normals[std::size_t(j)];
            const auto a = toPoint(ring[i] + ni * inner, innerColor, innerAlpha);
            const auto b = toPoint(ring[j] + nj * inner, innerColor, innerAlpha);
            const auto c = toPoint(ring[j] + nj * outer, outerColor, outerAlpha);
            const auto d = toPoint(ring[i] + ni * outer, outerColor, outerAlpha);
            m_points.insert(m_points.end(), {a, b, c, a, c, d});
        }
    }

    // Fills the ring, shifted by the offset, with triangles around the average of its points. This
    // needs a non-empty ring, and a convex one so that the triangles do not leave the shape.
    void fan(const QPolygonF& ring, const std::vector<QPointF>& normals, double offset, const QColor& color)
    {
        QPointF centre;
        for (const QPointF& p : ring)
            centre += p;
        centre /= double(ring.size());
        const qsizetype n = ring.size();
        const auto c = toPoint(centre, color, 1);
        for (qsizetype i = 0; i < n; ++i) {
            const qsizetype j = (i + 1) % n;
            m_points.insert(m_points.end(), {c, toPoint(ring[i] + normals[std::size_t(i)] * offset, color, 1),
                                             toPoint(ring[j] + normals[std::size_t(j)] * offset, color, 1)});
        }
    }

    std::vector<QSGGeometry::ColoredPoint2D> m_points;
};

// Requires one normal per ring point, in the same order.
QPainterPath offsetPath(const QPolygonF& ring, const std::vector<QPointF>& normals, double offset)
{
    QPolygonF moved(ring.size());
    for (qsizetype i = 0; i < ring.size(); ++i)
        moved[i] = ring[i] + normals[std::size_t(i)] * offset;
    QPainterPath path;
    path.addPolygon(moved);
    path.closeSubpath();
    return path;
}

//! The shape painted into a picture, for the software scene graph, which draws no
//! geometry of its own: the same outline, fill and inside border, antialiased by QPainter.
QImage paintedShape(const QSizeF& size, qreal pixelRatio, const QPolygonF& ring, const std::vector<QPointF>& normals,
                    double border, const QColor& fill, const QColor& borderColor)
{
    // Rounds up to whole device pixels so the shape is not cut off: 100.5 at ratio 1.5 is 150.75
    // and gives 151.
    QImage image(QSize(int(std::ceil(size.width() * pixelRatio)), int(std::ceil(size.height() * pixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    // Lets the painter work in logical units, so the ring can be used without scaling.
    image.setDevicePixelRatio(pixelRatio);
    // A new QImage has undefined contents, and the area outside the outline is not painted later.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = offsetPath(ring, normals, 0);
    if (border > 0) {
        painter.fillPath(outline, borderColor);
        // The inside replaces the border colour there, transparent or not.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillPath(offsetPath(ring, normals, -border), fill);
    } else {
        painter.fillPath(outline, fill);
    }
    return image;
}

bool softwareScene(const QQuickWindow* window)
{
    // An item without a window counts as not software-rendered.
    return window && window->rendererInterface()
           && window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
}

} // namespace

SmoothRectItem::SmoothRectItem(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Without this flag Qt Quick does not call updatePaintNode.
    setFlag(ItemHasContents, true);
}

void SmoothRectItem::changed()
{
    // One signal serves every property, so bindings to any of them are re-evaluated. The update is
    // a request; the node is rebuilt later, during scene graph synchronisation.
    emit shapeChanged();
    update();
}

void SmoothRectItem::setColor(const QColor& color)
{
    if (color != m_color) {
        m_color = color;
        changed();
    }
}

void SmoothRectItem::setBorderColor(const QColor& color)
{
    if (color != m_borderColor) {
        m_borderColor = color;
        changed();
    }
}

void SmoothRectItem::setBorderWidth(qreal width)
{
    if (width != m_borderWidth) {
        // Negative widths are stored as 0, which lets the paint step treat the width as a plain
        // inward distance.
        m_borderWidth = std::max<qreal>(0, width);
        changed();
    }
}

void SmoothRectItem::setRadius(qreal radius)
{
    if (radius != m_radius) {
        // Stored as given; fitting it to the item's size is left to the path code, so a later
        // resize can bring the full radius back.
        m_radius = radius;
        changed();
    }
}

void SmoothRectItem::setSmoothing(qreal smoothing)
{
    if (smoothing != m_smoothing) {
        m_smoothing = smoothing;
        changed();
    }
}

// Takes the member by reference, so the four corner setters share the same compare, store and
// notify steps.
void SmoothRectItem::setCorner(qreal& corner, qreal value)
{
    if (corner != value) {
        corner = value;
        changed();
    }
}

SmoothBorderRadius SmoothRectItem::borderRadius() const
{
    // Zero is a real value and makes a square corner, while a negative one means unset. With
    // radius 12, top left 0 and the rest -1, the corners are 0, 12, 12 and 12.
    auto corner = [this](qreal r) { return SmoothRadius{r < 0 ? m_radius : r, m_smoothing}; };
    return SmoothBorderRadius::only(corner(m_topLeft), corner(m_topRight), corner(m_bottomLeft), corner(m_bottomRight));
}

void SmoothRectItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A pure move leaves the node's contents valid, because they are in item coordinates.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

// Runs on the render thread where one is used, while the GUI thread is blocked, which is why
// members can be read here without a lock.
QSGNode* SmoothRectItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    const QRectF rect(0, 0, width(), height());
    if (rect.isEmpty()) {
        // Returning null drops the node from the scene, so the old one has to be deleted here.
        delete old;
        return nullptr;
    }
    QPolygonF ring = DashedOutline::flatten(SmoothPath::borderPath(rect, borderRadius()));
    // The flattened outline repeats its first point; left in, it would add a zero-length edge at
    // the seam and disturb the normals there.
    if (ring.size() > 1)
        ring.removeLast();
    const std::vector<QPointF> normals = outwardNormals(ring);
    // A fully transparent border counts as none. The width stops at half the shorter side, so 15
    // on a 40 x 20 item becomes 10 and the inner outline does not turn inside out.
    const double border = m_borderColor.alpha() > 0 ? std::min(m_borderWidth, std::min(width(), height()) / 2) : 0;
    // One process has one scene graph backend, so a node made here keeps its kind.
    if (softwareScene(window())) {
        auto* node = static_cast<QSGImageNode*>(old);
        if (!node) {
            node = window()->createImageNode();
            // The node owns its texture, so nothing here has to delete it.
            node->setOwnsTexture(true);
            node->setFiltering(QSGTexture::Linear);
        }
        const QImage picture = paintedShape(rect.size(), window()->effectiveDevicePixelRatio(), ring, normals, border,
                                            m_color, m_borderColor);
        node->setTexture(window()->createTextureFromImage(picture));
        node->setRect(rect);
        return node;
    }
    Builder builder;
    const double half = kFringe / 2;
    if (border > 0) {
        // The stroke lies inside the outline; its outer edge fades over the fringe.
        if (m_color.alpha() > 0)
            builder.fan(ring, normals, -border, m_color);
        // A border of 3 is solid from 3 to 0.5 inside the outline, then fades out between 0.5
        // inside and 0.5 outside. The fill ends where the solid part begins.
        builder.band(ring, normals, -border, -half, m_borderColor, 1, m_borderColor, 1);
        builder.band(ring, normals, -half, half, m_borderColor, 1, m_borderColor, 0);
    } else if (m_color.alpha() > 0) {
        // The fill stops half a fringe inside, so the ramp that follows is centred on the outline.
        builder.fan(ring, normals, -half, m_color);
        builder.band(ring, normals, -half, half, m_color, 1, m_color, 0);
    }

    auto* node = static_cast<QSGGeometryNode*>(old);
    if (!node) {
        node = new QSGGeometryNode;
        auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
        // The builder emits separate triangles, whereas a new QSGGeometry defaults to a triangle
        // strip.
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        // Together with the material flag below, this makes deleting the node free everything it
        // uses.
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    QSGGeometry* geometry = node->geometry();
    // The vertex count changes with the shape, and is 0 when neither fill nor border is visible,
    // so storage is resized before the copy.
    geometry->allocate(int(builder.m_points.size()));
    std::copy(builder.m_points.begin(), builder.m_points.end(), geometry->vertexDataAsColoredPoint2D());
    // Tells the renderer that the vertices changed; a reused node could otherwise keep showing the
    // old shape.
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}

} // namespace pellum::painting
