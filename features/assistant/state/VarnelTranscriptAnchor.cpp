/*
 * Steers a list's scroll offset so that one row glides to a resting height and stays there, and
 * computes the wipe that uncovers new results. An action runs from act through a wait for the
 * frame to anchorStep, which picks a row; tick then moves the wanted position, and relayout
 * corrects the offset to match, on ticks and on layout changes alike. The list is scrolled through
 * m_ports, filled by bindList or by the caller. Each stop raises m_glide, so anchor steps and
 * ticks scheduled before it do nothing. A wipe asks the anchor whether an action is followed and
 * for its turn, so its inputs must be set before setUp.
 */
#include "features/assistant/state/VarnelTranscriptAnchor.h"

#include "core/errors/RequiredPorts.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QTimer>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pellum::assistant {

VarnelTranscriptAnchor::VarnelTranscriptAnchor(QObject* parent) : QObject(parent)
{
    bindList();
}

VarnelTranscriptAnchor::VarnelTranscriptAnchor(VarnelAnchorListPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports))
{
    requirePorts("VarnelTranscriptAnchor", {{"viewportHeight", bool(m_ports.viewportHeight)},
                                            {"scrollOffset", bool(m_ports.scrollOffset)},
                                            {"correctBy", bool(m_ports.correctBy)},
                                            {"revealEnd", bool(m_ports.revealEnd)},
                                            {"afterFrame", bool(m_ports.afterFrame)}});
}

VarnelTranscriptAnchor::~VarnelTranscriptAnchor() = default;

// The ports look m_list up at each call, so binding them once at construction is enough even
// though the list is set, swapped or destroyed later. Without a list the readings are 0 and the
// moves do nothing.
void VarnelTranscriptAnchor::bindList()
{
    // The list's own scroll: the offset from its start, its margins included.
    const auto list = [this] { return m_list.data(); };
    m_ports.viewportHeight = [list] { return list() ? list()->height() : 0.0; };
    m_ports.scrollOffset = [list] {
        QQuickItem* view = list();
        if (!view)
            return 0.0;
        // A ListView can shift its origin while it estimates row heights, so contentY alone is no
        // distance from the start. With a top margin of 8 and an origin of 0 the list starts at
        // contentY -8, which gives -8 - 0 + 8 = 0.
        return view->property("contentY").toDouble() - view->property("originY").toDouble()
               + view->property("topMargin").toDouble();
    };
    m_ports.correctBy = [list](double d) {
        if (QQuickItem* view = list())
            view->setProperty("contentY", view->property("contentY").toDouble() + d);
    };
    m_ports.revealEnd = [list] {
        // The list places rows it has not built by the average height of those it has, so
        // one jump from far away stops short of the end; the rows it built there on the way
        // give the second jump their real heights.
        if (QQuickItem* view = list()) {
            QMetaObject::invokeMethod(view, "positionViewAtEnd");
            QMetaObject::invokeMethod(view, "positionViewAtEnd");
        }
    };
    m_ports.afterFrame = [list, self = QPointer<VarnelTranscriptAnchor>(this)](std::function<void()> callback) {
        QQuickWindow* window = list() ? list()->window() : nullptr;
        // Without a window no frame would be swapped and the callback would never run, so the
        // event loop's next pass stands in for it.
        if (!window) {
            QTimer::singleShot(0, self, std::move(callback));
            return;
        }
        // The handler disconnects itself, but its connection is known only after connect returns,
        // so both share it through this pointer. The queued delivery matters because frameSwapped
        // can be emitted on the render thread.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(window, &QQuickWindow::frameSwapped, self,
                                       [connection, callback = std::move(callback)] {
                                           QObject::disconnect(*connection);
                                           callback();
                                       },
                                       Qt::QueuedConnection);
        // An idle window draws nothing, so a frame is requested; otherwise the callback would wait
        // for some unrelated redraw.
        window->update();
    };
}

void VarnelTranscriptAnchor::setList(QQuickItem* list)
{
    if (m_list == list)
        return;
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    m_list = list;
    // The signals are connected by name because the list is held as a plain QQuickItem, which does
    // not declare the scrolling ones.
    if (m_list) {
        // The user's own scroll of the list, not one of a box inside it, lets go.
        connect(m_list, SIGNAL(movementStarted()), this, SLOT(release()));
        connect(m_list, SIGNAL(contentHeightChanged()), this, SLOT(relayout()));
        connect(m_list, SIGNAL(heightChanged()), this, SLOT(relayout()));
        connect(m_list, SIGNAL(contentYChanged()), this, SLOT(scrolled()));
    }
    emit listChanged();
}

