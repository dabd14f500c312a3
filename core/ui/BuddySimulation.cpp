/*
 * Animates the mascot's pose: each tick eases its values toward targets chosen by the current
 * mood, then reports the change. Showing it, changing the mood and pointer events do not animate
 * by themselves; they set state and switch a ticker flag, and the owner is expected to react to
 * that flag by calling onTick() with a running time. Two clocks are in use: the pose's own clock,
 * a sum of limited steps, schedules blinks, glances and phases, while the wall clock dates pointer
 * events. Still moods, deep sleep and reduced motion stop the ticker, so an idle mascot asks for
 * no frames.
 */
#include "core/ui/BuddySimulation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pellum::ui {

namespace {

constexpr double kPi = std::numbers::pi;
// A pointer event keeps the mascot's attention this long; a tap wakes it this long.
constexpr qint64 kPointerFreshMs = 3200;
constexpr qint64 kTapWakeMs = 2500;
// How far outside its box a hovering pointer still wakes a snoozing mascot.
constexpr double kWakeMargin = 12;
// Longest step in seconds that one tick may advance. After a two-second stall the animation goes
// on by 50 ms instead of jumping.
constexpr double kMaxStep = 0.05;

// Covers the fraction m of the remaining way: 0 stays, 1 arrives. With m below 1 the value only
// approaches its target, which is why the end of a motion is tested with tolerances.
double ease(double value, double target, double m)
{
    return value + (target - value) * m;
}

// Leaves room slightly past 1 because a thinking glance can reach 0.7 + 0.4 sideways.
double clampGaze(double v)
{
    return std::clamp(v, -1.1, 1.1);
}

} // namespace

// Both callables are invoked without a check, unlike the two notification callbacks, so they must
// be set. The random source is used as a number from 0 to 1.
BuddySimulation::BuddySimulation(Random random, WallClock wallClock)
    : m_random(std::move(random))
    , m_wallClock(std::move(wallClock))
{
}

bool BuddySimulation::isStill(BuddyMood mood)
{
    return mood == BuddyMood::Static || mood == BuddyMood::AutopilotStatic;
}

// The share of the remaining way covered in 1/60 s; step() converts it to the real step length.
// Still moods do not reach step(), as settle() has its own rate.
double BuddySimulation::followRate(BuddyMood mood)
{
    switch (mood) {
    case BuddyMood::Chilling: return 0.15;
    case BuddyMood::Thinking: return 0.34;
    case BuddyMood::Snoozing: return 0.16;
    case BuddyMood::Looking: return 0.10;
    case BuddyMood::Autopilot: return 0.15;
    case BuddyMood::Static:
    case BuddyMood::AutopilotStatic: break;
    }
    return 1;
}

double BuddySimulation::lookRange(BuddyMood mood)
{
    switch (mood) {
    case BuddyMood::Thinking: return 16;
    case BuddyMood::Looking: return 11;
    default: return 15;
    }
}

// The floor of 120 gives small mascots a useful range: size 24 yields 240, size 200 yields 400.
double BuddySimulation::pointerRadius() const
{
    return m_pointerRadius > 0 ? m_pointerRadius : 2 * std::max(m_size, 120.0);
}

void BuddySimulation::show()
{
    if (m_shown)
        return;
    m_shown = true;
    // The seed shifts the phase of the bob and the thinking pulse, so mascots shown together need
    // not move in step.
    m_pose.seed = m_random() * 100;
    m_pose.nextBlink = m_random() * 2.3 + 0.9;
    // A still mood starts in its final pose; otherwise the first frames would show it settling.
    if (isStill(m_mood))
        snap();
    syncTicker();
}

