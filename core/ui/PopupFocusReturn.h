#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

namespace pellum::ui {

//! \brief Gives the keyboard focus back to the control that had it when a dialog, sheet,
//! menu or panel of the window's overlay took it, once the last of them lets it go.
//!
//! A popup keeps the Tab chain inside itself while it is open; when it closes the toolkit
//! hands the focus to the window's root, which in a plain window is nothing a user can
//! act on. This watches the window's focus item: when the focus moves from a control of a
//! page into the overlay, that control is remembered; when the focus falls back to the root
//! (or to nothing) the control gets it again if it is still shown and enabled. A focus the
//! user moved elsewhere in the meantime (a click into a field) is left where it is.
class PopupFocusReturn : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    //! The control that gets the focus back, while a popup holds it.
    Q_PROPERTY(QQuickItem* held READ held NOTIFY heldChanged)

public:
    using QObject::QObject;

    QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);
    QQuickItem* held() const { return m_held; }

signals:
    void windowChanged();
    void heldChanged();

private:
    void focusMoved();
    void hold(QQuickItem* item);
    bool inOverlay(const QQuickItem* item) const;
    bool isRoot(const QQuickItem* item) const;

    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_last;
    QPointer<QQuickItem> m_held;
    QMetaObject::Connection m_watch;
};

} // namespace pellum::ui