void VarnelTranscriptAnchor::setTopInset(double inset)
{
    if (qFuzzyCompare(m_topInset, inset))
        return;
    m_topInset = inset;
    emit insetsChanged();
}

void VarnelTranscriptAnchor::setBottomInset(double inset)
{
    if (qFuzzyCompare(m_bottomInset, inset))
        return;
    m_bottomInset = inset;
    emit insetsChanged();
}

// Derived from the flags at each call. Code that changes m_waitingForFrame, m_target or m_gliding
// therefore has to emit stateChanged itself.
VarnelTranscriptAnchor::State VarnelTranscriptAnchor::state() const
{
    if (m_waitingForFrame)
        return State::waiting;
    if (m_target)
        return m_gliding ? State::gliding : State::holding;
    return State::idle;
}

QString VarnelTranscriptAnchor::stateText() const
{
    switch (state()) {
    case State::waiting: return QStringLiteral("waiting");
    case State::gliding: return QStringLiteral("gliding");
    case State::holding: return QStringLiteral("holding");
    case State::idle: break;
    }
    return QStringLiteral("idle");
}

// With a height of 800 and insets of 8 and 90, 702 is free and the row rests at 8 + 234 = 242.
// Insets that together exceed the height count as no free room, which leaves the top inset.
double VarnelTranscriptAnchor::restY() const
{
    const double h = m_ports.viewportHeight();
    return m_topInset + std::max(0.0, h - m_topInset - m_bottomInset) / 3;
}

int VarnelTranscriptAnchor::addMark(std::function<std::optional<double>()> y, std::function<bool()> waiting)
{
    // Numbers start at 1 and are not reused, so a number above m_actMark proves that the mark was
    // made after the action.
    const int order = ++m_markCount;
    const bool action = !waiting;
    m_marks[order] = Mark{std::move(y), std::move(waiting)};
    // The row of an action can come after the looks that followed it (the message lands in
    // the conversation a moment later): while the action is still followed and nothing is
    // held, the first such row is looked for again after the frame, as the action's own
    // looks were. Not at once: a mark is made while the list builds its rows, which must
    // not be moved then.
    if (action && m_acting && !m_target && !m_waitingForFrame && !m_lookedAgain) {
        // Set before the look so that later marks of the same action start no further one; act
        // clears it.
        m_lookedAgain = true;
        lookAfterFrame(false, true);
    }
    return order;
}

void VarnelTranscriptAnchor::removeMark(int order)
{
    m_marks.erase(order);
}

int VarnelTranscriptAnchor::markItem(QQuickItem* item, bool waiting)
{
    // 0 is no mark's number, so a caller can tell that nothing was registered.
    if (!item)
        return 0;
    QPointer<QQuickItem> box(item);
    const auto y = [this, box]() -> std::optional<double> {
        // A destroyed, hidden or differently parented box has no position in the list; lowest then
        // passes over its mark, and a hold on it ends at the next relayout.
        if (!box || !m_list || !box->isVisible() || box->window() != m_list->window())
            return std::nullopt;
        return box->mapToItem(m_list, QPointF(0, 0)).y();
    };
    std::function<bool()> isWaiting;
    if (waiting)
        isWaiting = [box] { return box && box->property("waiting").toBool(); };
    const int order = addMark(y, std::move(isWaiting));
    connect(item, &QObject::destroyed, this, [this, order] { removeMark(order); });
    return order;
}

// A removed mark and one that is not laid out both give no position, so callers treat them alike.
std::optional<double> VarnelTranscriptAnchor::yOf(int order) const
{
    const auto mark = m_marks.find(order);
    return mark == m_marks.end() ? std::nullopt : mark->second.y();
}

// With marks 3 at 120, 5 at 400 and 6 at 400, the result is 5. Marks without a position cannot
// win, and with none left there is no result.
std::optional<int> VarnelTranscriptAnchor::lowest(const std::function<bool(int, const Mark&)>& take) const
{
    std::optional<int> best;
    double bestY = 0;
    for (const auto& [order, mark] : m_marks) {
        if (!take(order, mark))
            continue;
        const std::optional<double> y = mark.y();
        // The greatest position wins; on a tie the earlier mark.
        if (y && (!best || *y > bestY)) {
            best = order;
            bestY = *y;
        }
    }
    return best;
}

