/*
 * Connects one chat window in QML to a ChatWindowController. A change of the room or the initial
 * event queues restart(), which replaces the controller, wires its signals and starts it. From
 * then on timeline changes pass through publishTimeline() into the list model, and selection
 * changes through refreshSelection() into the model and the action states. In the other direction
 * the controller uses this object as its view, and its scroll requests leave as signals for the
 * list. Without a controller the getters give neutral values, and most actions do nothing.
 */
#include "features/chat/layouts/ChatWindowState.h"

#include "core/async/Async.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/utils/TextFormat.h"
#include "features/chat/controllers/ChatTimelineLayout.h"
#include "features/chat/controllers/ChatWindowController.h"
#include "features/chat/forward/ForwardMessages.h"
#include "features/chat/forward/ForwardRoomPicker.h"
#include "features/chat/media_viewer/MediaViewerActions.h"
#include "features/chat/media_viewer/MediaViewerState.h"
#include "features/chat/media_viewer/MediaViewerVideo.h"
#include "features/chat/presentation/ChatTexts.h"
#include "features/chat/layouts/ChatTimelineModel.h"
#include "features/chat/message_views/MessageBuilder.h"
#include "features/chat/message_views/MessageDecorations.h"
#include "features/chat/message_views/MessageItem.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/ui/Snackbars.h"

#include <QtCore/QTimer>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

#include <cmath>

namespace pellum::chatui {

ChatWindowState::ChatWindowState(QObject* parent)
    : QObject(parent), m_environmentFromEngine(true), m_model(std::make_unique<ChatTimelineModel>())
{
}

// The texts are held by address, so they must outlive this object and the message rows that use
// them.
ChatWindowState::ChatWindowState(std::shared_ptr<ChatWindowBackend> backend, const chat::ChatTexts& texts,
                                 ChatFeatureEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_backend(std::move(backend))
    , m_texts(&texts)
    , m_model(std::make_unique<ChatTimelineModel>())
{
}

const chat::ChatTexts& ChatWindowState::texts() const
{
    return chat::ChatTexts::of(*this, m_texts);
}

const ChatFeatureEnvironment& ChatWindowState::environment()
{
    // One that QML made knows its engine once QML has made it.
    if (m_environmentFromEngine) {
        // A call made before QML has attached the engine leaves the flag set, so the lookup is
        // repeated later. Once an engine is found, the lookup is over, even if it provided no
        // environment.
        if (const QQmlEngine* engine = qmlEngine(this)) {
            m_environmentFromEngine = false;
            if (const ChatFeatureEnvironment* given = ui::QmlProgramObjects::providedPorts<ChatWindowState>(engine))
                m_environment = *given;
            // A backend that is already there is kept. The flag is down by now, so the factory
            // runs at most once for this window.
            if (!m_backend && m_environment.windowBackend)
                m_backend = m_environment.windowBackend();
        }
    }
    return m_environment;
}

ChatWindowState::~ChatWindowState()
{
    // Done in the destructor body, while the model and the other members that the controller can
    // reach through its view still exist.
    if (m_controller)
        m_controller->dispose();
}

QAbstractItemModel* ChatWindowState::timelineModel() const
{
    return m_model.get();
}

void ChatWindowState::setRoomId(const QString& roomId)
{
    if (roomId == m_roomId)
        return;
    m_roomId = roomId;
    emit roomIdChanged();
    restart();
}

void ChatWindowState::setInitialEventId(const QString& eventId)
{
    if (eventId == m_initialEventId)
        return;
    m_initialEventId = eventId;
    // The room id and the initial event share this one change signal.
    emit roomIdChanged();
    restart();
}

// Both inputs usually change together; one new controller serves them.
void ChatWindowState::restart()
{
    // If the room and the initial event are both set in one handler, the second call ends here.
    // The queued task reads the members only when it runs, so it sees both new values.
    if (m_restartQueued)
        return;
    m_restartQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Lowered before anything is emitted, so an id changed by a listener below queues a
        // further restart instead of being lost.
        m_restartQueued = false;
        if (m_controller)
            m_controller->dispose();
        m_controller.reset();
        // The old room's rows go at once, so they aren't shown under the new id. This also gives
        // the model its texts before the first row arrives.
        m_model->setItems({}, std::nullopt, nullptr, texts());
        // Calling environment() here also sets up the backend that the check below needs. The
        // watch is registered once per window and not per controller, because assistantRemoved()
        // looks up the current controller itself.
        if (const auto& env = environment(); !m_watchingAssistant && env.watchAssistantRemovals) {
            m_watchingAssistant = true;
            env.watchAssistantRemovals(this, [this](const QString& eventId) { assistantRemoved(eventId); });
        }
        if (m_roomId.isEmpty() || !m_backend) {
            // The old controller is already gone, so these signals make the readers take up the
            // empty values.
            emit roomChanged();
            emit stateChanged();
            return;
        }
        std::optional<QString> target;
        // An empty id stands for no target, which the controller receives as nullopt.
        if (!m_initialEventId.isEmpty())
            target = m_initialEventId;
        m_controller = std::make_unique<ChatWindowController>(m_backend, m_roomId, std::nullopt, target);
        m_controller->setView(this);
        // Listeners to the signals below can at most queue another restart, which runs in a later
        // event loop turn, so this pointer stays valid until initialize() has been called.
        auto* c = m_controller.get();
        connect(c, &ChatWindowController::roomChanged, this, [this] {
            emit roomChanged();
            refreshSelection();
        });
        connect(c, &ChatWindowController::timelineChanged, this, &ChatWindowState::publishTimeline);
        // These six all end in one stateChanged, so QML reads the whole group of properties again
        // when one of them moves.
        for (auto signal : {&ChatWindowController::loadedChanged, &ChatWindowController::loadErrorChanged,
                            &ChatWindowController::hasOlderChanged, &ChatWindowController::loadingPageChanged,
                            &ChatWindowController::showJumpToLatestChanged,
                            &ChatWindowController::newMessageCountChanged})
            connect(c, signal, this, &ChatWindowState::stateChanged);
        connect(c, &ChatWindowController::highlightedEventIdChanged, this, &ChatWindowState::highlightChanged);
        connect(c, &ChatWindowController::selectedIdsChanged, this, &ChatWindowState::refreshSelection);
        connect(c, &ChatWindowController::seenReceiptChanged, this, &ChatWindowState::seenChanged);
        connect(c, &ChatWindowController::lastOwnEventIdChanged, this, &ChatWindowState::seenChanged);
        // Announces the new controller's starting values before initialize() runs. The connections
        // above are already in place, so changes made during the start are passed on too.
        emit roomChanged();
        emit stateChanged();
        refreshSelection();
        async::detach(c->initialize(), "chat window start");
    });
}