void BuddySimulation::setMood(BuddyMood mood)
{
    if (mood == m_mood)
        return;
    const BuddyMood previous = m_mood;
    m_mood = mood;
    // Before the first show() the mood is merely stored; show() then starts from it.
    if (!m_shown)
        return;
    BuddyPose& p = m_pose;
    // Zero is never ahead of the pose clock, so the next step picks a new glance and a new lens
    // target at once.
    p.nextGlance = 0;
    p.nextGlassMove = 0;
    p.nextBlink = p.clock + 0.4 + m_random();
    m_wasAwake = m_wasNear = false;
    p.seekUntil = -1;
    // Blinks run in Chilling and Thinking alone. Elsewhere a blink in progress is dropped, and
    // step() lets the lid value die away.
    if (mood != BuddyMood::Chilling && mood != BuddyMood::Thinking)
        p.blinkStart = -1;
    if (mood == BuddyMood::Autopilot)
        p.readStart = p.clock;
    if (previous == BuddyMood::Snoozing && (mood == BuddyMood::Chilling || mood == BuddyMood::Thinking))
        p.nextBlink = p.clock + 0.3;
    if (mood == BuddyMood::Thinking) {
        p.tiltSide = m_random() < 0.5 ? 1 : -1;
        p.ponder = BuddyPonder::Search;
        p.ponderStart = p.clock;
        p.searchUntil = p.clock + 0.9 + m_random() * 0.5;
    }
    // A lens that is practically invisible starts at the lower right corner of its range. One
    // still fading out keeps its position, so that it does not jump.
    if (mood == BuddyMood::Looking && p.glassAmount < 0.05) {
        p.glassX = 38;
        p.glassY = 40;
    }
    // Forgets the last tick, so the next one counts as 1/60 s rather than including the time
    // before the change.
    m_lastElapsed.reset();
    syncTicker();
}

void BuddySimulation::setReduceMotion(bool on)
{
    if (on == m_reduceMotion)
        return;
    m_reduceMotion = on;
    if (!m_shown)
        return;
    m_lastElapsed.reset();
    syncTicker();
}

void BuddySimulation::onPointer(QPointF position)
{
    m_pointer = position;
    m_pointerSeenMs = m_wallClock();
    // A sleeping mascot has no ticker, so any move restarts it. If the pointer is too far away to
    // wake it, the next tick finds it still asleep and stops again.
    if (m_shown && !m_reduceMotion && !isStill(m_mood))
        startTicker();
}

void BuddySimulation::onTapDown(QPointF position)
{
    m_pointer = position;
    m_pointerSeenMs = m_wallClock();
    // Kept apart from the pointer time because a tap wakes a snoozing mascot wherever it lands,
    // while a hover must be close.
    m_tapMs = m_pointerSeenMs;
    if (m_shown && !m_reduceMotion && !isStill(m_mood))
        startTicker();
}

void BuddySimulation::onTick(double elapsedSeconds)
{
    // The argument is a running total, not a step. The first tick after a reset has nothing to
    // subtract and assumes one 60 Hz frame.
    const double dt = m_lastElapsed ? elapsedSeconds - *m_lastElapsed : 1.0 / 60;
    m_lastElapsed = elapsedSeconds;
    // A total that went backwards, as after a clock restart, gives a step of zero.
    const double clamped = std::clamp(dt, 0.0, kMaxStep);
    if (m_reduceMotion) {
        snap();
        notify();
        stopTicker();
        return;
    }
    if (isStill(m_mood)) {
        // Once the pose is within tolerance, snap() removes the remainder, and the notification
        // below reports the exact values.
        if (settle(clamped)) {
            snap();
            stopTicker();
        }
        notify();
        return;
    }
    step(clamped);
    notify();
    if (m_mood == BuddyMood::Snoozing && fullyAsleep()) {
        m_pose.openness = 0;
        m_pose.sleepiness = 1;
        stopTicker();
    }
}

// Brings the ticker in line with mood and motion setting after either changes. Moving moods return
// early, since their next tick notifies; the paths that reach the end notify here, because a
// snapped pose has no later tick to report it.
void BuddySimulation::syncTicker()
{
    if (m_reduceMotion) {
        snap();
        stopTicker();
    } else if (!isStill(m_mood)) {
        if (m_mood == BuddyMood::Snoozing && fullyAsleep()) {
            m_pose.openness = 0;
            m_pose.sleepiness = 1;
            return;
        }
        startTicker();
        return;
    } else if (settled()) {
        snap();
    } else {
        startTicker();
    }
    m_lastElapsed.reset();
    notify();
}

// Both values must have arrived: a mascot that has just begun to snooze still has open eyes and
// needs frames to close them.
bool BuddySimulation::fullyAsleep() const
{
    return !wakeActive() && m_pose.openness < 0.002 && std::abs(m_pose.sleepiness - 1) < 0.002;
}

void BuddySimulation::notify()
{
    if (changed)
        changed();
}

void BuddySimulation::startTicker()
{
    // Reports transitions only, so repeated pointer events do not start the owner's clock again.
    if (m_ticker)
        return;
    m_ticker = true;
    if (tickerChanged)
        tickerChanged(true);
}

