#include "features/chat/message_views/MessageMediaAccess.h"

#include "core/errors/Errors.h"

namespace pellum::chatui {

namespace {

MessageMediaAccess withoutStore()
{
    MessageMediaAccess a;
    a.resolve = [](const chat::ChatEvent&) { return MessageMediaAccess::PathFuture::ready(std::nullopt); };
    a.cached = a.resolve;
    a.updateEvent = [](const chat::ChatEvent&, const chat::ChatEvent&) { return Future<bool>::ready(false); };
    return a;
}

MessageMediaAccess& installedAccess()
{
    static MessageMediaAccess s_access = withoutStore();
    return s_access;
}

} // namespace

const MessageMediaAccess& MessageMediaAccess::current() { return installedAccess(); }

files::FileDialogs& MessageMediaAccess::saveDialogs() const
{
    if (!dialogs)
        throw StateError("MessageMediaAccess: no save dialog was given");
    return *dialogs;
}

void MessageMediaAccess::install(MessageMediaAccess access)
{
    const MessageMediaAccess fallback = withoutStore();
    if (!access.resolve)
        access.resolve = fallback.resolve;
    if (!access.cached)
        access.cached = fallback.cached;
    if (!access.updateEvent)
        access.updateEvent = fallback.updateEvent;
    installedAccess() = std::move(access);
}

} // namespace pellum::chatui
