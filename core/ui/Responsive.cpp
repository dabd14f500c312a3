/*
 * Follows the width of the window its owner is in, or of the owner itself when that is a window,
 * and derives the size class from it on demand. For other owners the width stays 0.
 */
#include "core/ui/Responsive.h"

#include "core/utils/ScreenSize.h"

#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

namespace pellum::ui {

ResponsiveAttached::ResponsiveAttached(QObject* owner)
    : QObject(owner)
{
    if (auto* item = qobject_cast<QQuickItem*>(owner)) {
        connect(item, &QQuickItem::windowChanged, this, &ResponsiveAttached::attachWindow);
        attachWindow(item->window());
    } else if (auto* window = qobject_cast<QQuickWindow*>(owner)) {
        attachWindow(window);
    }
}

void ResponsiveAttached::attachWindow(QQuickWindow* window)
{
    // Otherwise the window the item has left would go on triggering refreshes.
    disconnect(m_widthConnection);
    m_window = window;
    if (window)
        m_widthConnection = connect(window, &QWindow::widthChanged, this, &ResponsiveAttached::refresh);
    refresh();
}

void ResponsiveAttached::refresh()
{
    // With no window the width falls back to 0, and that counts as a change too.
    const qreal width = m_window ? m_window->width() : 0;
    if (width == m_width)
        return;
    m_width = width;
    emit changed();
}

int ResponsiveAttached::screenSize() const { return utils::ScreenSize::fromWidth(m_width); }

} // namespace pellum::ui