void BuddySimulation::stopTicker()
{
    // Done even if the ticker is already off, so that a pause is not taken for a long step on
    // restart.
    m_lastElapsed.reset();
    if (!m_ticker)
        return;
    m_ticker = false;
    if (tickerChanged)
        tickerChanged(false);
}

// With size 100, a hover at x = -11 wakes it and one at x = -12 does not. The tap is tested first
// because it has no position limit.
bool BuddySimulation::wakeActive() const
{
    if (m_mood != BuddyMood::Snoozing)
        return false;
    const qint64 now = m_wallClock();
    if (m_tapMs && now - *m_tapMs < kTapWakeMs)
        return true;
    if (!m_pointer || now - m_pointerSeenMs >= kPointerFreshMs)
        return false;
    const QPointF p = *m_pointer;
    return p.x() > -kWakeMargin && p.x() < m_size + kWakeMargin && p.y() > -kWakeMargin
        && p.y() < height() + kWakeMargin;
}

bool BuddySimulation::pointerNear() const
{
    if (!m_followPointer || !m_pointer || m_wallClock() - m_pointerSeenMs >= kPointerFreshMs)
        return false;
    // Measured from a point at 46 % of the height, the same origin trackPointer() uses, so
    // nearness and gaze agree.
    const QPointF d = *m_pointer - QPointF(m_size / 2, height() * 0.46);
    return std::hypot(d.x(), d.y()) < pointerRadius();
}

// Gives a gaze of length 0 to 1 toward the last pointer position and does not test its age;
// callers do that. At a quarter of the radius the length is 0.25 to the power 0.8, about 0.33.
QPointF BuddySimulation::trackPointer(QPointF current) const
{
    if (!m_pointer)
        return current;
    const double radius = pointerRadius();
    double dx = (m_pointer->x() - m_size / 2) / radius;
    double dy = (m_pointer->y() - height() * 0.46) / radius;
    double d = std::hypot(dx, dy);
    if (d > 1) {
        dx /= d;
        dy /= d;
        d = 1;
    }
    // Avoids dividing by zero when the pointer is on the centre.
    if (d > 0.0001) {
        // Small offsets move the eyes more than in proportion.
        const double k = std::pow(d, 0.8) / d;
        dx *= k;
        dy *= k;
    }
    return {dx, dy};
}

void BuddySimulation::step(double dt)
{
    BuddyPose& p = m_pose;
    // Makes the speed independent of the frame rate. At rate 0.15 a step of 1/60 s covers 0.15 and
    // a step of 1/30 s covers 0.2775, the same as two short ones.
    const double m = 1 - std::pow(1 - followRate(m_mood), 60 * dt);
    p.clock += dt;
    QPointF target(0, 0);
    // Outside Looking the lens fades out and the enlarged eyes return to normal, whichever mood
    // follows.
    if (m_mood != BuddyMood::Looking) {
        p.glassAmount = ease(p.glassAmount, 0, m);
        p.leftEyeScale = ease(p.leftEyeScale, 1, m);
        p.rightEyeScale = ease(p.rightEyeScale, 1, m);
        switch (m_mood) {
        case BuddyMood::Snoozing: {
            const bool awake = wakeActive();
            m_wasAwake = awake;
            p.openness = ease(p.openness, awake ? 1 : 0, m);
            // Asleep, the gaze sinks a little. Awake, it follows the pointer if that is enabled
            // and recent, and otherwise looks straight ahead.
            if (!awake)
                target = {0, 0.35};
            else if (m_followPointer && m_pointer && m_wallClock() - m_pointerSeenMs < kPointerFreshMs)
                target = trackPointer(target);
            break;
        }
        case BuddyMood::Thinking: target = stepThinking(m); break;
        case BuddyMood::Chilling: target = stepChilling(); break;
        case BuddyMood::Autopilot: target = stepAutopilot(); break;
        default: break;
        }
    } else {
        target = stepLooking(m);
    }
    p.sleepiness = ease(p.sleepiness, m_mood == BuddyMood::Snoozing ? 1 : 0, m);
    p.thinkAmount = ease(p.thinkAmount, m_mood == BuddyMood::Thinking ? 1 : 0, m);
    p.visor = ease(p.visor, m_mood == BuddyMood::Autopilot ? 1 : 0, m);
    if (m_mood != BuddyMood::Autopilot)
        p.glint = 1000;
    if (m_mood != BuddyMood::Snoozing)
        p.openness = ease(p.openness, 1, m);
    p.lookX = clampGaze(ease(p.lookX, target.x(), m));
    p.lookY = clampGaze(ease(p.lookY, target.y(), m));

    // Blinks wait until drowsiness has mostly gone, because the painter's sleepy branch does not
    // show them. Otherwise what is left of a blink halves every 1/60 s.
    if ((m_mood == BuddyMood::Chilling || m_mood == BuddyMood::Thinking) && p.sleepiness <= 0.5)
        stepBlink(dt);
    else
        p.blink *= std::pow(0.5, 60 * dt);

    // Read after the mood's own step, so a phase that began in this tick already sets eye size and
    // tilt.
    const bool aha = m_mood == BuddyMood::Thinking && p.ponder == BuddyPonder::Aha;
    p.eyeRadius = ease(p.eyeRadius, aha ? 12.5 : 9, m);
    p.lookRange = ease(p.lookRange, lookRange(m_mood), m);
    p.bob = std::sin(1.1 * p.clock + p.seed) * 0.5;
    double tilt = p.lookX * 1.6;
    if (m_mood == BuddyMood::Thinking) {
        // The head leans 14 degrees while searching, 18 while considering and 0 at the Aha.
        const double extra = p.ponder == BuddyPonder::Consider ? 4 : p.ponder == BuddyPonder::Aha ? -14 : 0;
        tilt = p.tiltSide * (14 + extra);
    } else if (m_mood == BuddyMood::Looking) {
        tilt = p.glassX / 38 * 14;
    }
    p.tilt = ease(p.tilt, tilt, m);
    // Using just the positive half of the sine, squared, gives separate soft beats of up to 4.5 %
    // with rests between them. They fade with thinkAmount; the bounce is added on top.
    const double pulse = std::max(std::sin(4.2 * p.clock + p.seed), 0.0);
    p.scale = 1 + 0.045 * pulse * pulse * p.thinkAmount + p.bounce;
}

