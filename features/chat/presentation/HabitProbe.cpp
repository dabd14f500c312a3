#include "features/chat/presentation/HabitProbe.h"

#include <QtGui/QMouseEvent>

#include <cmath>
#include <utility>

namespace pellum::chat {

HabitProbe::HabitProbe(QQuickItem* parent) : QQuickItem(parent)
{
    setFiltersChildMouseEvents(true);
}

HabitProbe::HabitProbe(ChatUsage& usage, QQuickItem* parent) : HabitProbe(parent)
{
    m_usage = &usage;
}

void HabitProbe::countEvent()
{
    if (ChatUsage* usage = ChatUsage::of(this, m_usage))
        usage->count(m_event);
}

void HabitProbe::setEventName(const QString& name)
{
    for (auto count : {ChatUsageCount::chatLongPress, ChatUsageCount::chatHeaderTap}) {
        if (toString(count) == name && count != m_event) {
            m_event = count;
            emit eventChanged();
        }
    }
}

void HabitProbe::setLongPress(bool longPress)
{
    if (m_longPress == longPress)
        return;
    m_longPress = longPress;
    emit longPressChanged();
}

void HabitProbe::pointerDown(QPointF position, std::uint64_t timeMs, bool secondaryButton)
{
    if (secondaryButton) {
        if (m_longPress)
            countEvent();
        return;
    }
    m_down = Press{position, timeMs};
}

void HabitProbe::pointerUp(QPointF position, std::uint64_t timeMs)
{
    const auto down = std::exchange(m_down, std::nullopt);
    if (!down)
        return;
    const QPointF moved = position - down->position;
    if (std::hypot(moved.x(), moved.y()) >= kTolerance)
        return;
    const bool held = timeMs >= down->timeMs && timeMs - down->timeMs >= kLongPressMs;
    if (held == m_longPress)
        countEvent();
}

void HabitProbe::pointerCancel()
{
    m_down.reset();
}

bool HabitProbe::childMouseEventFilter(QQuickItem*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        pointerDown(mouse->scenePosition(), mouse->timestamp(), mouse->button() == Qt::RightButton);
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton)
            pointerUp(mouse->scenePosition(), mouse->timestamp());
        break;
    }
    case QEvent::UngrabMouse:
    case QEvent::TouchCancel: pointerCancel(); break;
    default: break;
    }
    // Watch only: the children get every event as if the probe were not there.
    return false;
}

} // namespace pellum::chat
