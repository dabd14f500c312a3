#include "features/chat/presentation/ChatSetupTypes.h"

#include <QtQml/QQmlEngine>

namespace pellum::chat {

ChatSetupHost* ChatSetupHostForeign::create(QQmlEngine*, QJSEngine*)
{
    ChatSetupHost* host = &ChatSetupHost::instance();
    // The program owns it; the engine must not delete it.
    QQmlEngine::setObjectOwnership(host, QQmlEngine::CppOwnership);
    return host;
}

} // namespace pellum::chat
