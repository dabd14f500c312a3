#pragma once

#include <QtCore/QObject>

namespace pellum::ui {

//! \brief The text caret blinks only while one of the program's windows is active.
//!
//! Qt Quick's text fields blink the caret of the field with active focus whether or not
//! its window is the one the user works in, so a window left in the background with a
//! focused field draws a frame on every blink. Native fields show no caret there. While
//! the application is not active this sets the caret's flash time to 0 (a caret that
//! stands still), which every text field follows at once, and gives back the platform's
//! flash time when a window becomes active again. One lives as long as the application.
class CaretBlink : public QObject
{
    Q_OBJECT

public:
    //! Follows the application's state from now on, starting with the current one.
    explicit CaretBlink(QObject* parent = nullptr);
    //! Gives back the platform's flash time.
    ~CaretBlink() override;

    //! Applies \a state: the platform's flash time while active, none otherwise.
    void apply(Qt::ApplicationState state);

private:
    int m_platformFlashTime = 0;
};

} // namespace pellum::ui
