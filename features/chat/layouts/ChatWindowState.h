#pragma once

#include "features/chat/controllers/ChatSelectionActions.h"
#include "features/chat/composer/ComposerContextSource.h"
#include "features/chat/controllers/ChatFeatureEnvironment.h"
#include "features/chat/controllers/ChatWindowPorts.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>


namespace pellum::chat {
class ChatTexts;
}

namespace pellum::chatui {

class ChatTimelineModel;
class ChatWindowController;
struct MediaViewerActionPorts;

//! \brief The chat window as QML sees it: owns the window controller of one room, hands
//! its values and the timeline rows to the view, and is the controller's message list
//! (the view reports its scroll position and carries out the moves asked of it).
class ChatWindowState : public QObject, public ChatListView, public ComposerContextSource
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString roomId READ roomId WRITE setRoomId NOTIFY roomIdChanged)
    Q_PROPERTY(QString initialEventId READ initialEventId WRITE setInitialEventId NOTIFY roomIdChanged)
    Q_PROPERTY(QAbstractItemModel* timeline READ timelineModel CONSTANT)
    Q_PROPERTY(bool hasRoom READ hasRoom NOTIFY roomChanged)
    Q_PROPERTY(QString roomName READ roomName NOTIFY roomChanged)
    //! What the avatar colour is derived from: the display name, else the room id.
    Q_PROPERTY(QString avatarSeed READ avatarSeed NOTIFY roomChanged)
    Q_PROPERTY(bool groupRoom READ groupRoom NOTIFY roomChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged)
    Q_PROPERTY(bool hasLoadError READ hasLoadError NOTIFY stateChanged)
    Q_PROPERTY(bool hasOlder READ hasOlder NOTIFY stateChanged)
    //! A page of the timeline is on its way (see ChatWindowController::loadingPage()).
    Q_PROPERTY(bool loadingPage READ loadingPage NOTIFY stateChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY stateChanged)
    Q_PROPERTY(bool showJumpToLatest READ showJumpToLatest NOTIFY stateChanged)
    Q_PROPERTY(int newMessageCount READ newMessageCount NOTIFY stateChanged)
    Q_PROPERTY(QString highlightedEventId READ highlightedEventId NOTIFY highlightChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(bool canReply READ canReply NOTIFY selectionChanged)
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY selectionChanged)
    Q_PROPERTY(bool canForward READ canForward NOTIFY selectionChanged)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY selectionChanged)
    // Reported by the view.
    Q_PROPERTY(QObject* window MEMBER m_window)
    Q_PROPERTY(bool listReady MEMBER m_listReady)
    Q_PROPERTY(double listOffset MEMBER m_listOffset)
    Q_PROPERTY(double olderSpaceLeft MEMBER m_olderSpace)
    Q_PROPERTY(double windowHeight MEMBER m_windowHeight)
    // The footline of the newest own message.
    Q_PROPERTY(QString newestOwnEventId READ newestOwnEventId NOTIFY seenChanged)
    Q_PROPERTY(QString seenAtText READ seenAtText NOTIFY seenChanged)
    //! The readers of the newest own message, as MessageItem::memberView() gives them.
    Q_PROPERTY(QVariantList seenBy READ seenBy NOTIFY seenChanged)

