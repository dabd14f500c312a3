#pragma once

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

namespace pellum::test {

//! The controls Tab stops on from \a start (the window's root when none), in order, once
//! around: from the first stop until Tab comes back to it (empty when it stops or goes on
//! past \a limit stops).
inline QList<QQuickItem*> tabCycle(QQuickWindow* window, QQuickItem* start = nullptr, int limit = 120)
{
    (start ? start : window->contentItem())->forceActiveFocus();
    QList<QQuickItem*> cycle;
    for (int step = 0; step < limit; ++step) {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem* now = window->activeFocusItem();
        if (!now || (!cycle.isEmpty() && now == cycle.last()))
            return {};
        if (!cycle.isEmpty() && now == cycle.first())
            return cycle;
        cycle << now;
    }
    return {};
}

//! The object names of \a items, in order, for a test to compare.
inline QStringList objectNames(const QList<QQuickItem*>& items)
{
    QStringList names;
    for (const QQuickItem* item : items)
        names << item->objectName() + QLatin1Char('@') + QString::number(item->mapToScene(QPointF(0, 0)).x())
                     + QLatin1Char(',') + QString::number(item->mapToScene(QPointF(0, 0)).y());
    return names;
}

//! The steps of \a cycle (and the one back to its start) that go against reading order: up
//! the window without moving on to a column to the right, or left along a line. Once around
//! a page read in order there is one, from the last control back to the first.
inline int stepsAgainstReadingOrder(const QList<QQuickItem*>& cycle)
{
    int against = 0;
    for (qsizetype i = 0; i < cycle.size(); ++i) {
        const QQuickItem* a = cycle[i];
        const QQuickItem* b = cycle[(i + 1) % cycle.size()];
        const QRectF from = a->mapRectToScene(QRectF(0, 0, a->width(), a->height()));
        const QRectF to = b->mapRectToScene(QRectF(0, 0, b->width(), b->height()));
        const bool sameLine = to.top() < from.bottom() && from.top() < to.bottom();
        const bool down = to.top() >= from.bottom() - 1 || (!sameLine && to.top() > from.top());
        const bool onAlongTheLine = sameLine && to.left() >= from.left();
        const bool nextColumn = to.left() >= from.right() - 1;
        if (!down && !onAlongTheLine && !nextColumn)
            ++against;
    }
    return against;
}

} // namespace pellum::test
