#include "core/ui/CaretBlink.h"

#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>

namespace pellum::ui {

CaretBlink::CaretBlink(async::Clock::Duration timeout, QObject* parent)
    : QObject(parent)
    , m_timeout(timeout)
    , m_lastInput(async::Clock::now())
    , m_platformFlashTime(QGuiApplication::styleHints()->cursorFlashTime())
{
    // The platform may change its flash time while the program runs; the caret follows it
    // whenever it blinks.
    connect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, this, [this](int ms) {
        if (!m_setting)
            m_platformFlashTime = ms;
        if (!m_setting && m_stopped)
            setFlashTime(0);
    });
    qGuiApp->installEventFilter(this);
    m_idle.start(m_timeout, [this] { checkIdle(); });
}

CaretBlink::~CaretBlink()
{
    if (m_stopped)
        setFlashTime(m_platformFlashTime);
}

bool CaretBlink::blinking() const
{
    return !m_stopped && m_platformFlashTime > 0;
}

bool CaretBlink::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::FocusIn:
        input();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CaretBlink::input()
{
    m_lastInput = async::Clock::now();
    if (m_stopped) {
        m_stopped = false;
        setFlashTime(m_platformFlashTime);
    }
    // One pending check at a time: input only moves the time it measures from.
    if (!m_idle.isPending())
        m_idle.start(m_timeout, [this] { checkIdle(); });
}

void CaretBlink::checkIdle()
{
    const async::Clock::Duration quiet = async::Clock::now() - m_lastInput;
    if (quiet < m_timeout) {
        m_idle.start(m_timeout - quiet, [this] { checkIdle(); });
        return;
    }
    m_stopped = true;
    setFlashTime(0);
}

void CaretBlink::setFlashTime(int ms)
{
    m_setting = true;
    QGuiApplication::styleHints()->setCursorFlashTime(ms);
    m_setting = false;
}

} // namespace pellum::ui
