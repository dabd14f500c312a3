#pragma once

#include "core/async/Clock.h"
#include "core/ui/PendingTimer.h"

#include <QtCore/QObject>

#include <chrono>

namespace pellum::ui {

//! \brief The text caret stops blinking after a while without input, as on the desktop.
//!
//! Qt Quick's text fields blink the focused field's caret for as long as it keeps the
//! focus, a frame on every blink of a window nobody types in. Desktop text fields stop:
//! after some seconds without a key press, a click or a change of focus the caret stands
//! still, drawn (ten seconds by default on Linux desktops). This watches the application's
//! input and, once `timeout` has passed without any, sets the caret's flash time to 0 (a
//! caret that stands still), which every text field follows at once; the next input gives
//! back the platform's flash time and the caret blinks again. A window in the background
//! needs nothing of it: its fields lose the focus and the toolkit stops their caret. Time is
//! `async::Clock`'s, so tests move it with a FakeClock. One lives as long as the application.
class CaretBlink : public QObject
{
    Q_OBJECT

public:
    //! The desktop's usual time without input before the caret stops blinking.
    static constexpr async::Clock::Duration kDesktopTimeout = std::chrono::seconds(10);

    //! Watches the application's input from now on; the caret blinks until \a timeout has
    //! passed without any.
    explicit CaretBlink(async::Clock::Duration timeout = kDesktopTimeout, QObject* parent = nullptr);
    //! Gives back the platform's flash time.
    ~CaretBlink() override;

    //! Whether carets blink now (always false where the platform blinks none).
    bool blinking() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void input();
    void checkIdle();
    void setFlashTime(int ms);

    async::Clock::Duration m_timeout;
    async::Clock::Duration m_lastInput;
    //! The flash time the platform asks for; follows the platform's own changes.
    int m_platformFlashTime = 0;
    bool m_stopped = false;
    bool m_setting = false;
    PendingTimer m_idle;
};

} // namespace pellum::ui
