#pragma once

#include "core/ui/BuddySimulation.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

#include <memory>
#include <optional>

namespace pellum::ui {

//! \brief Whether the platform asks applications to reduce motion.
//!
//! Qt gives no such setting on this platform, so it stays false unless the application (or a
//! test) sets it; every mascot follows changes at once. The program builds one and gives it
//! to the QML engine of its window (`QmlProgramObjects::provide<MotionPreference>`); the
//! mascots take it from their engine when they start, and one whose engine was given none
//! never reduces motion.
class MotionPreference : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)

public:
    using QObject::QObject;

    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool on);

signals:
    void reduceMotionChanged();

private:
    bool m_reduceMotion = false;
};

//! \brief The animated mascot: the painted item behind `PellumBuddy`, which supplies the
//! theme's colours. Its height follows `size` x 200 / 184.
//!
//! The eyes follow the pointer anywhere in the window (a window-wide event filter sees every
//! move and press); taps reach what lies beneath, so the mascot never takes the press.
class BuddyItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Mood mood READ mood WRITE setMood NOTIFY moodChanged)
    Q_PROPERTY(qreal size READ logoSize WRITE setLogoSize NOTIFY sizeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QColor accentColor READ accentColor WRITE setAccentColor NOTIFY accentColorChanged)
    Q_PROPERTY(bool followPointer READ followPointer WRITE setFollowPointer NOTIFY followPointerChanged)
    Q_PROPERTY(qreal pointerRadius READ pointerRadius WRITE setPointerRadius NOTIFY pointerRadiusChanged)
    Q_PROPERTY(bool ticking READ ticking NOTIFY tickingChanged)

public:
    enum Mood { Static, Chilling, Thinking, Snoozing, Looking, Autopilot, AutopilotStatic };
    Q_ENUM(Mood)

    explicit BuddyItem(QQuickItem* parent = nullptr);
    ~BuddyItem() override;

    Mood mood() const { return static_cast<Mood>(m_sim.mood()); }
    void setMood(Mood mood);
    qreal logoSize() const { return m_sim.size(); }
    void setLogoSize(qreal size);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QColor accentColor() const { return m_accent; }
    void setAccentColor(const QColor& color);
    bool followPointer() const { return m_followPointer; }
    void setFollowPointer(bool on);
    //! 0 or below: 2 x max(size, 120).
    qreal pointerRadius() const { return m_pointerRadius; }
    void setPointerRadius(qreal radius);
    bool ticking() const { return m_sim.tickerRunning(); }
    //! Whether it is drawn: it and its ancestors are visible and its window is shown,
    //! neither hidden nor minimised. Only then does its frame clock run.
    bool onScreen() const;

    const BuddySimulation& simulation() const { return m_sim; }
    //! A pointer event at a window position, as the window-wide filter delivers it.
    void windowPointer(QPointF scenePosition, bool press);
    void paint(QPainter* painter) override;

signals:
    void moodChanged();
    void sizeChanged();
    void colorChanged();
    void accentColorChanged();
    void followPointerChanged();
    void pointerRadiusChanged();
    void tickingChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void attachToWindow(QQuickWindow* window);
    //! Starts the frame clock while the simulation wants frames and the mascot is on
    //! screen, stops it otherwise.
    void runTicker();
    //! Shown again: draws what it shows now, which may have moved while it was away.
    void redrawIfShown();
    void frame();
    void poseChanged();

    //! The least move, in device pixels, that is worth a redraw.
    static constexpr double kVisibleShift = 0.25;

    BuddySimulation m_sim;
    QPointer<MotionPreference> m_motion;
    QColor m_color = Qt::black;
    QColor m_accent = Qt::black;
    bool m_followPointer = false;
    qreal m_pointerRadius = 0;
    QTimer m_ticker;
    QElapsedTimer m_tickerClock;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_windowShown;
    //! The pose last drawn; none before the first paint and after the mascot showed again.
    std::optional<BuddyPose> m_painted;
};

} // namespace pellum::ui
