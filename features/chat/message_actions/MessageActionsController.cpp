/*
 * Runs one message menu from its opening to the outcome of the chosen row. open() copies the
 * message, its room and the backend handle into m_opening and derives the rows; perform() then
 * maps a row's name to an action done here or to a signal for the view. Reactions, copying,
 * deletion and saving finish later through futures, whose callbacks reach the controller through a
 * QPointer because it may be destroyed first. The private actions dereference m_opening unchecked
 * and rely on perform() having tested callerAlive().
 */
#include "features/chat/message_actions/MessageActionsController.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "features/chat/composer/ChatComposerController.h"
#include "features/chat/composer/ChatComposerScope.h"
#include "features/chat/controllers/ChatSelectionActions.h"
#include "features/chat/controllers/ChatWindowController.h"
#include "features/chat/controllers/ChatWindowPorts.h"
#include "features/chat/layouts/ChatWindowState.h"
#include "features/chat/message_views/MessageDecorations.h"
#include "features/chat/message_views/MessageMediaAccess.h"
#include "features/chat/presentation/ChatTexts.h"
#include "services/chat/models/MessageActions.h"
#include "services/files/service/FileActions.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtQuick/QQuickItem>

#include <stdexcept>

namespace pellum::chatui {

namespace {

//! The media of \a event saved where the user picks: true when saved, false when the
//! dialog was cancelled; fails when the media cannot be fetched or written.
Future<bool> saveEventMedia(MessageMediaAccess access, chat::ChatEvent event)
{
    // The event and the access are taken by value because the coroutine is suspended while the
    // caller goes on; references could dangle by then. Without a resolver the path is nullopt,
    // which takes the same error route as a failed lookup.
    Future<std::optional<QString>> resolving =
        access.resolve ? access.resolve(event) : Future<std::optional<QString>>::ready(std::nullopt);
    const std::optional<QString> path = co_await resolving;
    // The path is checked on disk as well, so the save dialog is not shown for a file that has
    // gone. The exception reaches save() as the future's error.
    if (!path || path->isEmpty() || !QFileInfo::exists(*path))
        throw std::runtime_error("media could not be fetched");
    Future<bool> saving = files::FileActions::saveAs(access.saveDialogs(), *path,
                                                     MessageMenuEntries::suggestedSaveName(event));
    co_return co_await saving;
}

// Finds the composer that belongs to the calling view and wraps it in two callbacks. With no
// caller or no composer in scope both stay empty, which perform() tests before calling them.
MessageActionsController::Composer composerOf(QQuickItem* caller)
{
    QPointer<ChatComposerController> controller = caller ? ChatComposerScope::maybeOf(caller) : nullptr;
    if (!controller)
        return {};
    MessageActionsController::Composer composer;
    // The callback holds a QPointer, so a composer destroyed while the menu is open turns the
    // choice into a no-op.
    composer.setReply = [controller](chat::ChatEventPtr event) {
        if (controller)
            controller->setReply(std::move(event));
    };
    composer.startEdit = [controller](chat::ChatEventPtr event) {
        if (controller)
            controller->startEdit(std::move(event));
    };
    return composer;
}

} // namespace

MessageActionsController::MessageActionsController(QObject* parent) : QObject(parent) {}

MessageActionsController::MessageActionsController(MessageMediaAccess media, const chat::ChatTexts& texts, QObject* parent)
    : QObject(parent), m_media(MessageMediaAccess::orWithoutStore(std::move(media))), m_texts(&texts)
{
}

const chat::ChatTexts& MessageActionsController::texts() const
{
    return chat::ChatTexts::of(*this, m_texts);
}

MessageActionsController::~MessageActionsController() = default;

// Resolves the ids against the messages loaded in the window and hands copies to the other
// overload. The pointers from byId() point into the window's own list and are used only within
// this call.
bool MessageActionsController::open(ChatWindowState* window, QQuickItem* caller, const QStringList& eventIds,
                                    const QString& eventId, bool phoneSized, QObject* shell)
{
    ChatWindowController* controller = window ? window->controller() : nullptr;
    // The room and the backend are dereferenced below, so a window that lacks either is refused
    // first. This return leaves an earlier opening as it was and emits nothing.
    if (!controller || !controller->room() || !window->backend())
        return false;
    const auto& loaded = controller->windowEvents();
    const auto byId = [&](const QString& id) -> const chat::ChatEvent* {
        for (const auto& e : loaded)
            if (e.id() == id)
                return &e;
        return nullptr;
    };
    const chat::ChatEvent* event = byId(eventId);
    if (!event)
        return false;
    std::vector<chat::ChatEvent> events;
    // Keeps the order of eventIds and drops ids that are not loaded: for "a", "x", "b" with "x"
    // unknown, the result is a, b.
    for (const QString& id : eventIds)
        if (const chat::ChatEvent* e = byId(id))
            events.push_back(*e);
    // Forward and the assistant always get at least the message itself, even when none of the
    // given ids was found.
    if (events.empty())
        events.push_back(*event);
    // The composer is looked up now: the calling view may be gone by the time a row is chosen.
    return open(Opening{window->backend(), *controller->room(), *event, std::move(events), caller, composerOf(caller),
                        shell, phoneSized, window->environment().attachAssistantEvents});
}

// Replaces whatever the controller was open on. The old state is cleared before the check, so a
// refused message leaves no rows or delete flags from the previous one.
bool MessageActionsController::open(Opening opening)
{
    const auto actions = chat::MessageActions::of(opening.event, opening.room, opening.backend->userId());
    m_opening.reset();
    m_entries.clear();
    m_deleteFailed = false;
    m_deleteDialogOpen = false;
    if (!MessageMenuEntries::allowsAny(actions)) {
        // Emitted on refusal too, since it is the change signal of the properties and the views
        // must drop the old rows.
        emit opened();
        return false;
    }
    m_entries = MessageMenuEntries::entriesFor(actions, opening.event.contentType(), opening.phoneSized);
    // The move comes after the last use of opening, and the signal after the move, so that
    // bindings read the new message.
    m_opening = std::move(opening);
    emit opened();
    return true;
}

// Labels are looked up on each read. The "action" string is what the view passes back to
// perform(), so both sides depend on the same name table.
QVariantList MessageActionsController::entriesList() const
{
    QVariantList out;
    for (const auto& e : m_entries)
        out << QVariantMap{{QStringLiteral("action"), MessageMenuEntries::actionName(e.action)},
                           {QStringLiteral("icon"), e.icon},
                           {QStringLiteral("label"), texts().t(e.labelKey)},
                           {QStringLiteral("destructive"), e.destructive}};
    return out;
}

// Worked out from the message and not from m_entries, because a phone-sized menu has no react row
// even when reacting is allowed.
bool MessageActionsController::canReact() const
{
    return m_opening
           && chat::MessageActions::of(m_opening->event, m_opening->room, m_opening->backend->userId()).canReact;
}

QStringList MessageActionsController::ownReactionKeys() const
{
    // The namespace is needed: the member of the same name would otherwise hide the free function.
    return m_opening ? chatui::ownReactionKeys(m_opening->event, m_opening->backend->userId()) : QStringList();
}

QString MessageActionsController::eventId() const { return m_opening ? m_opening->event.id() : QString(); }

QString MessageActionsController::roomId() const { return m_opening ? m_opening->room.id() : QString(); }

// Turns the anchor rectangle into four edge distances. With an 800x600 overlay and a pointer at
// (300, 200) the anchor has no size, giving left 300, top 200, right 500 and bottom 400.
QVariantMap MessageActionsController::anchorDistances(const QVariant& pointer, const QRectF& caller,
                                                      const QSizeF& overlay, const QSizeF& screen)
{
    std::optional<QPointF> at;
    // QML may pass undefined or null for "no pointer"; either leaves the point unset, so the
    // caller's box is used instead of (0, 0).
    if (pointer.isValid() && !pointer.isNull())
        at = pointer.toPointF();
    const std::optional<QRectF> box = caller.isEmpty() ? std::nullopt : std::optional<QRectF>(caller);
    const std::optional<QSizeF> area = overlay.isEmpty() ? std::nullopt : std::optional<QSizeF>(overlay);
    const QRectF r = MessageMenuEntries::anchorFor(at, box, area, screen);
    // Must be the same area anchorFor() measured in. Without an overlay the anchor is the whole
    // screen, so right and bottom come out as 0.
    const QSizeF size = area.value_or(screen);
    return {{QStringLiteral("left"), r.left()},
            {QStringLiteral("top"), r.top()},
            {QStringLiteral("right"), size.width() - r.right()},
            {QStringLiteral("bottom"), size.height() - r.bottom()}};
}

void MessageActionsController::perform(const QString& action)
{
    const auto chosen = MessageMenuEntries::actionNamed(action);
    // A row chosen after the calling view went is dropped.
    if (!chosen || !callerAlive())
        return;
    // A shared copy, so that the composer can keep the message after this opening has been
    // replaced.
    const auto event = std::make_shared<const chat::ChatEvent>(m_opening->event);
    switch (*chosen) {
    case MessageMenuAction::reply:
        if (m_opening->composer.setReply)
            m_opening->composer.setReply(event);
        break;
    case MessageMenuAction::edit:
        if (m_opening->composer.startEdit)
            m_opening->composer.startEdit(event);
        break;
    case MessageMenuAction::react:
        emit reactionPopoverWanted();
        break;
    case MessageMenuAction::copy:
        copy();
        break;
    case MessageMenuAction::info:
        emit infoWanted(m_opening->event.id());
        break;
    case MessageMenuAction::deleteMessage:
        // Both flags are set before the signal, because a directly connected view may react within
        // the emit. m_deleteDialogOpen later decides who reports a failure.
        m_deleteFailed = false;
        m_deleteDialogOpen = true;
        emit deleteConfirmationWanted();
        break;
    case MessageMenuAction::forward: {
        QStringList ids;
        for (const auto& e : m_opening->events)
            ids << e.id();
        emit forwardWanted(ids);
        break;
    }
    case MessageMenuAction::select:
        emit selectWanted(m_opening->event.id());
        break;
    case MessageMenuAction::askAi:
        askAssistant();
        break;
    case MessageMenuAction::save:
        save();
        break;
    }
}

// callerAlive() also proves that m_opening is set. A successful reaction ends silently here; a
// failure is logged and shown.
void MessageActionsController::react(const QString& emoji)
{
    if (emoji.isEmpty() || !callerAlive())
        return;
    Future<void> sending = m_opening->backend->sendReaction(m_opening->room, emoji, m_opening->event);
    QPointer<MessageActionsController> self(this);
    sending.onComplete([self, sending] {
        if (!sending.hasError())
            return;
        // The chat service has counted the failure already.
        qCCritical(lcChatScreens).noquote() << logging::text("MESSAGE ACTIONS: reaction failed", sending.error());
        if (self)
            self->notify(QStringLiteral("chat.reaction_failed"), true);
    });
}

void MessageActionsController::copy()
{
    // The callback holds the backend itself, so the outcome is counted even when the controller is
    // gone.
    const auto backend = m_opening->backend;
    Future<void> writing = backend->writeClipboard(m_opening->event.clipboardText());
    QPointer<MessageActionsController> self(this);
    writing.onComplete([self, writing, backend] {
        // Saying "copied" when nothing reached the clipboard would be a lie.
        if (writing.hasError()) {
            qCCritical(lcChatScreens).noquote() << logging::text("MESSAGE ACTIONS: copy failed", writing.error());
            backend->count(QStringLiteral("actionFailed"));
            return;
        }
        backend->count(QStringLiteral("copy"));
        if (self)
            self->notify(QStringLiteral("chat.message_copied"), false);
    });
}

// The messages are attached before the assistant is shown, and the use is counted whether or not
// there is a shell.
void MessageActionsController::askAssistant()
{
    if (m_opening->attachAssistant)
        m_opening->attachAssistant(m_opening->events);
    m_opening->backend->count(QStringLiteral("askAi"));
    QObject* shell = m_opening->shell;
    // toggleAi is skipped when the assistant is already visible. A shell without the aiVisible
    // property reads as false and gets the call.
    if (shell && !shell->property("aiVisible").toBool())
        QMetaObject::invokeMethod(shell, "toggleAi", Q_ARG(QString, QStringLiteral("ask_ai_message")));
}

// Starts the deletion and answers through deleteFinished(), at once with false when nothing is
// open. The failure message waits for the dialog: if it is still open when the answer comes,
// deleteDialogClosed() tells it, otherwise the callback does.
void MessageActionsController::confirmDelete()
{
    if (!m_opening) {
        emit deleteFinished(false);
        return;
    }
    const auto backend = m_opening->backend;
    // Copied because the callback needs the message after the answer, when m_opening may hold
    // another one.
    const chat::ChatEvent event = m_opening->event;
    Future<void> redacting = backend->redactEvent(event.id(), m_opening->room.id());
    QPointer<MessageActionsController> self(this);
    redacting.onComplete([self, redacting, backend, event] {
        const bool ok = !redacting.hasError();
        if (ok) {
            // Stands before the check of self, so the follow-up of a successful deletion happens
            // without the controller as well.
            ChatSelectionActions::messageDeleted(*backend, event, QDateTime::currentDateTimeUtc());
        } else {
            qCCritical(lcChatScreens).noquote() << logging::text("MESSAGE ACTIONS: delete failed", redacting.error());
            backend->count(QStringLiteral("actionFailed"));
        }
        if (!self)
            return;
        // Set before deleteDialogClosed() is called, which returns early unless the flag says that
        // a deletion failed.
        self->m_deleteFailed = !ok;
        // When the dialog went away before the answer came, the failure is told now.
        if (!ok && !self->m_deleteDialogOpen)
            self->deleteDialogClosed();
        emit self->deleteFinished(ok);
    });
}

void MessageActionsController::deleteDialogClosed()
{
    m_deleteDialogOpen = false;
    if (!m_deleteFailed)
        return;
    // Cleared before reporting, so closing the dialog again does not repeat the message.
    m_deleteFailed = false;
    notify(QStringLiteral("chat.delete_message.failed"), true);
}

// Three outcomes are told apart: an error is logged, counted and shown, a finished save is
// counted, and a cancelled dialog leaves no trace.
void MessageActionsController::save()
{
    const auto backend = m_opening->backend;
    Future<bool> saving = saveEventMedia(media(), m_opening->event);
    QPointer<MessageActionsController> self(this);
    saving.onComplete([self, saving, backend] {
        if (saving.hasError()) {
            qCCritical(lcChatScreens).noquote() << logging::text("MESSAGE ACTIONS: save failed", saving.error());
            backend->count(QStringLiteral("actionFailed"));
            if (self)
                self->notify(QStringLiteral("chat.media.file_download_failed"), true);
            return;
        }
        if (saving.result())
            backend->count(QStringLiteral("save"));
    });
}

// The one place that emits snackbarWanted. Answers may arrive long after the choice, so the
// calling view is checked again here and the text is dropped when it has gone.
void MessageActionsController::notify(const QString& key, bool error)
{
    if (callerAlive())
        emit snackbarWanted(texts().t(key), error);
}

} // namespace pellum::chatui
