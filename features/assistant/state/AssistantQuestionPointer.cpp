/*
 * Tells whether the waiting question's card lies below, above or in view as seen from the pill,
 * and computes the scroll position that would centre it. A change of pointer, view, activity or
 * card goes through check, which books one measurement; measured later takes it, stores the
 * direction and signals it if it differs. revealPosition reads the geometry at the moment of the
 * call and leaves a booked measurement alone.
 */
#include "features/assistant/state/AssistantQuestionPointer.h"

#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>

namespace pellum::assistant {
namespace assistant_question_pointer_local {

//! The nearest scrolling view around \a item, if any.
QQuickItem* scrollingViewOf(QQuickItem* item)
{
    // The walk starts at the parent, so the item itself never counts. The match is by base class
    // name, so a ListView is found as well.
    for (QQuickItem* at = item ? item->parentItem() : nullptr; at; at = at->parentItem()) {
        if (at->inherits("QQuickFlickable"))
            return at;
    }
    return nullptr;
}

} // namespace assistant_question_pointer_local

AssistantQuestionPointer::AssistantQuestionPointer(QObject* parent) : QObject(parent) {}

AssistantQuestionPointer::Direction AssistantQuestionPointer::directionOf(double pointerBottom, double cardTop,
                                                                          double cardHeight, double viewTop)
{
    // With a pointer bottom of 600 the limit is 568: a card top at 580 gives down, while one at
    // 560 passes on to the next test.
    if (cardTop > pointerBottom - kMargin)
        return Direction::down;
    // With a view top of 100 the limit is 132: a card that ends at 120 gives up, even though 20 of
    // it still show.
    if (cardTop + cardHeight < viewTop + kMargin)
        return Direction::up;
    return Direction::none;
}

void AssistantQuestionPointer::setPointer(QQuickItem* pointer)
{
    if (m_pointer == pointer)
        return;
    m_pointer = pointer;
    emit pointerChanged();
    check();
}

void AssistantQuestionPointer::setView(QQuickItem* view)
{
    if (m_view == view)
        return;
    m_view = view;
    emit viewChanged();
    check();
}

void AssistantQuestionPointer::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
    check();
}

QString AssistantQuestionPointer::direction() const
{
    switch (m_direction) {
    case Direction::down:
        return QStringLiteral("down");
    case Direction::up:
        return QStringLiteral("up");
    case Direction::none:
        break;
    }
    return QString();
}

void AssistantQuestionPointer::registerCard(QQuickItem* card)
{
    m_card = card;
    check();
}

void AssistantQuestionPointer::unregisterCard(QQuickItem* card)
{
    if (m_card == card)
        m_card = nullptr;
    check();
}

void AssistantQuestionPointer::check()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QQuickWindow* window = m_pointer ? m_pointer->window() : nullptr;
    // Without a window there is no frame to wait for, so the event loop runs the measurement
    // instead; it still happens after this call returns.
    if (!window) {
        QMetaObject::invokeMethod(this, &AssistantQuestionPointer::measured, Qt::QueuedConnection);
        return;
    }
    // After the frame is drawn the items have their final places.
    connect(window, &QQuickWindow::frameSwapped, this, &AssistantQuestionPointer::measured,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    // A still scene draws no frame by itself. Without this request frameSwapped might not come,
    // and the set flag would keep turning later checks away.
    window->update();
}

void AssistantQuestionPointer::measured()
{
    if (!m_scheduled)
        return;
    // Cleared before the signals below, so that a handler that calls check can book the next
    // measurement.
    m_scheduled = false;
    ++m_measurements;
    const Direction next = measure();
    emit measurementsChanged();
    if (next == m_direction)
        return;
    m_direction = next;
    emit directionChanged();
}

AssistantQuestionPointer::Direction AssistantQuestionPointer::measure() const
{
    using namespace assistant_question_pointer_local;
    if (!m_active || !m_view || !m_view->window() || !m_pointer || !m_pointer->window())
        return Direction::none;
    const double pointerBottom = m_pointer->mapToScene(QPointF(0, m_pointer->height())).y();
    if (!m_card || !m_card->window() || !m_card->isVisible())
        return Direction::down;
    QQuickItem* scrolling = scrollingViewOf(m_card);
    if (!scrolling || !scrolling->window())
        return Direction::none;
    const double cardTop = m_card->mapToScene(QPointF(0, 0)).y();
    const double viewTop = scrolling->mapToScene(QPointF(0, 0)).y();
    return directionOf(pointerBottom, cardTop, m_card->height(), viewTop);
}

double AssistantQuestionPointer::revealPosition() const
{
    using namespace assistant_question_pointer_local;
    if (!m_card || !m_card->window())
        return -1;
    QQuickItem* scrolling = scrollingViewOf(m_card);
    auto* content = scrolling ? scrolling->property("contentItem").value<QQuickItem*>() : nullptr;
    if (!content)
        return -1;
    const double inContent = m_card->mapToItem(content, QPointF(0, 0)).y();
    const double origin = scrolling->property("originY").toDouble();
    const double extent = scrolling->property("contentHeight").toDouble();
    const double height = scrolling->height();
    // A card at 1000 with height 200 in a view of height 600 gives 1000 + 100 - 300 = 800.
    const double centred = inContent + m_card->height() / 2 - height / 2;
    // With origin 0 and extent 1200 the 800 above is cut to 600, the last position that still
    // fills the view. The inner max keeps the upper bound at or above the lower one, as std::clamp
    // requires, when the content is shorter than the view.
    return std::clamp(centred, origin, std::max(origin, origin + extent - height));
}

} // namespace pellum::assistant
