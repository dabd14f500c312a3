#pragma once

#include <QtCore/QPointF>
#include <QtCore/QtGlobal>

#include <functional>
#include <optional>

namespace pellum::ui {

//! What the mascot is doing; the order is the one QML sees.
enum class BuddyMood { Static, Chilling, Thinking, Snoozing, Looking, Autopilot, AutopilotStatic };

//! The phases of thinking, in order.
enum class BuddyPonder { Search, Consider, No, Aha };

//! \brief The numbers the mascot is drawn from; times named like `clock` are simulation seconds.
struct BuddyPose
{
    double seed = 0;
    double clock = 0;
    double lookX = 0;
    double lookY = 0;
    double eyeRadius = 9;
    double lookRange = 15;
    double openness = 1;
    double sleepiness = 0;
    double glassX = 0;
    double glassY = -26;
    double glassTargetX = 0;
    double glassTargetY = 0;
    double nextGlassMove = 0;
    double glassAmount = 0;
    double leftEyeScale = 1;
    double rightEyeScale = 1;
    double blink = 0;
    double nextBlink = 0;
    double blinkStart = -1;
    double blinkLength = 0.17;
    double glanceX = 0;
    double glanceY = 0;
    double nextGlance = 0;
    double seekUntil = -1;
    double thinkAmount = 0;
    double tiltSide = 1;
    double searchUntil = 0;
    BuddyPonder ponder = BuddyPonder::Search;
    double ponderStart = 0;
    double shake = 0;
    double bounce = 0;
    double scale = 1;
    double visor = 0;
    double readStart = 0;
    double glint = 1000;
    double bob = 0;
    double tilt = 0;
};

//! \brief The mascot's frame-by-frame behaviour, free of any window: values ease toward the
//! mood's targets with frame-rate independent smoothing and random timings.
//!
//! The owner runs a frame ticker while `tickerRunning()` is true, calls `onTick` with the
//! ticker's elapsed seconds, and repaints whenever `changed` fires. The random source and the
//! wall clock are injected so that a test can replay a run exactly.
class BuddySimulation
{
public:
    using Random = std::function<double()>; // uniform in [0, 1)
    using WallClock = std::function<qint64()>; // milliseconds

    BuddySimulation(Random random, WallClock wallClock);

    static bool isStill(BuddyMood mood);
    static double followRate(BuddyMood mood);
    static double lookRange(BuddyMood mood);

    // Inputs that do not touch the simulation.
    void setSize(double size) { m_size = size; }
    double size() const { return m_size; }
    double height() const { return m_size * 200 / 184; }
    void setFollowPointer(bool on) { m_followPointer = on; }
    //! 0 or below means the default, 2 x max(size, 120).
    void setPointerRadius(double radius) { m_pointerRadius = radius; }
    double pointerRadius() const;

    //! The first show: draws the seed and the first blink, snaps a still mood, starts ticking.
    void show();
    void setMood(BuddyMood mood);
    BuddyMood mood() const { return m_mood; }
    void setReduceMotion(bool on);
    bool reduceMotion() const { return m_reduceMotion; }

    //! A pointer hover, move or press anywhere in the window, in the mascot's coordinates.
    void onPointer(QPointF position);
    //! A tap on the mascot itself.
    void onTapDown(QPointF position);
    //! One frame; `elapsedSeconds` is the ticker's time since it was started.
    void onTick(double elapsedSeconds);

    bool tickerRunning() const { return m_ticker; }
    const BuddyPose& pose() const { return m_pose; }
    BuddyPose& pose() { return m_pose; }
    std::optional<QPointF> pointer() const { return m_pointer; }

    // The pieces of a frame, open so that tests can drive them directly.
    void step(double dt);
    bool settle(double dt);
    bool settled() const;
    void snap();
    bool wakeActive() const;
    bool pointerNear() const;

    //! Called after every change of the pose.
    std::function<void()> changed;
    //! Called when the ticker starts or stops.
    std::function<void(bool running)> tickerChanged;

private:
    void syncTicker();
    void notify();
    bool fullyAsleep() const;
    void startTicker();
    void stopTicker();
    QPointF trackPointer(QPointF current) const;
    QPointF stepThinking(double m);
    QPointF stepChilling();
    QPointF stepAutopilot();
    QPointF stepLooking(double m);
    void stepBlink(double dt);
    double nextThinkingSearch();

    Random m_random;
    WallClock m_wallClock;
    BuddyPose m_pose;
    BuddyMood m_mood = BuddyMood::Static;
    double m_size = 0;
    bool m_followPointer = false;
    double m_pointerRadius = 0;
    bool m_shown = false;
    bool m_ticker = false;
    std::optional<double> m_lastElapsed;
    bool m_reduceMotion = false;
    std::optional<QPointF> m_pointer;
    qint64 m_pointerSeenMs = 0;
    std::optional<qint64> m_tapMs;
    bool m_wasAwake = false;
    bool m_wasNear = false;
};

} // namespace pellum::ui
