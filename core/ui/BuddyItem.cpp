/*
 * Puts an animated mascot on screen by joining a simulation, which owns the pose, to a timer, the
 * window's pointer events and a painter. Each timer tick advances m_sim, which calls back into
 * poseChanged(), and that asks for a repaint only if the move would show. The timer runs only
 * while the simulation wants ticks and the item is on screen. One event filter per window passes
 * pointer positions to the mascots in it, so they can react to a pointer that is outside them.
 */
#include "core/ui/BuddyItem.h"

#include "core/ui/BuddyPainter.h"
#include "core/ui/QmlProgramObjects.h"

#include <QtCore/QDateTime>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

#include <random>

namespace pellum::ui {

namespace {

// Routes every pointer move and press in a window to the mascots shown in it.
class BuddyPointerHub : public QObject
{
public:
    // Finds the window's hub among its children or makes one, so mascots in the same window share
    // a single filter. The window is its parent and deletes it. The class has no Q_OBJECT, hence
    // dynamic_cast and not qobject_cast.
    static BuddyPointerHub* forWindow(QQuickWindow* window)
    {
        for (QObject* child : window->children())
            if (auto* hub = dynamic_cast<BuddyPointerHub*>(child))
                return hub;
        auto* hub = new BuddyPointerHub(window);
        window->installEventFilter(hub);
        return hub;
    }

    void add(BuddyItem* item) { m_items.append(item); }
    void remove(BuddyItem* item) { m_items.removeAll(item); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate: {
            auto* pointerEvent = static_cast<QPointerEvent*>(event);
            if (pointerEvent->pointCount() == 0)
                break;
            // Only the first touch point counts. The position is in scene coordinates, and each
            // mascot maps it to its own.
            const QPointF position = pointerEvent->point(0).scenePosition();
            const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin;
            const auto items = m_items; // a mascot may go away while we deliver
            for (BuddyItem* item : items)
                item->windowPointer(position, press);
            break;
        }
        default: break;
        }
        // The base filter returns false, so the event still reaches the controls it was meant for.
        return QObject::eventFilter(watched, event);
    }

private:
    explicit BuddyPointerHub(QObject* parent)
        : QObject(parent)
    {
    }

    QList<BuddyItem*> m_items;
};

BuddySimulation::Random randomSource()
{
    // Held by a shared pointer so that copies of the returned function draw from one sequence and
    // do not repeat each other's numbers.
    auto engine = std::make_shared<std::mt19937>(std::random_device{}());
    return [engine] { return std::uniform_real_distribution<double>(0, 1)(*engine); };
}

} // namespace

void MotionPreference::setReduceMotion(bool on)
{
    if (on == m_reduceMotion)
        return;
    m_reduceMotion = on;
    emit reduceMotionChanged();
}

BuddyItem::BuddyItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
    , m_sim(randomSource(), [] { return QDateTime::currentMSecsSinceEpoch(); })
{
    setAntialiasing(true);
    // The item takes no clicks itself; presses arrive through the window's hub, and controls
    // beneath it keep theirs.
    setAcceptedMouseButtons(Qt::NoButton);
    m_ticker.setInterval(16);
    m_ticker.setTimerType(Qt::PreciseTimer);
    connect(&m_ticker, &QTimer::timeout, this, &BuddyItem::frame);
    m_sim.changed = [this] { poseChanged(); };
    // The clock restarts only when the simulation starts its ticker, not when runTicker() resumes
    // after a spell off screen. Time spent hidden therefore counts in the next frame.
    m_sim.tickerChanged = [this](bool running) {
        if (running)
            m_tickerClock.start();
        // A mascot off screen does not tick; it starts when it shows again.
        runTicker();
        emit tickingChanged();
    };
}

BuddyItem::~BuddyItem()
{
    // Both callbacks capture this, so they are cleared before teardown begins. Detaching then
    // takes the raw pointer out of the hub, which would otherwise go on calling a deleted item.
    m_sim.changed = nullptr;
    m_sim.tickerChanged = nullptr;
    attachToWindow(nullptr);
}

void BuddyItem::setMood(Mood mood)
{
    if (mood == this->mood())
        return;
    // The cast needs Mood and BuddyMood to keep the same numeric values.
    m_sim.setMood(static_cast<BuddyMood>(mood));
    emit moodChanged();
}

void BuddyItem::setLogoSize(qreal size)
{
    if (size == m_sim.size())
        return;
    m_sim.setSize(size);
    setImplicitSize(size, size * BuddyPainter::kDesignHeight / BuddyPainter::kDesignWidth);
    emit sizeChanged();
}