double BuddySimulation::nextThinkingSearch()
{
    return m_pose.clock + 0.8 + m_random() * 0.7;
}

// Runs a loop of phases: Search, then Consider for 0.45 s, then Aha with a chance of 0.4 or else
// No, and back to Search. The phase time is taken before the switch, so a phase entered in this
// step does its own work from the next one.
QPointF BuddySimulation::stepThinking(double)
{
    BuddyPose& p = m_pose;
    const double g = p.clock - p.ponderStart;
    switch (p.ponder) {
    case BuddyPonder::Search:
        if (p.clock >= p.nextGlance) {
            // Quick saccades, upward and away from the tilt.
            p.glanceX = -p.tiltSide * 0.7 + (m_random() * 2 - 1) * 0.4;
            p.glanceY = (m_random() * 2 - 1) * 0.4 - 0.55;
            p.nextGlance = p.clock + 0.22 + m_random() * 0.4;
        }
        if (p.clock >= p.searchUntil) {
            p.ponder = BuddyPonder::Consider;
            p.ponderStart = p.clock;
        }
        break;
    case BuddyPonder::Consider:
        if (g >= 0.45) {
            p.ponder = m_random() < 0.4 ? BuddyPonder::Aha : BuddyPonder::No;
            p.ponderStart = p.clock;
            // The decision comes with a blink, unless one is already running.
            if (p.blinkStart < 0)
                p.nextBlink = p.clock;
        }
        break;
    case BuddyPonder::No:
        // Three swings a second, starting at 5 units and shrinking to nothing at 0.45 s, when the
        // phase ends.
        p.shake = std::sin(g * kPi * 6) * 5 * std::max(1 - g / 0.45, 0.0);
        p.glanceY = 0.3;
        if (g >= 0.45) {
            // After a rejected idea the head leans the other way, and the next glances change
            // sides with it.
            p.tiltSide = -p.tiltSide;
            p.nextGlance = 0;
            p.ponder = BuddyPonder::Search;
            p.ponderStart = p.clock;
            p.searchUntil = nextThinkingSearch();
        }
        break;
    case BuddyPonder::Aha:
        p.bounce = std::sin(kPi * std::min(g / 0.55, 1.0)) * 0.11;
        p.glanceX = p.glanceY = 0;
        if (g >= 0.7) {
            p.nextGlance = 0;
            p.ponder = BuddyPonder::Search;
            p.ponderStart = p.clock;
            p.searchUntil = nextThinkingSearch();
        }
        break;
    }
    // Runs after the switch, so the offset of a phase that ended in this step is cleared at once.
    if (p.ponder != BuddyPonder::No)
        p.shake = 0;
    if (p.ponder != BuddyPonder::Aha)
        p.bounce = 0;
    return {p.glanceX, p.glanceY};
}

