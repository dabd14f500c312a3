/*
 * Sends the events to one room in order, awaiting each before the next, and returns how many
 * succeeded: if the third of five fails, the result is 2 and the last two are not tried.
 */
#include "features/chat/forward/ForwardMessages.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

namespace pellum::chatui {

Future<int> ForwardMessages::forwardAll(ForwardPorts ports, chat::ChatRoom room, std::vector<chat::ChatEvent> events)
{
    int forwarded = 0;
    bool failed = false;
    for (const chat::ChatEvent& event : events) {
        try {
            Future<void> sending = ports.forwardEvent(room, event);
            co_await sending;
        } catch (...) {
            qCCritical(lcChatScreens).noquote() << logging::text("FORWARD: send failed", std::current_exception());
            failed = true;
        }
        if (failed)
            break;
        ports.messageForwarded(room, event);
        ++forwarded;
    }
    if (failed) {
        ports.actionFailed();
        // The view may have closed during the sends, so it is asked only now; actionFailed() runs
        // either way.
        if (ports.viewAlive())
            ports.showError(QStringLiteral("chat.forward_failed"));
    } else if (ports.viewAlive()) {
        ports.showSuccess(QStringLiteral("chat.forwarded"));
    }
    co_return forwarded;
}

} // namespace pellum::chatui
