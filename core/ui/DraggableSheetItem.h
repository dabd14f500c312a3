#pragma once

#include "core/ui/SheetGesture.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantAnimation>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

#include <memory>

namespace pellum::ui {

//! \brief The pointer surface of a draggable bottom sheet.
//!
//! `size` is the sheet's height as a fraction of this item's height; QML lays the sheet's
//! surface out from it. Presses inside `handle` drag the sheet; presses elsewhere are
//! content presses that hand over to `innerList` (a Flickable) as the sheet opens fully.
class DraggableSheetItem : public QQuickItem, private SheetExtent, private SheetInnerList
{
    Q_OBJECT
    QML_NAMED_ELEMENT(DraggableSheetArea)
    Q_PROPERTY(qreal size READ size NOTIFY sizeChanged)
    Q_PROPERTY(qreal initialSize READ initialSize WRITE setInitialSize NOTIFY settingsChanged)
    Q_PROPERTY(qreal minSize READ minSize WRITE setMinSize NOTIFY settingsChanged)
    Q_PROPERTY(qreal maxSize READ maxSize WRITE setMaxSize NOTIFY settingsChanged)
    Q_PROPERTY(bool snap READ snap WRITE setSnap NOTIFY settingsChanged)
    Q_PROPERTY(QList<qreal> snapSizes READ snapSizes WRITE setSnapSizes NOTIFY settingsChanged)
    Q_PROPERTY(bool closeOnMinExtent READ closeOnMinExtent WRITE setCloseOnMinExtent NOTIFY settingsChanged)
    Q_PROPERTY(QQuickItem* handle MEMBER m_handle NOTIFY settingsChanged)
    Q_PROPERTY(QQuickItem* innerList READ innerList WRITE setInnerListItem NOTIFY settingsChanged)
    Q_PROPERTY(bool innerLocked READ innerLocked NOTIFY innerLockedChanged)

public:
    explicit DraggableSheetItem(QQuickItem* parent = nullptr);
    ~DraggableSheetItem() override;

    qreal size() const override { return m_size; }
    qreal initialSize() const { return m_initialSize; }
    void setInitialSize(qreal size);
    qreal minSize() const { return m_settings.minSize; }
    void setMinSize(qreal size);
    qreal maxSize() const { return m_settings.maxSize; }
    void setMaxSize(qreal size);
    bool snap() const { return m_settings.snap; }
    void setSnap(bool snap);
    QList<qreal> snapSizes() const { return m_settings.snapSizes; }
    void setSnapSizes(const QList<qreal>& sizes);
    bool closeOnMinExtent() const { return m_settings.closeOnMinExtent; }
    void setCloseOnMinExtent(bool close);
    QQuickItem* innerList() const { return m_list; }
    void setInnerListItem(QQuickItem* list);
    bool innerLocked() const { return m_locked; }

    //! Animates to \a size over \a durationMs with ease-out-cubic (also for callers).
    Q_INVOKABLE void animateTo(qreal size, int durationMs) override;
    Q_INVOKABLE void jumpTo(qreal size) override;

signals:
    void sizeChanged();
    void settingsChanged();
    void innerLockedChanged();
    //! The sheet closed itself (once at most).
    void dismissed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    bool isAttached() const override { return height() > 0; }
    void dismiss() override;
    bool hasSinglePosition() const override { return m_list != nullptr; }
    qreal offset() const override;
    qreal minOffset() const override;
    qreal maxOffset() const override;
    void setOffset(qreal offset) override;
    void setLocked(bool locked) override;

    SheetGesture::Area areaAt(QPointF scenePosition) const;
    bool handleMouse(QMouseEvent* event);
    void applySettings();

    SheetSettings m_settings;
    SheetGesture m_gesture;
    QVariantAnimation m_animation;
    QPointer<QQuickItem> m_handle;
    QPointer<QQuickItem> m_list;
    qreal m_size = 0.5;
    qreal m_initialSize = 0.5;
    bool m_initialApplied = false;
    bool m_locked = false;
    bool m_ownGrab = false;
    SheetGesture::Area m_pressArea = SheetGesture::Area::Content;
};

} // namespace pellum::ui