QPointF BuddySimulation::stepChilling()
{
    BuddyPose& p = m_pose;
    const bool near = pointerNear();
    // The random draw happens only in the step where the pointer leaves, so there is one chance in
    // three per departure, not per frame.
    if (m_wasNear && !near && m_random() < 1.0 / 3) {
        // The pointer just left: look around for it for a while.
        p.seekUntil = p.clock + 2 + m_random();
        if (p.blinkStart < 0)
            p.nextBlink = p.clock + 0.15 + m_random() * 0.2;
    }
    m_wasNear = near;
    if (near)
        return trackPointer({0, 0});
    if (p.clock >= p.nextGlance) {
        // Calm glances have a length of 0.15 to 0.85 and last 1.3 to 3.4 s. While seeking they
        // reach 0.5 to 1 and change every 0.35 to 0.6 s.
        const bool calm = p.clock >= p.seekUntil;
        const double base = calm ? 0.15 : 0.5;
        const double spread = calm ? 0.7 : 0.5;
        const double vertical = calm ? 0.7 : 0.8;
        const double angle = m_random() * 2 * kPi;
        const double amplitude = m_random() * spread + base;
        p.glanceX = std::cos(angle) * amplitude;
        p.glanceY = std::sin(angle) * amplitude * vertical;
        p.nextGlance = p.clock + (calm ? 1.3 + m_random() * 2.1 : 0.35 + m_random() * 0.25);
    }
    return {p.glanceX, p.glanceY};
}

QPointF BuddySimulation::stepAutopilot()
{
    BuddyPose& p = m_pose;
    // Three reading lines of 1.6 s each: 80 % reading left to right, 20 % the return stroke.
    const double f = (p.clock - p.readStart) / 1.6;
    // Two seconds in, f is 1.25: the second line, a quarter through. That gives row 0, q = 0.3125,
    // a gaze x of -0.225 and a glint near 10.
    const double line = std::floor(f);
    const double within = f - line;
    const int l = static_cast<int>(line);
    const double row = (l % 3) * 0.4 - 0.4;
    if (within >= 0.8) {
        const double u = (within - 0.8) / 0.2;
        p.glint = 1000;
        // Sweeps back from 0.6 to -0.6 while moving one row down by 0.4, or up by 0.8 after the
        // third line, so it ends exactly where the next line starts.
        return {0.6 - 1.2 * u, row + u * ((l + 1) % 3 != 0 ? 0.4 : -0.8)};
    }
    const double q = within / 0.8;
    // The glint crosses from -72 to 72 in the first 55 % of the reading stroke, then is parked at
    // 1000, out of sight.
    p.glint = q < 0.55 ? (q * 2 / 0.55 - 1) * 72 : 1000;
    return {1.2 * q - 0.6, row};
}

QPointF BuddySimulation::stepLooking(double m)
{
    BuddyPose& p = m_pose;
    if (p.clock >= p.nextGlassMove) {
        p.glassTargetX = m_random() * 76 - 38;
        p.glassTargetY = m_random() * 80 - 40;
        p.nextGlassMove = p.clock + 0.65 + m_random() * 0.55;
    }
    p.glassX = ease(p.glassX, p.glassTargetX, m);
    p.glassY = ease(p.glassY, p.glassTargetY, m);
    p.glassAmount = ease(p.glassAmount, 1, m);
    // Compares the lens with the eyes' rest positions, not the moving gaze. The eyes rest 3 units
    // above the lens anchor, hence the + 3. A lens at (-20, 0) is 3 units from the left eye, which
    // grows toward 1.7, and about 40 from the right, which stays normal.
    const auto under = [&](double restX) { return std::hypot(p.glassX - restX, p.glassY + 3) <= 17; };
    p.leftEyeScale = ease(p.leftEyeScale, under(-20) ? 1.7 : 1, m);
    p.rightEyeScale = ease(p.rightEyeScale, under(20) ? 1.7 : 1, m);
    return {std::clamp(p.glassX / 38, -1.0, 1.0), std::clamp(p.glassY / 40, -1.0, 1.0)};
}

