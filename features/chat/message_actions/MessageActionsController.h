#pragma once

#include "features/chat/message_actions/MessageMenuEntries.h"
#include "features/chat/message_views/MessageMediaAccess.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQuickItem;

namespace pellum::chat {
class ChatTexts;
}

namespace pellum::chatui {

class ChatWindowBackend;
class ChatWindowState;

//! \brief One opening of the message menu: the rows the message allows and what the chosen
//! one does. Reply and edit go to the room's composer, copy, delete, react, save and
//! ask-the-assistant are carried out here; the rest is asked of the view through signals.
//! Everything that follows a choice happens only while the calling view still exists.
class MessageActionsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList entries READ entriesList NOTIFY opened)
    Q_PROPERTY(bool canReact READ canReact NOTIFY opened)
    Q_PROPERTY(QStringList ownReactionKeys READ ownReactionKeys NOTIFY opened)
    Q_PROPERTY(QString eventId READ eventId NOTIFY opened)
    Q_PROPERTY(QString roomId READ roomId NOTIFY opened)

public:
    //! What the menu reaches of the room's composer; unset when there is none.
    struct Composer
    {
        std::function<void(chat::ChatEventPtr)> setReply;
        std::function<void(chat::ChatEventPtr)> startEdit;
    };

    //! Everything one opening acts on.
    struct Opening
    {
        std::shared_ptr<ChatWindowBackend> backend;
        chat::ChatRoom room;
        chat::ChatEvent event;
        //! What forward and ask-the-assistant act on.
        std::vector<chat::ChatEvent> events;
        //! The view the menu was opened from; once it is gone, choices do nothing.
        QPointer<QObject> caller;
        Composer composer;
        //! The app shell (aiVisible, toggleAi(from)); none where there is no shell.
        QPointer<QObject> shell;
        bool phoneSized = false;
        //! Attaches messages to the assistant's next turn; unset: ask-the-assistant only
        //! counts and opens the assistant.
        std::function<void(const std::vector<chat::ChatEvent>&)> attachAssistant;
    };

    using Ports = MessageMediaAccess;

    //! One that QML makes, which saves media and reads its texts through what its engine was given.
    explicit MessageActionsController(QObject* parent = nullptr);
    //! Saves media through \a media, in the words of \a texts (which outlive it).
    explicit MessageActionsController(MessageMediaAccess media, const chat::ChatTexts& texts, QObject* parent = nullptr);
    ~MessageActionsController() override;

    //! Opens on the window's message \a eventId (\a eventIds for forward and the assistant)
    //! for the view \a caller, whose composer scope gives the composer. False, and nothing
    //! opens, when the message is not in the window or allows no action.
    Q_INVOKABLE bool open(pellum::chatui::ChatWindowState* window, QQuickItem* caller, const QStringList& eventIds,
                          const QString& eventId, bool phoneSized, QObject* shell);
    bool open(Opening opening);

    QVariantList entriesList() const;
    const std::vector<MenuEntry>& entries() const { return m_entries; }
    bool canReact() const;
    QStringList ownReactionKeys() const;
    QString eventId() const;
    QString roomId() const;
    bool callerAlive() const { return m_opening && !m_opening->caller.isNull(); }

    //! The anchor in the overlay as distances from its edges (left, top, right, bottom).
    //! \a pointer is a point in the overlay or undefined; \a caller the calling view's box
    //! in the overlay (empty when it is not laid out); \a overlay empty when not laid out.
    Q_INVOKABLE static QVariantMap anchorDistances(const QVariant& pointer, const QRectF& caller, const QSizeF& overlay,
                                                   const QSizeF& screen);

    //! Carries out the row \a action ("reply", "copy", ...) chosen in the menu.
    Q_INVOKABLE void perform(const QString& action);
    //! Sends the reaction \a emoji chosen in the sheet's bar or the reaction popover.
    Q_INVOKABLE void react(const QString& emoji);
    //! The delete confirmation's confirm action: redacts the message; deleteFinished() follows.
    Q_INVOKABLE void confirmDelete();
    //! The delete confirmation has closed: a failed deletion is reported now.
    Q_INVOKABLE void deleteDialogClosed();

signals:
    void opened();
    void reactionPopoverWanted();
    void infoWanted(const QString& eventId);
    void deleteConfirmationWanted();
    void forwardWanted(const QStringList& eventIds);
    void selectWanted(const QString& eventId);
    void deleteFinished(bool ok);
    //! A snackbar to show with \a text; \a error for an error bar, else a success bar.
    void snackbarWanted(const QString& text, bool error);

private:
    void copy();
    void askAssistant();
    void save();
    void notify(const QString& key, bool error);
    const MessageMediaAccess& media() const { return messageMediaAccessOf(this, m_media); }
    const chat::ChatTexts& texts() const;

    //! Given in C++; one that QML makes asks its engine.
    std::optional<MessageMediaAccess> m_media;
    const chat::ChatTexts* m_texts = nullptr; //!< none in one that QML made
    std::optional<Opening> m_opening;
    std::vector<MenuEntry> m_entries;
    bool m_deleteFailed = false;
    bool m_deleteDialogOpen = false;
};

} // namespace pellum::chatui
