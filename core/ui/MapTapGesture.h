#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtQml/qqmlregistration.h>

namespace pellum::ui {

//! \brief Tells taps, double taps and double-tap drags on a map apart.
//!
//! Fed with the pointer's press, moves and release; the time comes from async::Clock, so
//! tests drive it with a FakeClock. With `doubleTapEnabled` a single tap is reported only
//! once the double-tap interval has passed without a second press, so a double tap never
//! reports a tap as well. Pressing a second time and dragging vertically zooms: each 100
//! pixels downwards is one zoom level in, upwards one level out.
class MapTapGesture : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool doubleTapEnabled READ doubleTapEnabled WRITE setDoubleTapEnabled NOTIFY doubleTapEnabledChanged)
    //! True from the second press of a double tap until its release: the map must not pan.
    Q_PROPERTY(bool secondPressDown READ secondPressDown NOTIFY secondPressDownChanged)

public:
    static constexpr int kDoubleTapIntervalMs = 300;
    //! Farthest the second press may land from the first tap.
    static constexpr qreal kDoubleTapSlop = 100;
    //! A press that moves farther than this is a drag, not a tap.
    static constexpr qreal kTouchSlop = 18;
    static constexpr qreal kPixelsPerZoomLevel = 100;

    using QObject::QObject;

    bool doubleTapEnabled() const { return m_doubleTapEnabled; }
    void setDoubleTapEnabled(bool enabled);
    bool secondPressDown() const { return m_state == State::SecondDown || m_state == State::ZoomDragging; }

    Q_INVOKABLE void press(qreal x, qreal y);
    Q_INVOKABLE void move(qreal x, qreal y);
    //! Ends the press where the last press or move left it.
    Q_INVOKABLE void release();
    //! Another gesture took the pointer: what was pressed is no tap.
    Q_INVOKABLE void cancel();

signals:
    void tapped(qreal x, qreal y);
    void doubleTapped(qreal x, qreal y);
    //! Zoom by \a delta levels around (x, y), the point of the second press.
    void zoomDragged(qreal delta, qreal x, qreal y);
    void doubleTapEnabledChanged();
    void secondPressDownChanged();

private:
    enum class State { Idle, FirstDown, Dragging, SecondDown, ZoomDragging };

    void setState(State state);
    void flushPendingTap();
    bool pendingTapStillOpen(QPointF at) const;

    bool m_doubleTapEnabled = true;
    State m_state = State::Idle;
    QPointF m_pressAt;
    QPointF m_last;
    qreal m_zoomedSoFar = 0;
    bool m_hasPendingTap = false;
    QPointF m_pendingTapAt;
    qint64 m_pendingTapTimeMs = 0;
    //! Tells the scheduled report of a tap whether it is still the latest one.
    quint64 m_tapGeneration = 0;
};

} // namespace pellum::ui