void BuddyItem::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged();
}

void BuddyItem::setAccentColor(const QColor& color)
{
    if (color == m_accent)
        return;
    m_accent = color;
    update();
    emit accentColorChanged();
}

void BuddyItem::setFollowPointer(bool on)
{
    if (on == m_followPointer)
        return;
    m_followPointer = on;
    m_sim.setFollowPointer(on);
    emit followPointerChanged();
}

void BuddyItem::setPointerRadius(qreal radius)
{
    if (radius == m_pointerRadius)
        return;
    m_pointerRadius = radius;
    m_sim.setPointerRadius(radius);
    emit pointerRadiusChanged();
}

void BuddyItem::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    // The engine is known by now.
    m_motion = QmlProgramObjects::provided<MotionPreference>(qmlEngine(this));
    if (m_motion)
        connect(m_motion, &MotionPreference::reduceMotionChanged, this,
                [this] { m_sim.setReduceMotion(m_motion->reduceMotion()); });
    // Without a preference object, motion stays on. This comes before show(), so the simulation
    // starts with the setting already known.
    m_sim.setReduceMotion(m_motion && m_motion->reduceMotion());
    m_sim.show();
    attachToWindow(window());
}

// Moving to another window or out of the scene arrives here, the latter with a null window.
// Becoming visible again needs a fresh drawing, since poses that changed meanwhile were not
// painted.
void BuddyItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemSceneChange)
        attachToWindow(value.window);
    if (change == ItemVisibleHasChanged)
        redrawIfShown();
    QQuickPaintedItem::itemChange(change, value);
}

bool BuddyItem::onScreen() const
{
    return isVisible() && m_window && m_window->visibility() != QWindow::Hidden
           && m_window->visibility() != QWindow::Minimized;
}

void BuddyItem::runTicker()
{
    if (m_sim.tickerRunning() && onScreen()) {
        // Starting an active QTimer would restart its interval, so repeated calls must leave it
        // alone.
        if (!m_ticker.isActive())
            m_ticker.start();
    } else {
        m_ticker.stop();
    }
}

void BuddyItem::redrawIfShown()
{
    runTicker();
    if (!onScreen())
        return;
    // With no painted pose to compare against, the next pose change cannot be skipped as too
    // small.
    m_painted.reset();
    update();
}

void BuddyItem::attachToWindow(QQuickWindow* window)
{
    if (m_window == window)
        return;
    // The old window's hub and signal are let go before m_window changes, since the hub is looked
    // up through it.
    if (m_window)
        BuddyPointerHub::forWindow(m_window)->remove(this);
    disconnect(m_windowShown);
    m_window = window;
    if (m_window) {
        BuddyPointerHub::forWindow(m_window)->add(this);
        m_windowShown = connect(m_window, &QWindow::visibilityChanged, this, &BuddyItem::redrawIfShown);
    }
    runTicker();
}

void BuddyItem::windowPointer(QPointF scenePosition, bool press)
{
    if (!isVisible() || width() <= 0)
        return;
    // Every position is passed on, even outside the item; only a press inside its bounds counts as
    // a tap.
    const QPointF local = mapFromScene(scenePosition);
    m_sim.onPointer(local);
    if (press && contains(local))
        m_sim.onTapDown(local);
}

// Passes the seconds since the ticker started, not since the last frame: 1500 ms gives 1.5.
void BuddyItem::frame()
{
    m_sim.onTick(m_tickerClock.elapsed() / 1000.0);
}

void BuddyItem::poseChanged()
{
    // Redraw only for a move that shows: the chilling bob at a small size stays far below a
    // pixel, and drawing it anyway kept the whole window rendering every frame. A mascot
    // off screen draws nothing; showing it again redraws it.
    if (!onScreen())
        return;
    if (m_painted) {
        const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        // Turns design units into device pixels: at half the design width and a ratio of 2, one
        // unit is one pixel. The comparison is with the pose last painted, not the last one
        // computed, so slow drift adds up until it is large enough to draw.
        const double pixelsPerUnit = width() / BuddyPainter::kDesignWidth * ratio;
        if (BuddyPainter::displacement(*m_painted, m_sim.pose()) * pixelsPerUnit < kVisibleShift)
            return;
    }
    update();
}

void BuddyItem::paint(QPainter* painter)
{
    // Recorded here and not in poseChanged(), so it matches what is really on screen.
    m_painted = m_sim.pose();
    BuddyPainter::paint(*painter, m_sim.pose(), width(), m_color, m_accent);
}

} // namespace pellum::ui
