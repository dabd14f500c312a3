/*
 * Finds the composer controller for a view by walking up from the item, itself included, to the
 * nearest scope. The throwing lookup rests on the one that returns null, and that one on the walk,
 * so they agree on which scope counts.
 */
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

const ChatComposerScope* ChatComposerScope::scopeOf(const QQuickItem* item)
{
    for (const QObject* at = item; at;) {
        if (const auto* scope = qobject_cast<const ChatComposerScope*>(at))
            return scope;
        const auto* asItem = qobject_cast<const QQuickItem*>(at);
        const QObject* owner = at->parent();
        // A pop-up's item has its visual parent in the window's overlay, where the walk would miss
        // the scope. A label inside one goes: label, pop-up item, pop-up, its QObject parent,
        // scope.
        if (asItem && !(owner && owner->inherits("QQuickPopup")))
            at = asItem->parentItem();
        else
            at = owner; // a pop-up's own item, the pop-up, then the object that made it
    }
    return nullptr;
}

ChatComposerController* ChatComposerScope::maybeOf(const QQuickItem* item)
{
    const ChatComposerScope* scope = scopeOf(item);
    return scope ? scope->controller() : nullptr;
}

ChatComposerController& ChatComposerScope::of(const QQuickItem* item)
{
    ChatComposerController* controller = maybeOf(item);
    if (!controller)
        throw StateError("No composer scope above this view");
    return *controller;
}

} // namespace pellum::chatui
