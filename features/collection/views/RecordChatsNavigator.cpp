/*
 * Moves a current position through a wrapping list of message ids and scrolls a Flickable until
 * the row of that message exists and is in view. Rows register under keys from keyFor, and the
 * scroller looks them up in the navigator's own hash, so a step can tell whether its target is
 * built. next and previous reach goNow, a coroutine that jumps, waits a frame and looks again,
 * then animates the last stretch. The position doubles as the token of the running step: once it
 * differs from the step's target, that step ends at its next check.
 */
#include "features/collection/views/RecordChatsNavigator.h"

#include "core/async/Async.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QPropertyAnimation>
#include <QtCore/QTimer>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>

namespace pellum::collection {

namespace record_chats_navigator {

//! Completes after the next frame of \a item's window, or after a frame's time without one.
Future<void> frameAfter(QQuickItem* item)
{
    auto completer = std::make_shared<Completer<void>>();
    QQuickWindow* window = item ? item->window() : nullptr;
    if (window && window->isVisible()) {
        // Shared so that the lambda can hold the handle that connect only returns after the lambda
        // is made; the slot then disconnects itself and runs for one frame only.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [completer, connection] {
            QObject::disconnect(*connection);
            // The frame and the 100 ms timer race, and whichever comes second must find the future
            // completed and leave it alone.
            if (!completer->isCompleted())
                completer->complete();
        });
        window->update();
        // A window that draws nothing more still lets the step go on.
        QTimer::singleShot(100, window, [completer] {
            if (!completer->isCompleted())
                completer->complete();
        });
    } else {
        QTimer::singleShot(16, [completer] { completer->complete(); });
    }
    return completer->future();
}

//! A Flickable (a ListView) and the rows registered with the navigator.
class FlickableScroller final : public RecordChatsScroller
{
public:
    FlickableScroller(QQuickItem* view, const QHash<QString, QPointer<QQuickItem>>* rows) : m_view(view), m_rows(rows) {}

    bool attached() const override { return m_view && m_view->height() > 0; }
    bool isBuilt(const QString& key) const override
    {
        // A registered row that was destroyed or is hidden counts as not built, so a step goes on
        // scrolling instead of revealing it.
        const auto found = m_rows->constFind(key);
        return found != m_rows->constEnd() && !found->isNull() && (*found)->isVisible();
    }
    double offset() const override { return m_view ? m_view->property("contentY").toDouble() : 0; }
    double viewport() const override { return m_view ? m_view->height() : 0; }
    double minOffset() const override { return m_view ? m_view->property("originY").toDouble() : 0; }
    double maxOffset() const override
    {
        if (!m_view)
            return 0;
        const double height = m_view->property("contentHeight").toDouble();
        // Content shorter than the view would put the end before the start: with origin 0, content
        // 300 and height 500 the sum is -200, and max lifts it to 0. The clamps here and in goNow
        // need this lower bound not to exceed the upper one.
        return std::max(minOffset(), minOffset() + height - m_view->height());
    }
    void jumpTo(double value) override
    {
        if (m_view)
            m_view->setProperty("contentY", value);
    }
    Future<void> reveal(const QString& key) override
    {
        QQuickItem* row = m_rows->value(key);
        QQuickItem* content = m_view ? m_view->property("contentItem").value<QQuickItem*>() : nullptr;
        if (!row || !content)
            return Future<void>::ready();
        // Mapped into the content item, the top is in the same coordinates as contentY and does
        // not depend on the current scroll offset.
        const double top = row->mapToItem(content, QPointF(0, 0)).y();
        // A row at 1000 in a viewport of 500 gives 850; if the list can only scroll to 700, the
        // target is 700 and the row sits lower than 30 %.
        const double target = std::clamp(top - 0.3 * viewport(), minOffset(), maxOffset());
        auto completer = std::make_shared<Completer<void>>();
        auto* animation = new QPropertyAnimation(m_view, "contentY", m_view);
        animation->setDuration(250);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(offset());
        animation->setEndValue(target);
        // Waits for destruction rather than the finished signal: the animation deletes itself when
        // stopped and is also a child of the view, so the future completes even if the view goes
        // away midway.
        QObject::connect(animation, &QObject::destroyed, [completer] {
            if (!completer->isCompleted())
                completer->complete();
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        return completer->future();
    }
    Future<void> nextFrame() override { return frameAfter(m_view); }

private:
    QPointer<QQuickItem> m_view;
    const QHash<QString, QPointer<QQuickItem>>* m_rows;
};

} // namespace record_chats_navigator

RecordChatsNavigator::RecordChatsNavigator(QObject* parent) : QObject(parent) {}

RecordChatsNavigator::~RecordChatsNavigator() = default;

QString RecordChatsNavigator::keyFor(const QString& id)
{
    auto found = m_keys.constFind(id);
    // The number only grows, so a key dropped by attachIds is not handed out again; an id that
    // comes back gets a new one.
    if (found == m_keys.constEnd())
        found = m_keys.insert(id, QStringLiteral("record_chat_row_") + QString::number(m_nextKey++));
    return *found;
}

void RecordChatsNavigator::attachIds(const QStringList& ids)
{
    // An unchanged list keeps the position, which lets the caller hand over its ids on every
    // rebuild.
    if (ids == m_ids)
        return;
    m_ids = ids;
    m_position = -1;
    const QSet<QString> present(ids.begin(), ids.end());
    for (auto it = m_keys.begin(); it != m_keys.end();)
        it = present.contains(it.key()) ? std::next(it) : m_keys.erase(it);
    notifyLater();
}

void RecordChatsNavigator::notifyLater()
{
    if (m_notifyQueued)
        return;
    m_notifyQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal, so a handler that changes the ids again can queue another
        // notification.
        m_notifyQueued = false;
        emit changed();
    });
}