// Leaves m_acting as it is: when a held row vanishes the hold ends, but the action is still
// followed and a later action mark can be looked for.
void VarnelTranscriptAnchor::stop()
{
    ++m_glide;
    m_gliding = false;
    m_target.reset();
}

void VarnelTranscriptAnchor::act()
{
    stop();
    m_acting = true;
    m_lookedAgain = false;
    m_actMark = m_markCount;
    // Chosen now, because by the time the frame has been drawn the card may no longer report that
    // it is waiting.
    m_waitingAtAct = lowest([](int, const Mark& mark) { return mark.waiting && mark.waiting(); });
    lookAfterFrame(false, true);
}

void VarnelTranscriptAnchor::anchorStep(bool again)
{
    m_waitingForFrame = false;
    if (!m_acting) {
        emit stateChanged();
        return;
    }
    std::optional<int> candidate =
        lowest([this](int order, const Mark& mark) { return !mark.waiting && order > m_actMark; });
    // The remembered mark may have been removed during the frame, so it is looked up again.
    // Whether it still waits is deliberately not asked.
    if (!candidate && m_waitingAtAct && m_marks.count(*m_waitingAtAct))
        candidate = m_waitingAtAct;
    const std::optional<double> y = candidate ? yOf(*candidate) : std::nullopt;
    const double h = m_ports.viewportHeight();
    // Only a row whose top is inside the viewport is glided. With a height of 800, a row at 950 is
    // not taken until revealing the end has brought it into view.
    if (y && *y >= 0 && *y <= h) {
        m_target = candidate;
        m_targetY = *y;
        // The glide starts where the row is now, so nothing jumps. The goal is read once here;
        // insets that change later do not move a row already held.
        m_glideFrom = *y;
        m_glideTo = restY();
        m_glideStart = async::Clock::now();
        m_gliding = true;
        emit stateChanged();
        const std::uint64_t glide = m_glide;
        async::Clock::schedule(kFrame, [self = QPointer<VarnelTranscriptAnchor>(this), glide] {
            if (self)
                self->tick(glide);
        });
        return;
    }
    emit stateChanged();
    // This was the second look, so the list stays at its end instead of being sent there again and
    // again.
    if (again)
        return;
    // Nothing to hold in view: the end, and one more look after the next frame.
    m_ports.revealEnd();
    lookAfterFrame(true, false);
}

void VarnelTranscriptAnchor::lookAfterFrame(bool again, bool tell)
{
    m_waitingForFrame = true;
    if (tell)
        emit stateChanged();
    // An act or release before the frame raises m_glide, and this look is then dropped in favour
    // of whatever came after it.
    const std::uint64_t glide = m_glide;
    m_ports.afterFrame([self = QPointer<VarnelTranscriptAnchor>(this), glide, again] {
        if (self && self->m_glide == glide)
            self->anchorStep(again);
    });
}

void VarnelTranscriptAnchor::tick(std::uint64_t glide)
{
    if (glide != m_glide || !m_target)
        return;
    static const QEasingCurve easing(QEasingCurve::OutCubic);
    // Capped at 1 so that a late tick lands exactly on the goal. Gliding from 600 to 242, 190 ms
    // of 380 give t = 0.5, eased to 0.875, and a wanted position of 600 - 358 * 0.875 = 286.75.
    const double t = std::min(1.0, double((async::Clock::now() - m_glideStart).count()) / double(kGlide.count()));
    m_targetY = m_glideFrom + (m_glideTo - m_glideFrom) * easing.valueForProgress(t);
    // Every frame of the glide may correct again.
    m_corrections = 0;
    relayout();
    if (t >= 1) {
        m_gliding = false;
        emit stateChanged();
        return;
    }
    // If relayout has just let go of the row, m_glide has moved on and this next tick returns at
    // once.
    async::Clock::schedule(kFrame, [self = QPointer<VarnelTranscriptAnchor>(this), glide] {
        if (self)
            self->tick(glide);
    });
}

