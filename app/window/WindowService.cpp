/*
 * Sizes, places and shows the application window, from the primary screen and the geometry kept in
 * the settings. Initialisation runs `prepare` on the window set beforehand, and `saveGeometry`
 * writes the value that the next run's `prepare` reads.
 */
#include "app/window/WindowService.h"

#include <QtCore/QSettings>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>

#include <algorithm>

namespace pellum::app {

namespace {

// With the width's limits 800, 1280 and 1920, a 700 screen gives 700, 1000 gives 1000, 1920 gives
// 1280 (its share is 1152), 2560 gives 1536, and 3840 is capped at 1920.
int startingLength(int screen, int floor, int preferred, int cap)
{
    if (screen < floor)
        return screen;
    const double share = 0.6 * screen;
    if (share >= preferred)
        return std::min(int(share), cap);
    return std::min(screen, preferred);
}

const char* kGeometryKey = "window/geometry";

} // namespace

WindowSizes WindowService::sizesFor(QSize screen)
{
    // The minimum never exceeds the screen, so a small screen can still hold the window.
    return {QSize(std::min(screen.width(), 800), std::min(screen.height(), 600)),
            QSize(startingLength(screen.width(), 800, 1280, 1920), startingLength(screen.height(), 600, 900, 1080))};
}

void WindowService::prepare(QWindow& window)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->geometry() : QRect(0, 0, 1280, 900);
    const WindowSizes sizes = sizesFor(available.size()); // Qt sizes are logical already
    window.setMinimumSize(sizes.minimum);
    window.setTitle(QStringLiteral("Pellum"));

    const QRect saved = QSettings().value(QLatin1String(kGeometryKey)).toRect();
    // A missing entry reads as an invalid rectangle; one wholly off the primary screen is ignored
    // too.
    if (saved.isValid() && available.intersects(saved)) {
        window.setGeometry(saved);
    } else if (takesStartingSize(window.size())) {
        QRect r(QPoint(0, 0), sizes.starting);
        r.moveCenter(available.center());
        window.setGeometry(r);
    }
    // Shown only after the geometry is set, so the window does not appear at one size and then
    // jump.
    window.show();
    window.requestActivate();
}

void WindowService::bringForward(QWindow& window)
{
    // The test spares a visible maximised window, which `showNormal` would restore to its normal
    // size.
    if (!window.isVisible() || window.windowStates().testFlag(Qt::WindowMinimized))
        window.showNormal();
    window.raise();
    window.requestActivate();
}

void WindowService::saveGeometry(const QWindow& window)
{
    QSettings().setValue(QLatin1String(kGeometryKey), window.geometry());
}

Future<void> WindowService::onInitialize()
{
    if (m_window)
        prepare(*m_window);
    return Future<void>::ready();
}

} // namespace pellum::app
