#pragma once

#include <QtCore/QPointer>
#include <QtQuick/QQuickItem>

namespace pellum::chatui {

class ChatComposerController;

//! \brief Carries the room's composer controller to the views inside it (the chat window,
//! the media viewer opened from a chat), so a message view can reply, edit, retry or read
//! upload progress. controllerChanged() fires only for another controller instance.
class ChatComposerScope : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(pellum::chatui::ChatComposerController* controller READ controller WRITE setController NOTIFY
                   controllerChanged)

public:
    explicit ChatComposerScope(QQuickItem* parent = nullptr);

    ChatComposerController* controller() const { return m_controller; }
    void setController(ChatComposerController* controller);

    //! The nearest scope above \a item, or null outside a chat. A pop-up's views hang in the
    //! window's overlay; they are above the view that made the pop-up (its object parent).
    static const ChatComposerScope* scopeOf(const QQuickItem* item);
    //! The controller of the nearest scope above \a item, or null outside a chat.
    Q_INVOKABLE static pellum::chatui::ChatComposerController* maybeOf(const QQuickItem* item);
    //! The same; a scope must be there (a programming error otherwise).
    static ChatComposerController& of(const QQuickItem* item);

signals:
    void controllerChanged();

private:
    QPointer<ChatComposerController> m_controller;
};

} // namespace pellum::chatui