void VarnelTranscriptAnchor::scrolled()
{
    // Once let go, the lengthened extent follows the user up: a list's offsets of rows
    // far from the view are estimates that change as rows are built, so an extent kept at
    // an old offset would later leave empty room, or an end out of reach, under the last
    // row. Below the end the user stays where they are.
    if (m_target || m_waitingForFrame || m_floorOffset <= 0)
        return;
    const double p = m_ports.scrollOffset();
    // The offset only goes down here: after a scroll from 900 to 700 it is 700, and scrolling back
    // down does not raise it.
    if (p < m_floorOffset)
        setFloorOffset(std::max(0.0, p));
}

void VarnelTranscriptAnchor::relayout()
{
    if (!m_target) {
        scrolled();
        return;
    }
    const std::optional<double> y = yOf(*m_target);
    if (!y) {
        // The held row went: let go, without an error.
        stop();
        emit stateChanged();
        return;
    }
    const double p = m_ports.scrollOffset();
    // A row at 500 wanted at 200 needs the offset moved by 300. The lower bound stops at the
    // list's start: at offset 40, a row at 100 wanted at 260 would need -160 but gets -40.
    const double d = std::max(*y - m_targetY, -p);
    // Announced before the move, so that the list's extent can grow to include the new offset; a
    // short list could not otherwise scroll that far.
    setFloorOffset(p + d);
    // Moving the list can change its layout and lead back here, so tiny differences are ignored
    // and the count keeps the two from chasing each other within a frame.
    if (std::abs(d) <= 0.5 || m_corrections >= 3)
        return;
    // The first correction schedules the reset of the count, which gives the next frame its full
    // allowance.
    if (m_corrections++ == 0)
        m_ports.afterFrame([self = QPointer<VarnelTranscriptAnchor>(this)] {
            if (self)
                self->m_corrections = 0;
        });
    m_ports.correctBy(d);
}

void VarnelTranscriptAnchor::setFloorOffset(double offset)
{
    // qFuzzyCompare is relative and useless against 0, a common value here, so both sides are
    // shifted by 1.
    if (qFuzzyCompare(m_floorOffset + 1, offset + 1))
        return;
    m_floorOffset = offset;
    emit floorOffsetChanged();
}

void VarnelTranscriptAnchor::release()
{
    // Read before the flags are cleared, so that a scroll with nothing followed or held emits no
    // state change.
    const bool had = m_acting || m_target || m_waitingForFrame;
    stop();
    m_acting = false;
    m_waitingForFrame = false;
    if (had)
        emit stateChanged();
}

int VarnelTranscriptAnchor::takeRevealTurn()
{
    // The first caller in a frame schedules the restart of the count; later callers only take the
    // next number.
    if (m_revealTurns == 0)
        m_ports.afterFrame([self = QPointer<VarnelTranscriptAnchor>(this)] {
            if (self)
                self->m_revealTurns = 0;
        });
    return m_revealTurns++;
}

// Marks are kept, since those made by markItem leave when their items are destroyed.
void VarnelTranscriptAnchor::reset()
{
    release();
    setFloorOffset(0);
}

bool VarnelArrivalSubject::sameAs(const VarnelArrivalSubject& other) const
{
    // Compares ownership rather than pointers: neither side ordering before the other means the
    // same owner, which still works after the object has expired.
    return key == other.key && !owner.owner_before(other.owner) && !other.owner.owner_before(owner);
}

VarnelArrival::VarnelArrival(QObject* parent) : QObject(parent) {}

VarnelArrival::~VarnelArrival() = default;

void VarnelArrival::setAnchor(VarnelTranscriptAnchor* anchor)
{
    if (m_anchor == anchor)
        return;
    m_anchor = anchor;
    emit inputsChanged();
}

void VarnelArrival::setSubject(const QVariant& subject)
{
    m_subject = subject;
    emit inputsChanged();
}

void VarnelArrival::setAnimate(bool animate)
{
    if (m_animate == animate)
        return;
    m_animate = animate;
    emit inputsChanged();
}

void VarnelArrival::setBoxHeight(double height)
{
    if (qFuzzyCompare(m_boxHeight + 1, height + 1))
        return;
    m_boxHeight = height;
    emit inputsChanged();
    // The mask stops are fractions of the height, so a row that grows during its wipe needs them
    // read again even though progress is unchanged.
    if (masking())
        emit progressChanged();
}

