#include "features/chat/presentation/ChatEncryptionTypes.h"

#include "core/ui/QmlProgramObjects.h"

#include <QtQml/QQmlEngine>

namespace pellum::chat {

ChatEncryptionHost* ChatEncryptionHostForeign::create(QQmlEngine*, QJSEngine* js)
{
    return ui::QmlProgramObjects::singleton<ChatEncryptionHost>(js);
}

} // namespace pellum::chat
