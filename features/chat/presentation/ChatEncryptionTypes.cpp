#include "features/chat/presentation/ChatEncryptionTypes.h"

#include <QtQml/QQmlEngine>

namespace pellum::chat {

ChatEncryptionHost* ChatEncryptionHostForeign::create(QQmlEngine*, QJSEngine*)
{
    ChatEncryptionHost* host = &ChatEncryptionHost::instance();
    // The program owns it; the engine must not delete it.
    QQmlEngine::setObjectOwnership(host, QQmlEngine::CppOwnership);
    return host;
}

} // namespace pellum::chat
