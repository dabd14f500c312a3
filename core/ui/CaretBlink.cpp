#include "core/ui/CaretBlink.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>

namespace pellum::ui {

CaretBlink::CaretBlink(QObject* parent)
    : QObject(parent)
    , m_platformFlashTime(QGuiApplication::styleHints()->cursorFlashTime())
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &CaretBlink::apply);
    apply(QGuiApplication::applicationState());
}

CaretBlink::~CaretBlink()
{
    QGuiApplication::styleHints()->setCursorFlashTime(m_platformFlashTime);
}

void CaretBlink::apply(Qt::ApplicationState state)
{
    QGuiApplication::styleHints()->setCursorFlashTime(state == Qt::ApplicationActive ? m_platformFlashTime : 0);
}

} // namespace pellum::ui
