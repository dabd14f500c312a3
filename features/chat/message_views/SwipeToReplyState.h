#pragma once

#include "features/chat/message_views/SwipeToReplyGesture.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtQml/qqmlregistration.h>

namespace pellum::chatui {

//! \brief A row's drag to reply as QML drives it: feed it the drag's global positions,
//! read `translation`; it springs the row back after the drag on its own timer.
class SwipeToReplyState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY rightToLeftChanged)
    Q_PROPERTY(double offset READ offset NOTIFY offsetChanged)
    Q_PROPERTY(double translation READ translation NOTIFY offsetChanged)
    Q_PROPERTY(bool claimed READ claimed NOTIFY offsetChanged)
    Q_PROPERTY(bool springing READ springing NOTIFY offsetChanged)

public:
    explicit SwipeToReplyState(QObject* parent = nullptr);

    bool rightToLeft() const { return m_rightToLeft; }
    void setRightToLeft(bool rightToLeft);
    double offset() const { return m_gesture.offset(); }
    double translation() const { return m_gesture.translation(); }
    bool claimed() const { return m_gesture.claimed(); }
    bool springing() const { return m_spring.isActive(); }

    Q_INVOKABLE void dragStart(double x, double y);
    Q_INVOKABLE void dragUpdate(double x, double y);
    Q_INVOKABLE void dragEnd();
    //! One spring step at \a seconds after the release (the timer calls it; tests too).
    Q_INVOKABLE void springStep(double seconds);

signals:
    void rightToLeftChanged();
    void offsetChanged();
    //! Fires during the drag, once per drag.
    void replyRequested();
    //! Haptic moments ("selectionClick" on claiming, "mediumImpact" on reply); the desktop
    //! has no haptics, so nothing answers them yet.
    void haptic(const QString& kind);

private:
    SwipeToReplyGesture m_gesture;
    bool m_rightToLeft = false;
    QTimer m_spring;
    QElapsedTimer m_clock;
    double m_springFrom = 0;
};

} // namespace pellum::chatui