void ChatWindowState::publishTimeline()
{
    // The room goes in first, so the message items of the rows inserted next are built with it.
    // This slot is connected only to a controller made with a backend, so neither pointer is
    // checked.
    m_model->setRoom(m_controller->room());
    m_model->setItems(m_controller->timeline(), m_backend->userId(), m_backend->modelContext(), texts());
    emit stateChanged();
}

void ChatWindowState::refreshSelection()
{
    if (!m_controller)
        return;
    m_model->setSelected(m_controller->selectedIds());
    // Which actions are enabled depends on the room as well as on the selected events, which is
    // why roomChanged leads here too.
    m_enablement = ChatSelectionActions::of(m_controller->selectedEvents(), m_controller->room(), m_backend->userId());
    emit selectionChanged();
}

// The getters below rely on this before they dereference the room, which may still be unset while
// a controller exists.
bool ChatWindowState::hasRoom() const { return m_controller && m_controller->room(); }

QString ChatWindowState::roomName() const
{
    return hasRoom() ? utils::TextFormat::toCapitalized(m_controller->room()->displayName()) : QString();
}

QString ChatWindowState::avatarSeed() const
{
    if (!hasRoom())
        return QString();
    const QString name = m_controller->room()->displayName();
    // A room without a name uses its id, so the seed isn't empty once the room is known.
    return name.isEmpty() ? m_roomId : name;
}

bool ChatWindowState::groupRoom() const
{
    // A room that isn't known yet counts as no group.
    return hasRoom() && m_controller->room()->type() != QStringLiteral("direct");
}

