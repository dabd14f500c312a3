#include "features/chat/forward/ForwardMessages.h"

#include "core/config/AppLogger.h"

namespace pellum::chatui {

using config::AppLogger;

Future<int> ForwardMessages::forwardAll(ForwardPorts ports, chat::ChatRoom room, std::vector<chat::ChatEvent> events)
{
    int forwarded = 0;
    bool failed = false;
    for (const chat::ChatEvent& event : events) {
        try {
            Future<void> sending = ports.forwardEvent(room, event);
            co_await sending;
        } catch (...) {
            AppLogger::error("FORWARD: send failed", std::current_exception());
            failed = true;
        }
        if (failed)
            break;
        ports.messageForwarded(room, event);
        ++forwarded;
    }
    if (failed) {
        ports.actionFailed();
        if (ports.viewAlive())
            ports.showError(QStringLiteral("chat.forward_failed"));
    } else if (ports.viewAlive()) {
        ports.showSuccess(QStringLiteral("chat.forwarded"));
    }
    co_return forwarded;
}

} // namespace pellum::chatui
