#include "features/chat/composer/ChatComposerScope.h"

#include "core/errors/Errors.h"
#include "features/chat/composer/ChatComposerController.h"

namespace pellum::chatui {

ChatComposerScope::ChatComposerScope(QQuickItem* parent) : QQuickItem(parent) {}

void ChatComposerScope::setController(ChatComposerController* controller)
{
    if (controller == m_controller)
        return;
    m_controller = controller;
    emit controllerChanged();
}

ChatComposerController* ChatComposerScope::maybeOf(const QQuickItem* item)
{
    for (const QQuickItem* at = item; at; at = at->parentItem())
        if (const auto* scope = qobject_cast<const ChatComposerScope*>(at))
            return scope->controller();
    return nullptr;
}

ChatComposerController& ChatComposerScope::of(const QQuickItem* item)
{
    ChatComposerController* controller = maybeOf(item);
    if (!controller)
        throw StateError("No composer scope above this view");
    return *controller;
}

} // namespace pellum::chatui