// A negative blinkStart means that no blink is running. The lid value follows half a sine, up to 1
// and back to 0, over 0.15 to 0.195 s; when it ends, the next blink is scheduled.
void BuddySimulation::stepBlink(double)
{
    BuddyPose& p = m_pose;
    if (p.blinkStart < 0 && p.clock >= p.nextBlink) {
        p.blinkStart = p.clock;
        p.blinkLength = 0.15 + m_random() * 0.045;
    }
    if (p.blinkStart < 0)
        return;
    const double progress = (p.clock - p.blinkStart) / p.blinkLength;
    if (progress < 1) {
        p.blink = std::sin(progress * kPi);
        return;
    }
    p.blinkStart = -1;
    p.blink = 0;
    if (m_random() < 0.22)
        p.nextBlink = p.clock + 0.12 + m_random() * 0.14; // a double blink
    else if (m_mood == BuddyMood::Thinking)
        p.nextBlink = p.clock + 1.6 + m_random() * 1.6;
    else
        p.nextBlink = p.clock + 2.2 + m_random() * 2.8;
}

// Eases all drawn values to the resting pose, a quarter of the way per 1/60 s, and returns whether
// they have arrived. Glint, shake and bounce are set outright.
bool BuddySimulation::settle(double dt)
{
    BuddyPose& p = m_pose;
    const double c = 1 - std::pow(0.75, 60 * dt);
    for (double* v : {&p.lookX, &p.lookY, &p.glassX, &p.glassY, &p.glassAmount, &p.sleepiness, &p.blink, &p.bob,
                      &p.tilt, &p.thinkAmount})
        *v = ease(*v, 0, c);
    p.eyeRadius = ease(p.eyeRadius, 9, c);
    p.lookRange = ease(p.lookRange, 15, c);
    for (double* v : {&p.openness, &p.leftEyeScale, &p.rightEyeScale, &p.scale})
        *v = ease(*v, 1, c);
    p.visor = ease(p.visor, m_mood == BuddyMood::AutopilotStatic ? 1 : 0, c);
    p.glint = 1000;
    p.shake = p.bounce = 0;
    return settled();
}

// The lens position is not tested: with the lens amount this close to zero the painter does not
// draw it.
bool BuddySimulation::settled() const
{
    const BuddyPose& p = m_pose;
    const double visorTarget = m_mood == BuddyMood::AutopilotStatic ? 1 : 0;
    const auto small = [](double v) { return std::abs(v) < 0.002; };
    return small(p.lookX) && small(p.lookY) && small(p.shake) && small(p.bounce) && small(p.openness - 1)
        && small(p.sleepiness) && small(p.glassAmount) && small(p.thinkAmount) && small(p.visor - visorTarget)
        && small(p.blink) && small(p.bob) && small(p.tilt) && std::abs(p.eyeRadius - 9) < 0.01
        && std::abs(p.lookRange - 15) < 0.01 && std::abs(p.leftEyeScale - 1) < 0.01
        && std::abs(p.rightEyeScale - 1) < 0.01 && std::abs(p.scale - 1) < 0.001;
}

// Puts the pose at its mood's end state without motion. It also serves moving moods under reduced
// motion, where Looking shows a centred lens and Thinking an upright head. The pose clock, the
// seed and the next blink time are kept.
void BuddySimulation::snap()
{
    BuddyPose& p = m_pose;
    const bool snoozing = m_mood == BuddyMood::Snoozing;
    p.lookX = p.lookY = 0;
    p.eyeRadius = 9;
    p.lookRange = lookRange(m_mood);
    // Reads the wake state at this moment; with the ticker stopped, it does not change until the
    // next snap.
    p.openness = snoozing ? (wakeActive() ? 1 : 0) : 1;
    p.sleepiness = snoozing ? 1 : 0;
    p.thinkAmount = m_mood == BuddyMood::Thinking ? 1 : 0;
    p.ponder = BuddyPonder::Search;
    p.shake = p.bounce = 0;
    p.scale = 1;
    p.glassX = p.glassY = 0;
    p.glassAmount = m_mood == BuddyMood::Looking ? 1 : 0;
    p.visor = (m_mood == BuddyMood::Autopilot || m_mood == BuddyMood::AutopilotStatic) ? 1 : 0;
    p.glint = m_mood == BuddyMood::Autopilot ? -24 : 1000; // a still glint on the visor
    p.leftEyeScale = p.rightEyeScale = 1;
    p.blink = 0;
    p.blinkStart = -1;
    p.bob = p.tilt = 0;
}

} // namespace pellum::ui
