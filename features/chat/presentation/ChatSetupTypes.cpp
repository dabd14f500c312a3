#include "features/chat/presentation/ChatSetupTypes.h"

#include "services/chat/models/SasEmojis.h"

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

namespace pellum::chat {

QString SasEmojiNames::name(const QString& emoji)
{
    return sasEmojiName(emoji);
}

} // namespace pellum::chat
