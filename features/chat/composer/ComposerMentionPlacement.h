#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtQml/qqml.h>

namespace pellum::chatui {

//! \brief Where the mention pop-up stands: just above the typed "@", kept on the screen.
//!
//! The "@" is found by laying out the text before it as the composer's field lays out its
//! text (its font, one fixed height per line, its width less the 14 px side margins) and
//! taking the caret at the end; the field's margins (14 across, 8 down) are added.
class ComposerMentionPlacement : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    static constexpr qreal kMarginX = 14;
    static constexpr qreal kMarginY = 8;
    static constexpr qreal kPopupWidth = 260;
    static constexpr qreal kEdge = 8;
    //! The pop-up's lower edge stands this far above the line of the "@".
    static constexpr qreal kGap = 6;

    explicit ComposerMentionPlacement(QObject* parent = nullptr) : QObject(parent) {}

    //! The top of the caret before the "@" in the field's coordinates, for the text
    //! \a before the "@" in a field \a fieldWidth wide. Zero when the field has no width.
    static QPointF atPoint(const QString& before, const QFont& font, qreal lineHeight, qreal fieldWidth);
    //! The pop-up's top-left corner in the overlay for the "@" at \a at (overlay
    //! coordinates): its left edge within 8 and the overlay's width less 268, its lower
    //! edge 6 above the "@". Zero when the overlay has no width.
    static QPointF popupTopLeft(QPointF at, qreal overlayWidth, qreal popupHeight);

    Q_INVOKABLE QPointF caretBeforeAt(const QString& before, const QFont& font, qreal lineHeight,
                                      qreal fieldWidth) const
    {
        return atPoint(before, font, lineHeight, fieldWidth);
    }
    Q_INVOKABLE QPointF popupPosition(QPointF at, qreal overlayWidth, qreal popupHeight) const
    {
        return popupTopLeft(at, overlayWidth, popupHeight);
    }
};

} // namespace pellum::chatui
