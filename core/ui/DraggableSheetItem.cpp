/*
 * Feeds mouse events to a SheetGesture and serves as the extent and inner list that gesture is
 * built on. The size changes through jumpTo() or the animation, and both report it back to the
 * gesture. Events arrive at the item's own handlers or, for presses on children, through
 * childMouseEventFilter(). The filter leaves the child in charge until the gesture uses a move;
 * the item then grabs the mouse, and m_ownGrab records which route is live.
 */
#include "core/ui/DraggableSheetItem.h"

#include <QtCore/QEasingCurve>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>

#include <algorithm>

namespace pellum::ui {

DraggableSheetItem::DraggableSheetItem(QQuickItem* parent)
    : QQuickItem(parent)
    , m_gesture(*this, this)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setFiltersChildMouseEvents(true);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    // Animation steps report to the gesture just as jumpTo() does, so it learns of both kinds of
    // size change.
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_size = value.toReal();
        emit sizeChanged();
        m_gesture.sizeChanged(m_size);
    });
    applySettings();
}

DraggableSheetItem::~DraggableSheetItem() = default;

void DraggableSheetItem::applySettings()
{
    m_gesture.setSettings(m_settings);
    emit settingsChanged();
}

// The value moves the sheet only until the first jumpTo() or animateTo(). After that it is merely
// stored, so a late change cannot pull a moved sheet back.
void DraggableSheetItem::setInitialSize(qreal size)
{
    m_initialSize = size;
    if (!m_initialApplied) {
        m_size = size;
        emit sizeChanged();
    }
    emit settingsChanged();
}

void DraggableSheetItem::setMinSize(qreal size)
{
    m_settings.minSize = size;
    applySettings();
}

void DraggableSheetItem::setMaxSize(qreal size)
{
    m_settings.maxSize = size;
    applySettings();
}

void DraggableSheetItem::setSnap(bool snap)
{
    m_settings.snap = snap;
    applySettings();
}

void DraggableSheetItem::setSnapSizes(const QList<qreal>& sizes)
{
    m_settings.snapSizes = sizes;
    applySettings();
}

void DraggableSheetItem::setCloseOnMinExtent(bool close)
{
    m_settings.closeOnMinExtent = close;
    applySettings();
}

void DraggableSheetItem::setInnerListItem(QQuickItem* list)
{
    m_list = list;
    emit settingsChanged();
}

void DraggableSheetItem::jumpTo(qreal size)
{
    m_animation.stop();
    m_initialApplied = true;
    size = std::clamp(size, m_settings.minSize, m_settings.maxSize);
    if (qFuzzyCompare(size, m_size))
        return;
    m_size = size;
    emit sizeChanged();
    m_gesture.sizeChanged(m_size);
}

void DraggableSheetItem::animateTo(qreal size, int durationMs)
{
    m_animation.stop();
    m_initialApplied = true;
    m_animation.setStartValue(m_size);
    m_animation.setEndValue(std::clamp(size, m_settings.minSize, m_settings.maxSize));
    // Zero and negative durations become 1 ms; QVariantAnimation rejects negative ones.
    m_animation.setDuration(std::max(1, durationMs));
    m_animation.start();
}

void DraggableSheetItem::dismiss()
{
    emit dismissed();
}

qreal DraggableSheetItem::offset() const
{
    return m_list ? m_list->property("contentY").toReal() : 0;
}

qreal DraggableSheetItem::minOffset() const
{
    return m_list ? m_list->property("originY").toReal() - m_list->property("topMargin").toReal() : 0;
}

// The contentY at which the list's end meets its lower edge: origin 0, content 1000, bottom margin
// 20 and height 400 give 620. Content shorter than the list would give less than the start, hence
// the max.
qreal DraggableSheetItem::maxOffset() const
{
    if (!m_list)
        return 0;
    const qreal end = m_list->property("originY").toReal() + m_list->property("contentHeight").toReal()
                      + m_list->property("bottomMargin").toReal() - m_list->height();
    return std::max(minOffset(), end);
}

void DraggableSheetItem::setOffset(qreal offset)
{
    if (m_list)
        m_list->setProperty("contentY", offset);
}

// Locking stops the list from flicking by itself, while setOffset() can still move it through
// contentY.
void DraggableSheetItem::setLocked(bool locked)
{
    if (m_locked == locked)
        return;
    m_locked = locked;
    if (m_list)
        m_list->setProperty("interactive", !locked);
    emit innerLockedChanged();
}

SheetGesture::Area DraggableSheetItem::areaAt(QPointF scenePosition) const
{
    if (m_handle && m_handle->contains(m_handle->mapFromScene(scenePosition)))
        return SheetGesture::Area::Handle;
    return SheetGesture::Area::Content;
}

// Returns true only for a move the gesture used. The area is decided at the press and kept for the
// whole drag, so leaving the handle does not change it. Scene positions stay comparable whichever
// item the event was sent to.
bool DraggableSheetItem::handleMouse(QMouseEvent* event)
{
    const QPointF scene = event->scenePosition();
    const qint64 time = static_cast<qint64>(event->timestamp());
    m_gesture.setAvailableHeight(height());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_pressArea = areaAt(scene);
        m_animation.stop();
        m_gesture.pointerDown(0, scene, time, m_pressArea);
        return false;
    case QEvent::MouseMove:
        return m_gesture.pointerMove(0, scene, time, m_pressArea);
    case QEvent::MouseButtonRelease:
        m_gesture.pointerUp(0, scene, time, m_pressArea);
        return false;
    default:
        return false;
    }
}

void DraggableSheetItem::mousePressEvent(QMouseEvent* event)
{
    // Nothing below took the press: the sheet itself holds the gesture.
    m_ownGrab = true;
    handleMouse(event);
    event->accept();
}

void DraggableSheetItem::mouseMoveEvent(QMouseEvent* event)
{
    handleMouse(event);
    event->accept();
}

void DraggableSheetItem::mouseReleaseEvent(QMouseEvent* event)
{
    handleMouse(event);
    m_ownGrab = false;
    event->accept();
}

// A normal release has already cleared m_ownGrab, so only a grab lost in mid-drag cancels the
// gesture.
void DraggableSheetItem::mouseUngrabEvent()
{
    if (m_ownGrab && m_gesture.activePointer())
        m_gesture.pointerCancel(0, m_pressArea);
    m_ownGrab = false;
}

bool DraggableSheetItem::childMouseEventFilter(QQuickItem* item, QEvent* event)
{
    Q_UNUSED(item);
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // After the grab the item's own handlers feed the gesture; handling the event here too would
    // count it twice.
    if (m_ownGrab)
        return false;
    const bool used = handleMouse(mouse);
    // Presses and releases pass on to the child, so taps on it keep working.
    if (used && type == QEvent::MouseMove) {
        // The sheet drives this drag from now on: take it from the child.
        m_ownGrab = true;
        grabMouse();
        return true;
    }
    return false;
}

void DraggableSheetItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    m_gesture.setAvailableHeight(newGeometry.height());
}

} // namespace pellum::ui
