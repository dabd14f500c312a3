#pragma once

#include "core/lifecycle/Initializer.h"

#include <QtCore/QRect>
#include <QtCore/QSize>

class QWindow;

namespace pellum::app {

//! The window sizes chosen for a screen, in logical pixels.
struct WindowSizes
{
    QSize minimum;
    QSize starting;
    bool operator==(const WindowSizes&) const = default;
};

//! \brief Prepares the one application window before its first frame: minimum and
//! starting sizes from the screen, the title, and the geometry of the last run.
class WindowService : public lifecycle::Initializer
{
public:
    WindowService() : Initializer("WindowService") {}

    //! The sizes for a screen of logical size \a screen.
    static WindowSizes sizesFor(QSize screen);
    //! Whether a window of \a current size is a fresh one that gets the starting size.
    static bool takesStartingSize(QSize current) { return current.width() == 800 || current.height() == 600; }

    //! The window to prepare; set before initialisation (none in tests without a view).
    void setWindow(QWindow* window) { m_window = window; }
    //! Applies the sizes, restoring the geometry saved by the last run, and shows the window.
    void prepare(QWindow& window);
    //! Brings \a window forward: shown again when hidden or minimised, raised, and given
    //! the focus (a notification click uses it).
    static void bringForward(QWindow& window);
    //! bringForward() of the prepared window, if any.
    void bringForward()
    {
        if (m_window)
            bringForward(*m_window);
    }
    //! Remembers the window's geometry for the next run.
    static void saveGeometry(const QWindow& window);

protected:
    Future<void> onInitialize() override;

private:
    QWindow* m_window = nullptr;
};

} // namespace pellum::app
