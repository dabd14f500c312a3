#pragma once

#include "core/async/Future.h"
#include "core/utils/ScreenSize.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/models/MessageActions.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>

#include <functional>
#include <optional>
#include <vector>

namespace pellum::chatui {

class MediaViewerState;

//! What the viewer's app bar, selection grid and reaction pill need of the chat window
//! that opened it and of the program. Without a chat window the room and the selection
//! hooks are unset: no action buttons, an empty selection.
struct MediaViewerActionPorts
{
    //! The chat window's room; none while it has none.
    std::function<std::optional<chat::ChatRoom>()> room;
    std::function<std::optional<QString>()> userId;
    //! The chat window's selected event ids.
    std::function<QSet<QString>()> selectedIds;
    //! Toggles this one event in the chat window's selection.
    std::function<void(const chat::ChatEvent&)> toggleSelection;
    //! The assistant's attached messages for its next turn.
    std::function<void(const std::vector<chat::ChatEvent>&)> attachAssistant;
    std::function<void(const std::vector<chat::ChatEvent>&)> detachAssistant;
    //! Whether the assistant's side bar shows, and its toggle with the name of the caller;
    //! unset without an app shell.
    std::function<bool()> assistantVisible;
    std::function<void(const QString& from)> toggleAssistant;
    //! Usage counting under the counter's name.
    std::function<void(const QString& counter)> count;
    //! Adds the user's reaction \a key to \a event, or takes it back when it is there.
    std::function<Future<void>(chat::ChatRoom room, QString key, chat::ChatEvent event)> sendReaction;
    //! An error snackbar with the text under \a key.
    std::function<void(const QString& key)> showError;
    //! Runs \a task after \a ms milliseconds, on a clock that outlives the viewer.
    std::function<void(int ms, std::function<void()> task)> after;
    //! The reply callback of whoever opened the viewer.
    std::function<void(const chat::ChatEvent& event)> reply;
    //! Who reacted to \a event, as the reaction snippet lists them.
    std::function<QVariantList(const chat::ChatEvent& event)> reactionList;
    //! The user's own reaction keys on \a event, which the quick reaction bar tints.
    std::function<QStringList(const chat::ChatEvent& event)> ownReactionKeys;
};

//! \brief The media viewer's app bar, its actions, the selection grid and the reaction pill.
//!
//! Every value is read afresh from the current event's newest copy in the chat window, so
//! the buttons follow page changes and updates of the event; refresh() is called whenever
//! the chat window's timeline or selection changes. The grid's toggles keep the chat
//! window's selection and the assistant's attached messages in step.
class MediaViewerActions : public QObject
{
    Q_OBJECT
    //! "askAi", "react", "reply", "more", in this order, as far as the current event allows.
    Q_PROPERTY(QStringList buttons READ buttons NOTIFY changed)
    Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
    //! The selection grid is up instead of the pages.
    Q_PROPERTY(bool selectionShown READ selectionShown NOTIFY changed)
    Q_PROPERTY(QStringList selectedIds READ selectedIdList NOTIFY changed)
    Q_PROPERTY(bool pillShown READ pillShown NOTIFY changed)
    Q_PROPERTY(QString pillEventId READ pillEventId NOTIFY changed)
    Q_PROPERTY(QString pillText READ pillText NOTIFY changed)
    Q_PROPERTY(bool pillOwn READ pillOwn NOTIFY changed)
    Q_PROPERTY(QVariantList pillReactions READ pillReactions NOTIFY changed)
    Q_PROPERTY(bool currentIsVideo READ currentIsVideo NOTIFY changed)
    Q_PROPERTY(QStringList ownReactionKeys READ ownReactionKeys NOTIFY changed)

public:
    static constexpr int kReplyDelayMs = 200;
    static constexpr double kPillStart = 84;
    static constexpr double kPillBottom = 12;
    static constexpr double kPillAboveControls = 96;

    //! The app bar's buttons for \a actions; none without actions (no chat window or room).
    static QStringList buttonsFor(const std::optional<chat::MessageActions>& actions);
    //! The selection grid's columns: 2 on xs up to 6 on xl.
    static int gridColumns(utils::ScreenSize::Value size);
    //! The pill's distance from the main area's bottom.
    static double pillBottom(bool video, bool controlsVisible);

    MediaViewerActions(MediaViewerState* viewer, MediaViewerActionPorts ports, QObject* parent = nullptr);

    QStringList buttons() const;
    QString timeText() const;
    bool selectionShown() const;
    QStringList selectedIdList() const;
    bool pillShown() const;
    QString pillEventId() const;
    QString pillText() const;
    bool pillOwn() const;
    QVariantList pillReactions() const;
    bool currentIsVideo() const;
    QStringList ownReactionKeys() const;

    Q_INVOKABLE int columnsForWidth(double windowWidth) const { return gridColumns(utils::ScreenSize::fromWidth(windowWidth)); }
    Q_INVOKABLE double pillBottomFor(bool controlsVisible) const { return pillBottom(currentIsVideo(), controlsVisible); }

    //! Attaches the current event to the assistant, counts it, shows the assistant when it
    //! is hidden and closes the viewer.
    Q_INVOKABLE void askAssistant();
    //! The reaction popover came back with \a emoji: toggles it on the current event.
    Q_INVOKABLE void react(const QString& emoji);
    //! Closes the viewer, then hands the current event to the reply callback 200 ms later.
    Q_INVOKABLE void reply();
    //! Toggles \a eventId in the chat window's selection and attaches it to the assistant,
    //! or detaches it when it was selected.
    Q_INVOKABLE void toggleGridSelection(const QString& eventId);
    //! The chat window's timeline or selection changed.
    Q_INVOKABLE void refresh() { emit changed(); }
    //! The viewer went; nothing that finishes later shows.
    Q_INVOKABLE void closed() { m_shown = false; }
    //! Fills the assistant hooks from the app shell's object (aiVisible, toggleAi(from)).
    Q_INVOKABLE void setShell(QObject* shell);

signals:
    void changed();

private:
    std::optional<chat::ChatEvent> current() const;
    std::optional<chat::ChatEvent> viewerEvent(const QString& eventId) const;
    QSet<QString> selected() const;
    void closeViewer();

    QPointer<MediaViewerState> m_viewer;
    MediaViewerActionPorts m_ports;
    bool m_shown = true;
};

} // namespace pellum::chatui