bool VarnelArrival::arrive(const VarnelArrivalSubject& subject)
{
    // A weak pointer keeps its control block alive, so a new object cannot be mistaken for a gone
    // one whose entry is still listed. Purging at each call keeps the list from growing without
    // end.
    static std::vector<VarnelArrivalSubject> arrived;
    // Subjects that are gone leave the registry.
    arrived.erase(std::remove_if(arrived.begin(), arrived.end(),
                                 [](const VarnelArrivalSubject& seen) { return seen.owner.expired(); }),
                  arrived.end());
    if (std::any_of(arrived.begin(), arrived.end(), [&subject](const VarnelArrivalSubject& seen) { return seen.sameAs(subject); }))
        return false;
    arrived.push_back(subject);
    return true;
}

async::Clock::Duration VarnelArrival::revealTime(double height)
{
    // A height of 900 takes 500 ms. Rows up to 468 px get the minimum and rows from 1116 px the
    // maximum.
    const double ms = std::clamp(std::max(height, 0.0) / 1800.0 * 1000.0, 260.0, 620.0);
    return async::Clock::Duration(static_cast<std::int64_t>(std::lround(ms)));
}

std::pair<double, double> VarnelArrival::maskStops(double progress, double height)
{
    if (height <= 0)
        return {0.0, 0.0001};
    // The soft edge has to travel past the bottom, hence the height plus the edge. For a row of
    // 304 at progress 0.5, v is 200, so the mask is opaque to 104 / 304 = 0.34 and clear from 200
    // / 304 = 0.66.
    const double v = progress * (height + kEdge);
    const double from = std::clamp((v - kEdge) / height, 0.0, 1.0);
    // The two stops are kept apart even at the ends of the range, so the second can lie just above
    // 1.
    const double to = std::max(from + 0.0001, std::clamp(v / height, 0.0, 1.0));
    return {from, to};
}

// Later calls return at once, so changing the inputs after the first call does not alter the
// decision.
void VarnelArrival::setUp()
{
    if (m_setUp)
        return;
    m_setUp = true;
    const bool given = m_subject.metaType() == QMetaType::fromType<VarnelArrivalSubject>();
    const VarnelArrivalSubject subject = given ? m_subject.value<VarnelArrivalSubject>() : VarnelArrivalSubject{};
    // Every subject set up counts as arrived, whether it plays or not.
    const bool first = given && !subject.owner.expired() && arrive(subject);
    m_playing = first && m_animate && m_anchor && m_anchor->acting();
    // Hides the row immediately; otherwise it would show whole in the frame before the wipe
    // starts.
    if (m_playing)
        setProgress(0);
    if (!m_playing)
        return;
    // The third result set up in a frame waits 110 * 2 + 90 = 310 ms. A turn is taken only by
    // results that play, so the others leave no gap in the sequence.
    m_delay = kTurn * m_anchor->takeRevealTurn() + kDelay;
    m_anchor->afterFrame([self = QPointer<VarnelArrival>(this)] {
        if (self)
            self->start();
    });
}

void VarnelArrival::start()
{
    // Runs after the frame, when the row has been laid out and its height is known. The length is
    // fixed here, so later growth does not change the speed.
    m_duration = revealTime(m_boxHeight) + m_delay;
    m_start = async::Clock::now();
    async::Clock::schedule(VarnelTranscriptAnchor::kFrame, [self = QPointer<VarnelArrival>(this)] {
        if (self)
            self->tick();
    });
}

void VarnelArrival::tick()
{
    static const QEasingCurve easing(QEasingCurve::OutCubic);
    const auto elapsed = async::Clock::now() - m_start;
    if (elapsed >= m_duration) {
        setProgress(1);
        return;
    }
    // Nothing shows during the wait; then the wipe eases out over the reveal time.
    const double begin = double(m_delay.count()) / double(m_duration.count());
    const double t = double(elapsed.count()) / double(m_duration.count());
    // With a delay of 90 and a duration of 590, 340 ms in is halfway through the reveal, (340 -
    // 90) / 500 = 0.5, eased to 0.875. The divisor stays above 0 because the reveal time is at
    // least 260 ms.
    setProgress(t <= begin ? 0 : easing.valueForProgress((t - begin) / (1 - begin)));
    async::Clock::schedule(VarnelTranscriptAnchor::kFrame, [self = QPointer<VarnelArrival>(this)] {
        if (self)
            self->tick();
    });
}

// Progress is 1 from construction, so a row that never plays is shown whole, and a finished wipe
// returns to that same unmasked state.
void VarnelArrival::setProgress(double progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    emit progressChanged();
}

} // namespace pellum::assistant
