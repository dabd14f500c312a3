/*
 * Computes what the media viewer's app bar, selection grid and reaction pill show, and carries out
 * their actions through the ports given by whoever opened the viewer. Getters start from the
 * viewer's current event and ask the ports for room, user and selection at call time, so nothing
 * is cached and a changed signal is enough to refresh the view. Ports may be unset, so each is
 * tested before it is called. Closing clears a flag that is not set again, which keeps late
 * reaction results from showing an error.
 */
#include "features/chat/media_viewer/MediaViewerActions.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/utils/TextFormat.h"
#include "features/chat/media_viewer/MediaViewerState.h"
#include "services/chat/models/ChatReaction.h"

#include <QtCore/QDateTime>
#include <QtCore/QVariant>

namespace pellum::chatui {

// The order of the checks is the order of the buttons.
QStringList MediaViewerActions::buttonsFor(const std::optional<chat::MessageActions>& actions)
{
    QStringList buttons;
    if (!actions)
        return buttons;
    const chat::MessageActions& a = *actions;
    if (a.canAskAi)
        buttons << QStringLiteral("askAi");
    if (a.canReact)
        buttons << QStringLiteral("react");
    if (a.canReply)
        buttons << QStringLiteral("reply");
    // Any difference from default-constructed actions adds this button, even a permission without
    // a button of its own. With only canReply set the result is "reply", "more"; with nothing set
    // the list stays empty.
    if (a != chat::MessageActions{})
        buttons << QStringLiteral("more");
    return buttons;
}

int MediaViewerActions::gridColumns(utils::ScreenSize::Value size)
{
    return utils::ScreenSize::responsiveValue<int>(size, 2, 3, 4, 5, 6);
}

double MediaViewerActions::pillBottom(bool video, bool controlsVisible)
{
    // Only a video with its controls showing lifts the pill, to 96; a picture stays at 12 whatever
    // the flag says.
    return video && controlsVisible ? kPillAboveControls : kPillBottom;
}

MediaViewerActions::MediaViewerActions(MediaViewerState* viewer, MediaViewerActionPorts ports, QObject* parent)
    : QObject(parent)
    , m_viewer(viewer)
    , m_ports(std::move(ports))
{
    if (viewer) {
        // Forwards the viewer's changes, since every property here is derived from its current
        // event. A close request from the viewer clears the shown flag just as closeViewer() does.
        connect(viewer, &MediaViewerState::changed, this, &MediaViewerActions::changed);
        connect(viewer, &MediaViewerState::closeRequested, this, &MediaViewerActions::closed);
    }
}

std::optional<chat::ChatEvent> MediaViewerActions::current() const
{
    return m_viewer ? m_viewer->currentEvent() : std::nullopt;
}

// Searches all of the viewer's events, not just the current one, because the grid can toggle any
// of them.
std::optional<chat::ChatEvent> MediaViewerActions::viewerEvent(const QString& eventId) const
{
    if (!m_viewer)
        return std::nullopt;
    for (const auto& e : m_viewer->events())
        if (e.id() == eventId)
            return e;
    return std::nullopt;
}

QSet<QString> MediaViewerActions::selected() const
{
    return m_ports.selectedIds ? m_ports.selectedIds() : QSet<QString>();
}

QStringList MediaViewerActions::buttons() const
{
    const auto event = current();
    const auto room = m_ports.room ? m_ports.room() : std::nullopt;
    if (!event || !room)
        return {};
    const auto user = m_ports.userId ? m_ports.userId() : std::nullopt;
    // An unknown user is passed on as nullopt, whereas a missing event or room has already ended
    // in an empty list.
    return buttonsFor(chat::MessageActions::of(*event, *room, user));
}

QString MediaViewerActions::timeText() const
{
    const auto event = current();
    // An event without a valid server time gets no text.
    if (!event || !event->serverTs().isValid())
        return {};
    return utils::TextFormat::toHumanString(event->serverTs().toLocalTime(), QDateTime::currentDateTime(), true);
}

bool MediaViewerActions::selectionShown() const
{
    // The grid shows for a viewer opened only for selecting, and otherwise as long as at least one
    // event is selected. Removing the last one brings the pages back.
    return (m_viewer && m_viewer->selectOnlyMode()) || !selected().isEmpty();
}

QStringList MediaViewerActions::selectedIdList() const
{
    const QSet<QString> ids = selected();
    // The ids come from a QSet, so their order is unspecified and may differ between calls.
    return QStringList(ids.begin(), ids.end());
}

bool MediaViewerActions::pillShown() const
{
    const auto event = current();
    return !selectionShown() && event && event->reactions() && !event->reactions()->isEmpty();
}

QString MediaViewerActions::pillEventId() const
{
    const auto event = current();
    return event ? event->id() : QString();
}

QString MediaViewerActions::pillText() const
{
    const auto event = current();
    return event && event->reactions() ? chat::summaryText(*event->reactions()) : QString();
}

bool MediaViewerActions::pillOwn() const
{
    const auto event = current();
    const auto user = m_ports.userId ? m_ports.userId() : std::nullopt;
    // Refers to the sender of the event, not to who reacted.
    return event && user && event->senderId() == *user;
}

QVariantList MediaViewerActions::pillReactions() const
{
    const auto event = current();
    return event && m_ports.reactionList ? m_ports.reactionList(*event) : QVariantList();
}

bool MediaViewerActions::currentIsVideo() const
{
    const auto event = current();
    return event && event->contentType() == chat::ChatContentType::video;
}

QStringList MediaViewerActions::ownReactionKeys() const
{
    const auto event = current();
    return event && m_ports.ownReactionKeys ? m_ports.ownReactionKeys(*event) : QStringList();
}

void MediaViewerActions::closeViewer()
{
    // Cleared before the viewer is told, so that anything the close sets off already finds the
    // flag down.
    m_shown = false;
    if (m_viewer)
        m_viewer->closeViewer();
}

void MediaViewerActions::askAssistant()
{
    const auto event = current();
    if (!event)
        return;
    if (m_ports.attachAssistant)
        m_ports.attachAssistant({*event});
    if (m_ports.count)
        m_ports.count(QStringLiteral("askAiMedia"));
    // The port is a toggle, so calling it while the assistant is visible would hide it.
    if (m_ports.assistantVisible && m_ports.toggleAssistant && !m_ports.assistantVisible())
        m_ports.toggleAssistant(QStringLiteral("ask_ai_media"));
    closeViewer();
}

void MediaViewerActions::react(const QString& emoji)
{
    const auto event = current();
    const auto room = m_ports.room ? m_ports.room() : std::nullopt;
    // The emoji can arrive after the viewer closed, and is then dropped.
    if (!m_shown || emoji.isEmpty() || !event || !room || !m_ports.sendReaction)
        return;
    Future<void> sending = m_ports.sendReaction(*room, emoji, *event);
    QPointer<MediaViewerActions> self(this);
    sending.onComplete([self, sending] {
        if (!sending.hasError())
            return;
        qCCritical(lcChatScreens).noquote() << logging::text("MEDIA VIEWER: reaction failed", sending.error());
        // The error is logged in any case, but shown only while this object exists and the viewer
        // is still open.
        if (self && self->m_shown && self->m_ports.showError)
            self->m_ports.showError(QStringLiteral("chat.reaction_failed"));
    });
}

void MediaViewerActions::reply()
{
    // Event and callback are copied before closing, because the delayed task must not reach back
    // into this object, which may be gone by then.
    const auto event = current();
    auto callback = m_ports.reply;
    closeViewer();
    if (!event || !callback)
        return;
    // The callback belongs to the chat window, which outlives the viewer and its clock.
    if (m_ports.after)
        m_ports.after(kReplyDelayMs, [callback, event = *event] { callback(event); });
    else
        callback(*event);
}

void MediaViewerActions::toggleGridSelection(const QString& eventId)
{
    const auto held = viewerEvent(eventId);
    if (!held || !m_ports.toggleSelection)
        return;
    // The newest copy of the event is what the assistant receives.
    const chat::ChatEvent event = m_viewer ? m_viewer->liveEvent(*held) : *held;
    // Has to be read before the toggle, which changes the very selection it asks about. The old
    // state decides the assistant's side: an event that was selected is detached, a new one
    // attached.
    const bool wasSelected = selected().contains(eventId);
    m_ports.toggleSelection(event);
    if (wasSelected) {
        if (m_ports.detachAssistant)
            m_ports.detachAssistant({event});
    } else if (m_ports.attachAssistant) {
        m_ports.attachAssistant({event});
    }
    emit changed();
}

// Null clears both hooks, after which askAssistant() still attaches and closes but toggles
// nothing.
void MediaViewerActions::setShell(QObject* shell)
{
    if (!shell) {
        m_ports.assistantVisible = nullptr;
        m_ports.toggleAssistant = nullptr;
        return;
    }
    // The ports can outlive the shell, so both hooks hold a guarded pointer: once it is gone,
    // visibility reads as false and the toggle does nothing.
    QPointer<QObject> guarded(shell);
    m_ports.assistantVisible = [guarded] { return guarded && guarded->property("aiVisible").toBool(); };
    m_ports.toggleAssistant = [guarded](const QString& from) {
        if (guarded)
            QMetaObject::invokeMethod(guarded, "toggleAi", Q_ARG(QString, from));
    };
}

} // namespace pellum::chatui
