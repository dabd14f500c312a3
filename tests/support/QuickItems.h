#pragma once

#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QString>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <atomic>
#include <memory>

namespace pellum::test {

//! The item named \a name at or under \a root in the visual tree. Pages pushed on a stack
//! and repeater delegates are visual children only, so the object tree would miss them.
inline QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

//! The same among the items shown: a hidden item and what lies under it do not count.
inline QQuickItem* findVisibleItem(QQuickItem* root, const QString& name)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findVisibleItem(child, name))
            return found;
    return nullptr;
}

//! A left click at the centre of \a item, which must be in \a window.
inline void clickCentre(QQuickWindow* window, QQuickItem* item)
{
    const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, p.toPoint());
}

//! A left-button drag from the top middle of \a item straight down to 10 above the window's
//! bottom, 10 px a move, 8 ms apart, as a hand drags a sheet by its handle.
inline void dragDownFrom(QQuickWindow* window, QQuickItem* item)
{
    QPoint at = item->mapToScene(QPointF(item->width() / 2, 6)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    while (at.y() < window->height() - 10) {
        at.ry() += 10;
        QTest::mouseMove(window, at, 8);
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, at, 8);
}

//! Waits (up to five seconds) until \a item has a width and its place in the scene holds
//! over two turns of the event loop, as it does once laid out and any opening has ended.
inline bool laidOut(QQuickItem* item)
{
    QPointF last(-1, -1);
    return spinUntil(
        [&] {
            const QPointF now = item->mapToScene(QPointF(0, 0));
            const bool still = item->width() > 0 && now == last;
            last = now;
            return still;
        },
        std::chrono::seconds(5));
}

//! With the environment variable \a folderVariable naming a folder, the window as drawn
//! saved there as \a name ".png"; nothing without it. Only for the pictures, the event loop
//! runs 400 ms first, so that popovers and sheets finish opening.
inline void saveShot(QQuickWindow* window, const char* folderVariable, const QString& name)
{
    const QString folder = qEnvironmentVariable(folderVariable);
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    window->grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

//! The frames \a window draws while the event loop runs for \a span. Frames are swapped
//! on the render thread, so they are counted there.
inline int framesDrawnIn(QQuickWindow* window, std::chrono::milliseconds span)
{
    // Shared, as a swap under way on the render thread may still count after the wait.
    const auto frames = std::make_shared<std::atomic<int>>(0);
    const QMetaObject::Connection counting = QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [frames] { ++*frames; }, Qt::DirectConnection);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < span.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QObject::disconnect(counting);
    return frames->load();
}

//! Waits (up to three seconds) until \a window has drawn nothing for 300 ms: what changed
//! is drawn and every finite animation has ended. False while something keeps moving.
inline bool settles(QQuickWindow* window)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000)
        if (framesDrawnIn(window, std::chrono::milliseconds(300)) == 0)
            return true;
    return false;
}

} // namespace pellum::test
