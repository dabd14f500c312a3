#include "features/chat/message_views/MessageMediaAccess.h"

#include "core/errors/Errors.h"
#include "features/chat/message_actions/MessageActionsController.h"
#include "features/chat/message_views/AudioMessageState.h"
#include "features/chat/message_views/ContactCardState.h"
#include "features/chat/message_views/FileMessageState.h"

namespace pellum::chatui {

files::FileDialogs& MessageMediaAccess::saveDialogs() const
{
    if (!dialogs)
        throw StateError("MessageMediaAccess: no save dialog was given");
    return *dialogs;
}

const MessageMediaAccess& MessageMediaAccess::withoutStore()
{
    static const MessageMediaAccess none = [] {
        MessageMediaAccess a;
        a.resolve = [](const chat::ChatEvent&) { return PathFuture::ready(std::nullopt); };
        // Both functions share one answer, an already finished future without a path, so callers
        // need no special case.
        a.cached = a.resolve;
        a.updateEvent = [](const chat::ChatEvent&, const chat::ChatEvent&) { return Future<bool>::ready(false); };
        return a;
    }();
    return none;
}

// The dialogs pointer is passed on as it came, so saveDialogs() can still throw on the result.
MessageMediaAccess MessageMediaAccess::orWithoutStore(MessageMediaAccess access)
{
    const MessageMediaAccess& fallback = withoutStore();
    if (!access.resolve)
        access.resolve = fallback.resolve;
    if (!access.cached)
        access.cached = fallback.cached;
    if (!access.updateEvent)
        access.updateEvent = fallback.updateEvent;
    return access;
}

void provideMessageMediaAccess(QJSEngine& engine, MessageMediaAccess access)
{
    // Must come before the registrations, since each of them hands on this completed access.
    access = MessageMediaAccess::orWithoutStore(std::move(access));
    // Each view finds it under its own class, as QML makes each on its own.
    ui::QmlProgramObjects::providePorts<FileMessageState>(engine, access);
    ui::QmlProgramObjects::providePorts<AudioMessageState>(engine, access);
    ui::QmlProgramObjects::providePorts<ContactCardState>(engine, access);
    ui::QmlProgramObjects::providePorts<MessageActionsController>(engine, access);
}

const MessageMediaAccess* providedMessageMediaAccess(const QJSEngine* engine)
{
    // Any of the four classes would do for the lookup, because provideMessageMediaAccess()
    // registers the same access under all of them.
    return ui::QmlProgramObjects::providedPorts<FileMessageState>(engine);
}

} // namespace pellum::chatui
