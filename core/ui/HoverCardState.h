#pragma once

#include "core/ui/PendingTimer.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

namespace pellum::ui {

//! \brief Open, close and pin state of one hover-card anchor.
//!
//! Only one card is open in the whole process (`active`). A pinned card stays open until
//! a tap outside, a second tap on its anchor, or `setPinned(false)` followed by the close
//! delay; while pinned it also keeps other anchors from opening on hover.
class HoverCardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool pinned READ pinned NOTIFY pinnedChanged)
    Q_PROPERTY(bool pinOnTap MEMBER m_pinOnTap NOTIFY settingsChanged)
    Q_PROPERTY(int openDelay MEMBER m_openDelay NOTIFY settingsChanged)
    Q_PROPERTY(int closeDelay MEMBER m_closeDelay NOTIFY settingsChanged)

public:
    explicit HoverCardState(QObject* parent = nullptr);
    ~HoverCardState() override;

    bool shown() const { return m_shown; }
    bool pinned() const { return m_pinned; }
    static HoverCardState* active() { return s_active; }

    Q_INVOKABLE void anchorEntered() { scheduleOpen(); }
    Q_INVOKABLE void anchorExited() { scheduleClose(); }
    Q_INVOKABLE void cardEntered() { m_timer.cancel(); }
    Q_INVOKABLE void cardExited() { scheduleClose(); }
    //! A completed tap on the anchor (pins when `pinOnTap`).
    Q_INVOKABLE void anchorTapped();
    //! The pointer went down on the anchor (closes when not `pinOnTap`).
    Q_INVOKABLE void anchorPressed();
    //! A press outside both the anchor and its card.
    Q_INVOKABLE void outsidePressed();
    //! What the card's content calls through its handle.
    Q_INVOKABLE void setPinned(bool pinned);
    Q_INVOKABLE void show();
    Q_INVOKABLE void close();

signals:
    void shownChanged();
    void pinnedChanged();
    void settingsChanged();
    //! Emitted just before the card shows, so the view measures its anchor.
    void aboutToShow();

private:
    void scheduleOpen();
    void scheduleClose();
    void setShown(bool shown);
    void writePinned(bool pinned);

    static inline HoverCardState* s_active = nullptr;
    PendingTimer m_timer;
    bool m_shown = false;
    bool m_pinned = false;
    bool m_pinOnTap = false;
    int m_openDelay = 250;
    int m_closeDelay = 300;
};

} // namespace pellum::ui
