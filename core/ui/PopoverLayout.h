#pragma once

#include <QtCore/QMarginsF>
#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtQml/qqmlregistration.h>

namespace pellum::ui {

//! \brief Where a popover goes, for both families.
//!
//! Anchored panels (`AppPopover`) sit against an anchor given as distances from the four
//! edges of their area and grow away from the nearer edge. Trigger popovers
//! (`AppPopoverBase`) pick the side of their trigger that has room.
class PopoverLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Side { Below = 0, Above = 1, Left = 2, Right = 3, Auto = 4 };
    Q_ENUM(Side)

    static constexpr qreal kMargin = 8;
    static constexpr qreal kMaxHeight = 400;
    static constexpr qreal kMaxWidth = 500;
    static constexpr qreal kMinWidth = 350;
    static constexpr qreal kSpacing = 8;

    //! An anchor as distances: left and top from those edges of the area to the anchor's
    //! left and top, right and bottom from the area's right and bottom edges.
    struct Anchor
    {
        qreal left = 0;
        qreal top = 0;
        qreal right = 0;
        qreal bottom = 0;
    };

    //! The anchored panel's rectangle: its size limited to \a area less the margins, then
    //! placed against \a anchor and kept 8 plus the safe-area inset inside every edge.
    static QRectF anchoredRect(QSizeF area, QSizeF panel, Anchor anchor, bool rightToLeft, QMarginsF safeArea,
                               bool anchorFromBottom);

    struct Placement
    {
        Side side = Below;
        QRectF rect;
        //! The point the opening motion scales about, relative to the panel.
        QPointF origin;
    };

    //! The trigger popover's side, rectangle and motion origin for a trigger at \a trigger
    //! (window coordinates) in a window of \a window.
    static Placement triggerPlacement(QSizeF window, QMarginsF safeArea, QRectF trigger);

    //! The anchored panel's motion at controller value \a t (0 hidden, 1 shown): opacity and
    //! scale. Forward it eases out; backwards it holds for the first third of the time.
    static QPointF anchoredMotion(qreal t, bool forward);

    Q_INVOKABLE QRectF anchored(QSizeF area, QSizeF panel, QRectF anchorDistances, bool rightToLeft,
                                QRectF safeArea, bool anchorFromBottom) const;
    //! { side, x, y, width, height, originX, originY } for QML.
    Q_INVOKABLE QVariantMap placeBesideTrigger(QSizeF window, QRectF safeArea, QRectF trigger) const;
    Q_INVOKABLE qreal anchoredOpacity(qreal t, bool forward) const { return anchoredMotion(t, forward).x(); }
    Q_INVOKABLE qreal anchoredScale(qreal t, bool forward) const { return anchoredMotion(t, forward).y(); }
    Q_INVOKABLE qreal easeOutCubic(qreal t) const;
};

} // namespace pellum::ui
