#include "features/chat/controllers/ChatSelectionActions.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "features/chat/controllers/ChatWindowPorts.h"
#include "services/chat/models/MessageActions.h"

namespace pellum::chatui {

ChatSelectionActions::Enablement ChatSelectionActions::of(const std::vector<chat::ChatEvent>& selected,
                                                          const std::optional<chat::ChatRoom>& room,
                                                          const std::optional<QString>& userId, const QDateTime& now)
{
    Enablement out;
    if (selected.size() == 1 && room) {
        const auto actions = chat::MessageActions::of(selected.front(), *room, userId, now);
        out.reply = actions.canReply;
        out.copy = actions.canCopy;
    }
    out.forward = !selected.empty() && int(selected.size()) <= kMaxForward;
    out.remove = !deletable(selected, room, userId, now).empty();
    return out;
}

std::vector<chat::ChatEvent> ChatSelectionActions::deletable(const std::vector<chat::ChatEvent>& selected,
                                                             const std::optional<chat::ChatRoom>& room,
                                                             const std::optional<QString>& userId,
                                                             const QDateTime& now)
{
    std::vector<chat::ChatEvent> out;
    if (!room)
        return out;
    for (const auto& e : selected)
        if (chat::MessageActions::of(e, *room, userId, now).canDelete)
            out.push_back(e);
    return out;
}

Future<int> ChatSelectionActions::deleteAll(std::shared_ptr<ChatWindowBackend> backend, QString roomId,
                                            std::vector<chat::ChatEvent> events, QDateTime now)
{
    int failures = 0;
    for (const auto& e : events) {
        try {
            Future<void> redacting = backend->redactEvent(e.id(), roomId);
            co_await redacting;
            messageDeleted(*backend, e, now);
        } catch (...) {
            qCCritical(lcChatScreens).noquote() << logging::text("SELECTION: delete failed", std::current_exception());
            backend->count(QStringLiteral("actionFailed"));
            ++failures;
        }
    }
    co_return failures;
}

void ChatSelectionActions::messageDeleted(ChatWindowBackend& backend, const chat::ChatEvent& event, const QDateTime& now)
{
    backend.count(QStringLiteral("delete"));
    const auto user = backend.userId();
    if (user && event.senderId() == *user && event.serverTs().secsTo(now) < kQuickDeleteSeconds)
        backend.count(QStringLiteral("quickDelete"));
}

} // namespace pellum::chatui