bool ChatWindowState::loaded() const { return m_controller && m_controller->loaded(); }
bool ChatWindowState::hasLoadError() const { return m_controller && m_controller->hasLoadError(); }
bool ChatWindowState::hasOlder() const { return m_controller && m_controller->hasOlder(); }
bool ChatWindowState::loadingPage() const { return m_controller && m_controller->loadingPage(); }
// Unlike the flags around it, this one is true without a controller.
bool ChatWindowState::empty() const { return !m_controller || m_controller->timeline().empty(); }
bool ChatWindowState::showJumpToLatest() const { return m_controller && m_controller->showJumpToLatest(); }
int ChatWindowState::newMessageCount() const { return m_controller ? m_controller->newMessageCount() : 0; }
int ChatWindowState::selectedCount() const { return m_controller ? int(m_controller->selectedIds().size()) : 0; }

QString ChatWindowState::highlightedEventId() const
{
    return m_controller ? m_controller->highlightedEventId().value_or(QString()) : QString();
}

QString ChatWindowState::badgeText(int count)
{
    // Counts of 0 or less give no text, 99 gives "99" and 100 gives "99+".
    if (count <= 0)
        return QString();
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

void ChatWindowState::scrolled()
{
    if (m_controller)
        m_controller->onScroll();
}

void ChatWindowState::jumpToLatest()
{
    if (m_controller)
        m_controller->jumpToLatest();
}

void ChatWindowState::highlightShown()
{
    if (m_controller)
        m_controller->onHighlightShown();
}

void ChatWindowState::toggleSelection(const QString& eventId)
{
    if (!m_controller)
        return;
    for (const auto& item : m_controller->timeline())
        for (const auto& e : item.events())
            if (e.id() == eventId) {
                // The selection and the assistant's attached messages move together.
                const auto toggle = MessageBuilder::toggleSelection(item, m_controller->selectedIds());
                // The toggle was worked out from the selection as it stood before this call, and
                // its attach and detach lists are local copies, so changing the controller now
                // doesn't alter them.
                m_controller->toggleSelection(toggle.toggled);
                const auto& env = environment();
                // The selection has already changed at this point. If detaching is reported back
                // through the removal watch, assistantRemoved() finds the id unselected and
                // doesn't toggle it back on.
                if (env.detachAssistantEvents && !toggle.detach.empty())
                    env.detachAssistantEvents(toggle.detach);
                if (env.attachAssistantEvents && !toggle.attach.empty())
                    env.attachAssistantEvents(toggle.attach);
                // Leaves both loops at once, so they don't go on over a timeline that the toggle
                // may have changed.
                return;
            }
}

void ChatWindowState::assistantRemoved(const QString& eventId)
{
    // The controller only offers a toggle, so an id that isn't selected has to be stopped here;
    // otherwise its removal would select it.
    if (!m_controller || !m_controller->selectedIds().contains(eventId))
        return;
    for (const auto& item : m_controller->timeline())
        for (const auto& e : item.events())
            if (e.id() == eventId) {
                m_controller->toggleSelection({e});
                return;
            }
}

void ChatWindowState::exitSelection()
{
    if (!m_controller)
        return;
    // Cleared before the assistant's attachments, so removals reported while those are cleared
    // find nothing selected.
    m_controller->clearSelection();
    const auto& env = environment();
    if (env.clearAssistantAttachments)
        env.clearAssistantAttachments();
}

QVariantMap ChatWindowState::replyTarget() const
{
    if (!m_controller)
        return {};
    const auto selected = m_controller->selectedEvents();
    // A reply answers exactly one message; with none or several selected the map stays empty.
    if (selected.size() != 1)
        return {};
    const auto& e = selected.front();
    return {{QStringLiteral("eventId"), e.id()},
            {QStringLiteral("sender"), e.senderName().value_or(e.senderId())},
            {QStringLiteral("text"), e.plainText()}};
}

void ChatWindowState::copySelection()
{
    if (!m_controller)
        return;
    Future<void> copying = m_controller->copySelectedMessages();
    QPointer<ChatWindowState> self(this);
    // The future is captured along with the pointer so its error can be read at the end. A failed
    // copy keeps the selection, and a window closed in the meantime is skipped.
    copying.onComplete([self, copying] {
        if (self && !copying.hasError())
            self->exitSelection();
    });
}

void ChatWindowState::deleteSelection()
{
    if (!m_controller)
        return;
    // The same moment is used to pick the events and to delete them, so a time limit can't fall
    // between the two steps.
    const auto now = QDateTime::currentDateTimeUtc();
    auto events = ChatSelectionActions::deletable(m_controller->selectedEvents(), m_controller->room(),
                                                  m_backend->userId(), now);
    Future<int> deleting = ChatSelectionActions::deleteAll(m_backend, m_roomId, std::move(events), now);
    QPointer<ChatWindowState> self(this);
    deleting.onComplete([self, deleting] {
        // The error is checked before the result is read. A failed run is reported as 1, otherwise
        // the number from deleteAll() is passed on.
        if (self)
            emit self->deleteFinished(deleting.hasError() ? 1 : deleting.result());
    });
}

QObject* ChatWindowState::createForwardPicker()
{
    ForwardRoomPorts ports;
    // A picker asked for before the first room opened still reads through the backend.
    (void)environment();
    // The picker's functions share ownership of the backend, so they don't depend on this window
    // staying alive.
    const std::shared_ptr<ChatWindowBackend> backend = m_backend;
    ports.searchRoomIds = [backend](const QString& query) { return backend->searchRoomIds(query); };
    ports.fetchRoomsByIds = [backend](const QSet<QString>& ids) { return backend->fetchRoomsByIds(ids); };
    auto* picker = new ForwardRoomPicker(std::move(ports));
    // The picker has no parent, so the QML engine is made its owner and deletes it once no script
    // refers to it.
    QQmlEngine::setObjectOwnership(picker, QQmlEngine::JavaScriptOwnership);
    return picker;
}

void ChatWindowState::forwardSelection(QObject* picker)
{
    auto* rooms = qobject_cast<ForwardRoomPicker*>(picker);
    // A null picker, or an object of another type, gives no target, and the call ends below.
    const std::optional<chat::ChatRoom> target = rooms ? rooms->selectedRoom() : std::nullopt;
    if (!m_controller || !target)
        return;
    Future<int> forwarding = forward(*target, m_controller->selectedEvents());
    QPointer<ChatWindowState> self(this);
    forwarding.onComplete([self, forwarding] {
        // Completion alone ends the selection here; unlike in copySelection(), an error isn't
        // looked at.
        if (self)
            self->exitSelection();
    });
}

void ChatWindowState::forwardEvents(QObject* picker, const QStringList& eventIds)
{
    auto* rooms = qobject_cast<ForwardRoomPicker*>(picker);
    const std::optional<chat::ChatRoom> target = rooms ? rooms->selectedRoom() : std::nullopt;
    if (!m_controller || !target)
        return;
    std::vector<chat::ChatEvent> events;
    // The outer loop runs over the ids, so the events go out in the caller's order and not in the
    // window's. Ids that the window doesn't hold are dropped, and an id given twice is forwarded
    // twice.
    for (const QString& id : eventIds)
        for (const auto& event : m_controller->windowEvents())
            if (event.id() == id)
                events.push_back(event);
    async::detach(forward(*target, std::move(events)), "forward messages");
}

Future<int> ChatWindowState::forward(const chat::ChatRoom& target, std::vector<chat::ChatEvent> events)
{
    // The backend is shared and the window only watched, so forwarding can go on after the window
    // has closed.
    QPointer<ChatWindowState> self(this);
    const std::shared_ptr<ChatWindowBackend> backend = m_backend;
    ForwardPorts ports;
    ports.forwardEvent = [backend](const chat::ChatRoom& room, const chat::ChatEvent& event) {
        return backend->forwardEvent(room, event);
    };
    ports.messageForwarded = [backend](const chat::ChatRoom& room, const chat::ChatEvent& event) {
        backend->messageForwarded(room, event);
    };
    ports.actionFailed = [backend] { backend->count(QStringLiteral("actionFailed")); };
    // showSuccess and showError below use self without a check, so they may be called only while
    // this returns true.
    ports.viewAlive = [self] { return !self.isNull(); };
    ports.showSuccess = [self](const QString& key) { emit self->forwardFinished(key, true); };
    ports.showError = [self](const QString& key) { emit self->forwardFinished(key, false); };
    return ForwardMessages::forwardAll(std::move(ports), target, std::move(events));
}

void ChatWindowState::openMediaViewer(const QStringList& eventIds, const QString& eventId, bool selectOnly)
{
    if (!m_controller)
        return;
    std::vector<chat::ChatEvent> events;
    for (const QString& id : eventIds)
        for (const auto& e : m_controller->windowEvents())
            if (e.id() == id)
                events.push_back(e);
    // Events without supported media open no viewer, and nothing has been created up to this
    // point.
    if (MediaViewerState::supported(events).empty())
        return;
    // A copy, because the text function is replaced for this viewer only. That function keeps the
    // address of the texts, which must therefore outlive the video object.
    MediaViewerVideoPorts videoPorts = environment().videoPorts;
    videoPorts.text = [texts = &texts()](const QString& key) { return texts->t(key); };
    auto* video = new MediaViewerVideo(std::move(videoPorts));
    QPointer<ChatWindowState> self(this);
    // The video object has to exist before the viewer, whose ports refer to it, and gets its
    // parent only afterwards. The ports hold it weakly, so a late call finds null instead of a
    // deleted object.
    QPointer<MediaViewerVideo> pages(video);
    MediaViewerPorts ports;
    // No value means that the window or its controller is gone, which differs from an empty list
    // of events.
    ports.timeline = [self]() -> std::optional<std::vector<chat::ChatEvent>> {
        if (!self || !self->m_controller)
            return std::nullopt;
        return self->m_controller->windowEvents();
    };
    ports.prepareVideo = [pages](std::optional<chat::ChatEvent> current) {
        if (pages)
            async::detach(pages->prepareCurrentVideo(std::move(current)), "video preparation");
    };
    ports.mediaViewed = [backend = m_backend] { backend->count(QStringLiteral("mediaViewed")); };
    ports.describe = [backend = m_backend](const chat::ChatEvent& event) {
        return MessageItem::mediaOf(event, *backend->modelContext());
    };
    auto* viewer = new MediaViewerState(std::move(events), eventId, selectOnly, std::move(ports));
    video->setParent(viewer);
    // Like the video object, the actions are a child of the viewer, so one deletion ends all
    // three.
    auto* actions = new MediaViewerActions(viewer, mediaViewerActionPorts(), viewer);
    // Every change of the timeline or the selection rebuilds the viewer: the items that left
    // the timeline go, the buttons, the grid and the reaction pill follow.
    connect(this, &ChatWindowState::stateChanged, viewer, [viewer, actions] {
        // The viewer takes in the new timeline first, so the actions refresh against the items
        // that remain. With the viewer as context, the connection ends together with it.
        viewer->syncTimeline();
        actions->refresh();
    });
    connect(this, &ChatWindowState::selectionChanged, actions, &MediaViewerActions::refresh);
    // Set before the signal hands the viewer to QML. It has no parent, so the engine decides when
    // it goes.
    QQmlEngine::setObjectOwnership(viewer, QQmlEngine::JavaScriptOwnership);
    emit mediaViewerRequested(viewer, video, actions);
}

MediaViewerActionPorts ChatWindowState::mediaViewerActionPorts()
{
    // The functions below fall into two groups: those about the window check this weak pointer,
    // and those about the service hold the backend itself and work without the window.
    QPointer<ChatWindowState> self(this);
    const std::shared_ptr<ChatWindowBackend> backend = m_backend;
    MediaViewerActionPorts ports;
    ports.room = [self]() -> std::optional<chat::ChatRoom> {
        return self && self->m_controller ? self->m_controller->room() : std::nullopt;
    };
    ports.userId = [backend] { return backend->userId(); };
    ports.selectedIds = [self] { return self && self->m_controller ? self->m_controller->selectedIds() : QSet<QString>(); };
    // Changes the controller's selection only. The assistant's attachments have their own two
    // functions below, whereas the window's toggleSelection() does both in one step.
    ports.toggleSelection = [self](const chat::ChatEvent& event) {
        if (self && self->m_controller)
            self->m_controller->toggleSelection({event});
    };
    // The function is copied when the ports are made, so it can still be called after the window
    // is gone; an unset one is skipped.
    ports.attachAssistant = [attach = environment().attachAssistantEvents](const std::vector<chat::ChatEvent>& events) {
        if (attach)
            attach(events);
    };
    ports.detachAssistant = [detach = environment().detachAssistantEvents](const std::vector<chat::ChatEvent>& events) {
        if (detach)
            detach(events);
    };
    ports.count = [backend](const QString& counter) { backend->count(counter); };
    ports.sendReaction = [backend](chat::ChatRoom room, QString key, chat::ChatEvent event) {
        return backend->sendReaction(std::move(room), std::move(key), std::move(event));
    };
    // The message bars of the window's engine; a window given none shows no bar.
    ports.showError = [bars = QPointer<ui::Snackbars>(ui::QmlProgramObjects::provided<ui::Snackbars>(qmlEngine(this))),
                       texts = &texts()](const QString& key) {
        // Held weakly, since the message bars may go before the viewer does.
        if (bars)
            bars->error(texts->t(key));
    };
    ports.after = [self](int ms, std::function<void()> task) {
        if (self)
            self->after(ms, std::move(task));
    };
    ports.reply = [self](const chat::ChatEvent& event) {
        if (self)
            emit self->mediaReplyRequested({{QStringLiteral("eventId"), event.id()},
                                            {QStringLiteral("sender"), event.senderName().value_or(event.senderId())},
                                            {QStringLiteral("text"), event.plainText()}});
    };
    ports.reactionList = [self, backend, texts = &texts()](const chat::ChatEvent& event) {
        // The room is read at the time of the call, so the list follows a room that has changed
        // since the viewer opened.
        const auto room = self && self->m_controller ? self->m_controller->room() : std::nullopt;
        // Wraps the event as a single message and builds a temporary message item for it, so the
        // viewer's reaction list comes from the same code as the one in the timeline.
        return MessageItem::build(chat::ChatTimelineItem::single(event), room, backend->modelContext(), *texts,
                                  backend->userId(), false, false, {})
            .reactionList();
    };
    ports.ownReactionKeys = [backend](const chat::ChatEvent& event) { return ownReactionKeys(event, backend->userId()); };
    return ports;
}

double ChatWindowState::estimateAt(int index) const
{
    // The estimate depends on the kind of room, the user and the window height, so it is worked
    // out again on each call and may change when one of them does.
    ChatTimelineLayout::Context context;
    context.groupRoom = groupRoom();
    context.userId = m_backend ? m_backend->userId() : std::nullopt;
    context.maxMediaHeight = ChatTimelineLayout::maxMediaHeightFor(m_windowHeight);
    return ChatTimelineLayout::estimateExtent(m_model->items(), index, context);
}

double ChatWindowState::distanceTo(int index) const
{
    double distance = 0;
    // Adds up the estimated heights of the rows before the index. With heights of 40 and 60 before
    // index 2 and an offset of 30, the distance is 100 - 30 = 70. The result carries no direction,
    // and the work grows with the index.
    for (int i = 0; i < index; ++i)
        distance += estimateAt(i);
    return std::abs(distance - m_listOffset);
}

bool ChatWindowState::animateToIndex(int index, double alignment, int durationMs)
{
    // Only asks the list to move. The true returned below says that the request was sent, not that
    // the row was reached.
    emit animateToIndexRequested(index, alignment, durationMs);
    return true;
}

void ChatWindowState::animateToBottom(int durationMs)
{
    emit animateToBottomRequested(durationMs);
}

void ChatWindowState::afterNextFrame(std::function<void()> task)
{
    auto* window = qobject_cast<QQuickWindow*>(m_window.data());
    // A window that is missing or hidden may not swap a frame, so the task runs in the next event
    // loop turn instead of waiting for one.
    if (!window || !window->isVisible()) {
        QTimer::singleShot(0, this, std::move(task));
        return;
    }
    // The connection is known only after connect() returns, yet the function has to end it, so
    // both share this holder. The connection is queued because frameSwapped can come from the
    // render thread, while the task belongs on this object's thread.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(
        window, &QQuickWindow::frameSwapped, this,
        [connection, task = std::move(task)] {
            // Ended before the task runs, so one request serves one frame and the task may ask for
            // the next.
            QObject::disconnect(*connection);
            task();
        },
        Qt::QueuedConnection);
    // An idle scene draws nothing by itself; asking for a frame makes sure that the signal comes.
    window->update();
}

void ChatWindowState::after(int ms, std::function<void()> task)
{
    // The timer is bound to this object, so a task still waiting when the window is destroyed
    // doesn't run.
    QTimer::singleShot(ms, this, std::move(task));
}

std::vector<chat::ChatEvent> ChatWindowState::lastTextMessages() const
{
    return m_controller ? m_controller->getLastTextMessages() : std::vector<chat::ChatEvent>{};
}

} // namespace pellum::chatui