void RecordChatsNavigator::setScroller(std::shared_ptr<RecordChatsScroller> scroller)
{
    m_scroller = std::move(scroller);
}

void RecordChatsNavigator::attachView(QQuickItem* flickable)
{
    // The scroller borrows the address of m_rows, so it must not be used once this navigator is
    // gone.
    setScroller(flickable ? std::make_shared<record_chats_navigator::FlickableScroller>(flickable, &m_rows) : nullptr);
}

void RecordChatsNavigator::registerRow(const QString& viewKey, QQuickItem* row)
{
    m_rows.insert(viewKey, row);
}

void RecordChatsNavigator::unregisterRow(const QString& viewKey, QQuickItem* row)
{
    const auto found = m_rows.constFind(viewKey);
    // When a new row has already registered under the same key, the late unregistering of the old
    // one leaves the new entry in place.
    if (found != m_rows.constEnd() && (found->isNull() || found->data() == row))
        m_rows.remove(viewKey);
}

void RecordChatsNavigator::next()
{
    async::detach(stepNext(), "RecordChatsNavigator next");
}

void RecordChatsNavigator::previous()
{
    async::detach(stepPrevious(), "RecordChatsNavigator previous");
}

Future<void> RecordChatsNavigator::stepNext()
{
    if (m_ids.isEmpty())
        return Future<void>::ready();
    // With three ids, -1 and 2 both lead to 0, while 0 leads to 1.
    return go(m_position < 0 || m_position + 1 >= count() ? 0 : m_position + 1);
}

Future<void> RecordChatsNavigator::stepPrevious()
{
    if (m_ids.isEmpty())
        return Future<void>::ready();
    return go(m_position <= 0 ? count() - 1 : m_position - 1);
}

Future<void> RecordChatsNavigator::go(int target)
{
    // The coroutine gets a QPointer by value because the navigator can be destroyed while a step
    // is suspended.
    return goNow(QPointer<RecordChatsNavigator>(this), target);
}

Future<void> RecordChatsNavigator::goNow(QPointer<RecordChatsNavigator> self, int target)
{
    if (!self || self->m_ids.isEmpty() || target < 0 || target >= self->count())
        co_return;
    // Set before any scrolling, so the position changes at once, even when no scroller is
    // attached.
    self->m_position = target;
    emit self->changed();
    for (int jump = 0; jump < kMaxJumps && self && self->m_position == target; ++jump) {
        const QString key = self->keyFor(self->m_ids[target]);
        // Fetched anew on each pass, since the view may be replaced during the wait; the copy
        // keeps the scroller alive across the suspension.
        std::shared_ptr<RecordChatsScroller> scroller = self->m_scroller;
        if (scroller && scroller->isBuilt(key)) {
            Future<void> revealed = scroller->reveal(key);
            co_await revealed;
            co_return;
        }
        if (!scroller || !scroller->attached())
            co_return;
        int lastBuilt = -1;
        for (int i = 0; i < self->count(); ++i)
            if (self->m_keys.contains(self->m_ids[i]) && scroller->isBuilt(self->m_keys.value(self->m_ids[i])))
                lastBuilt = i;
        // The last built row tells the direction: if it lies after the target the list moves up,
        // otherwise, or with no row built, down.
        const bool down = lastBuilt < 0 || lastBuilt < target;
        const double step = kJump * scroller->viewport();
        const double current = scroller->offset();
        const double wanted = std::clamp(down ? current + step : current - step, scroller->minOffset(),
                                         scroller->maxOffset());
        // The list is already at its end in that direction, so further jumps would change nothing.
        if (wanted == current)
            co_return;
        scroller->jumpTo(wanted);
        Future<void> frame = scroller->nextFrame();
        co_await frame;
    }
}

} // namespace pellum::collection