public:
    using Ports = ChatFeatureEnvironment;

    //! One that QML makes: it takes the chat screens' environment from its engine, and its
    //! backend from the environment's `windowBackend`, when its first room opens.
    explicit ChatWindowState(QObject* parent = nullptr);
    //! Over \a backend, with the assistant hooks and video ports of \a environment (its
    //! `windowBackend` is not used), in the words of \a texts, which outlive the window and
    //! the views it hands out. One that QML makes reads the texts its engine was given.
    explicit ChatWindowState(std::shared_ptr<ChatWindowBackend> backend, const chat::ChatTexts& texts,
                             ChatFeatureEnvironment environment = {}, QObject* parent = nullptr);
    ~ChatWindowState() override;

    QString roomId() const { return m_roomId; }
    void setRoomId(const QString& roomId);
    QString initialEventId() const { return m_initialEventId; }
    void setInitialEventId(const QString& eventId);
    QAbstractItemModel* timelineModel() const;
    ChatWindowController* controller() const { return m_controller.get(); }
    //! What the window reads and tells the chat engine through; the message menu acts on it too.
    const std::shared_ptr<ChatWindowBackend>& backend() const { return m_backend; }
    //! The chat screens' environment this window was given (an empty one until one that
    //! QML made has started); the message menu's ask-the-assistant attaches through it.
    const ChatFeatureEnvironment& environment();

    bool hasRoom() const;
    QString roomName() const;
    QString avatarSeed() const;
    bool groupRoom() const;
    bool loaded() const;
    bool hasLoadError() const;
    bool hasOlder() const;
    bool loadingPage() const;
    bool empty() const;
    bool showJumpToLatest() const;
    int newMessageCount() const;
    QString highlightedEventId() const;
    int selectedCount() const;
    bool canReply() const { return m_enablement.reply; }
    bool canCopy() const { return m_enablement.copy; }
    bool canForward() const { return m_enablement.forward; }
    bool canDelete() const { return m_enablement.remove; }

    //! "99+" from 100 on, nothing for 0.
    static QString badgeText(int count);
    Q_INVOKABLE QString badge() const { return badgeText(newMessageCount()); }
    Q_INVOKABLE void scrolled();
    Q_INVOKABLE void jumpToLatest();
    Q_INVOKABLE void highlightShown();
    Q_INVOKABLE void toggleSelection(const QString& eventId);
    //! The assistant took the message of \a eventId off its next message: it leaves the
    //! selection too, when it is in it (the assistant is not told again).
    void assistantRemoved(const QString& eventId);
    //! Leaves selection mode: the selection and the assistant's attached messages.
    Q_INVOKABLE void exitSelection();
    //! The one selected message as the composer's reply target.
    Q_INVOKABLE QVariantMap replyTarget() const;
    //! Copies, then leaves selection mode; a failed clipboard write keeps the selection.
    Q_INVOKABLE void copySelection();
    //! Deletes the deletable selected messages; deleteFinished() follows.
    Q_INVOKABLE void deleteSelection();
    //! A room picker for forwarding over this window's chats; the caller owns it.
    Q_INVOKABLE QObject* createForwardPicker();
    //! Forwards the selected messages, oldest first, into the room selected in \a picker,
    //! then leaves selection mode whatever the outcome; forwardFinished() follows.
    Q_INVOKABLE void forwardSelection(QObject* picker);
    //! Forwards the window's messages \a eventIds, in that order, into the room selected in
    //! \a picker; the selection stays as it is. forwardFinished() follows.
    Q_INVOKABLE void forwardEvents(QObject* picker, const QStringList& eventIds);
    //! Opens the media viewer on the images and videos among \a eventIds at \a eventId;
    //! mediaViewerRequested() hands its state to the view, which owns it.
    Q_INVOKABLE void openMediaViewer(const QStringList& eventIds, const QString& eventId, bool selectOnly);
    //! The estimate of row \a index (past the rows: the loading row).
    Q_INVOKABLE double estimateAt(int index) const;

    // ChatListView
    bool hasExtents() const override { return m_listReady; }
    bool isAttached() const override { return m_listReady; }
    double offset() const override { return m_listOffset; }
    double olderSpace() const override { return m_olderSpace; }
    double newerSpace() const override { return m_listOffset; }
    double distanceTo(int index) const override;
    bool animateToIndex(int index, double alignment, int durationMs) override;
    void animateToBottom(int durationMs) override;
    void afterNextFrame(std::function<void()> task) override;
    void after(int ms, std::function<void()> task) override;

    // Message decorations (ChatWindowStateDecorations.cpp).
    QString newestOwnEventId() const;
    //! "Seen 3:05 PM", "Seen Yesterday", "Seen 08/03/26"; empty without a seen time.
    QString seenAtText() const;
    QVariantList seenBy() const;
    //! Toggles the user's reaction \a key on the window's event \a eventId;
    //! reactionFailed() tells of a failure.
    Q_INVOKABLE void react(const QString& eventId, const QString& key);
    //! Redacts the user's own reaction event \a reactionId; the chip changes once the
    //! redaction comes back through sync.
    Q_INVOKABLE void removeReaction(const QString& reactionId);
    //! Sends the failed own message \a eventId again.
    Q_INVOKABLE void retrySend(const QString& eventId);
    //! A reply snippet was tapped: jumps to \a eventId, only outside selection mode.
    //! False when it did nothing.
    Q_INVOKABLE bool jumpToReply(const QString& eventId);
    //! The seen-by row was tapped: messageInfoRequested() asks the window for the message
    //! information of \a eventId.
    Q_INVOKABLE void openMessageInfo(const QString& eventId);
    //! Ask the assistant about the item of \a eventIds: the events are attached to the
    //! assistant's next turn and counted; askAssistantRequested() asks the shell to show
    //! the assistant.
    Q_INVOKABLE void askAssistant(const QStringList& eventIds);
    //! The context of the composer's rewrites: the controller's last text messages.
    std::vector<chat::ChatEvent> lastTextMessages() const override;

signals:
    void roomIdChanged();
    void roomChanged();
    void stateChanged();
    void highlightChanged();
    void selectionChanged();
    void animateToIndexRequested(int index, double alignment, int duration);
    void animateToBottomRequested(int duration);
    void deleteFinished(int failures);
    //! \a key is the text of the snackbar to show; \a ok whether every message went.
    void forwardFinished(const QString& key, bool ok);
    //! \a viewer is a MediaViewerState, \a video its MediaViewerVideo, \a actions its
    //! MediaViewerActions (app bar, selection grid, reaction pill).
    void mediaViewerRequested(QObject* viewer, QObject* video, QObject* actions);
    //! The media viewer's reply: \a target as replyTarget() gives it, for the composer.
    void mediaReplyRequested(const QVariantMap& target);
    void seenChanged();
    //! A reaction could not be sent or removed.
    void reactionFailed();
    void messageInfoRequested(const QString& eventId);
    void askAssistantRequested(const QStringList& eventIds);

private:
    void restart();
    void refreshSelection();
    void publishTimeline();
    Future<int> forward(const chat::ChatRoom& target, std::vector<chat::ChatEvent> events);
    //! What the media viewer's app bar, grid and reaction pill reach of this window.
    MediaViewerActionPorts mediaViewerActionPorts();
    const chat::ChatTexts& texts() const;

    ChatFeatureEnvironment m_environment;
    bool m_environmentFromEngine = false;
    bool m_watchingAssistant = false;
    std::shared_ptr<ChatWindowBackend> m_backend;
    const chat::ChatTexts* m_texts = nullptr; //!< none in one that QML made
    std::unique_ptr<ChatWindowController> m_controller;
    std::unique_ptr<ChatTimelineModel> m_model;
    QString m_roomId;
    QString m_initialEventId;
    ChatSelectionActions::Enablement m_enablement;
    QPointer<QObject> m_window;
    bool m_listReady = false;
    double m_listOffset = 0;
    double m_olderSpace = 0;
    double m_windowHeight = 600;
    bool m_restartQueued = false;
};

} // namespace pellum::chatui
