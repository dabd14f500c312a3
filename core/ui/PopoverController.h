#pragma once

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

class QVariantAnimation;

namespace pellum::ui {

//! \brief Whether a popover is open, and the motion that shows and hides its panel.
//!
//! `present` is true while the panel is in the overlay: from `open` until the closing
//! motion has finished. `open` during the closing motion turns the motion round and keeps
//! the panel, so the state never says open while no panel is shown.
class PopoverController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    Q_PROPERTY(bool present READ present NOTIFY presentChanged)
    Q_PROPERTY(qreal progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool forward READ forward NOTIFY forwardChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)

public:
    explicit PopoverController(QObject* parent = nullptr);
    ~PopoverController() override;

    bool isOpen() const { return m_open; }
    bool present() const { return m_present; }
    //! 0 hidden to 1 shown, linear in time; the views apply their own curves.
    qreal progress() const { return m_progress; }
    //! Whether the motion runs (or last ran) towards shown.
    bool forward() const { return m_forward; }
    int duration() const { return m_duration; }
    void setDuration(int ms);

    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    Q_INVOKABLE void toggle();
    //! Removes the panel at once, without the closing motion.
    Q_INVOKABLE void dismissNow();

signals:
    void isOpenChanged();
    void presentChanged();
    void progressChanged();
    void forwardChanged();
    void durationChanged();
    //! Emitted before a fresh panel goes into the overlay: measure the trigger now.
    void aboutToShow();
    //! Emitted once the closing motion has finished and the panel is gone.
    void hidden();

private:
    void runTo(qreal target);
    void setProgress(qreal value);
    void setPresent(bool present);
    void setForward(bool forward);

    QVariantAnimation* m_animation = nullptr;
    bool m_open = false;
    bool m_present = false;
    bool m_forward = true;
    qreal m_progress = 0;
    int m_duration = 200;
};

} // namespace pellum::ui
