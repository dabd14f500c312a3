#pragma once

#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtQml/qqmlregistration.h>

namespace pellum::ui {

//! \brief The arithmetic of the brand's motion: the wordmark's reveal and shimmer, and the
//! geometry of a flying brand element.
class BrandMotion : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    //! The ghost's reveal for the expansion value \a t: ease-out cubic while growing in,
    //! ease-in cubic while shrinking out.
    Q_INVOKABLE static double reveal(double t, bool forward);
    //! The slide of the shimmer's gradient at shimmer time \a t (0..1): 3 t - 1.5 box widths.
    Q_INVOKABLE static double shimmerSlide(double t);
    //! A sliding gradient moves only horizontally, by the slide times the box's width.
    Q_INVOKABLE static double slideOffset(double slide, double boxWidth);
    //! Where the middle of the bright band lies, in box widths from the box's left edge.
    Q_INVOKABLE static double highlightCentre(double t);
    //! \a content scaled to fit \a box with its proportions kept, centred in it.
    Q_INVOKABLE static QRectF fitCentred(QSizeF content, QRectF box);
    //! The box between \a from and \a to at progress \a t.
    Q_INVOKABLE static QRectF lerpRect(QRectF from, QRectF to, double t);
};

} // namespace pellum::ui
