#pragma once

#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtQml/qqmlregistration.h>

namespace pellum::ui {

//! \brief Where a hover card goes against its anchor inside the overlay.
class HoverCardLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Placement { Below = 0, Side = 1 };
    Q_ENUM(Placement)

    static constexpr qreal kEdgeMargin = 8;
    static constexpr qreal kSideGap = 8;
    static constexpr qreal kBelowGap = 4;

    //! Height the card may take: the smaller of the overlay height less 16 and \a maxHeight.
    static qreal maxCardHeight(qreal overlayHeight, qreal maxHeight);

    //! Top-left corner of a card of \a cardSize for the anchor \a anchor (overlay coordinates).
    static QPointF place(QSizeF overlay, QSizeF cardSize, QRectF anchor, Placement placement, bool rightToLeft);

    Q_INVOKABLE qreal cardHeightLimit(qreal overlayHeight, qreal maxHeight) const
    {
        return maxCardHeight(overlayHeight, maxHeight);
    }
    Q_INVOKABLE QPointF position(QSizeF overlay, QSizeF cardSize, QRectF anchor, int placement, bool rightToLeft) const
    {
        return place(overlay, cardSize, anchor, static_cast<Placement>(placement), rightToLeft);
    }
};

} // namespace pellum::ui
