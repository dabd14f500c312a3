#include "features/chat/presentation/ChatSetupTypes.h"

#include "core/ui/QmlProgramObjects.h"
#include "services/chat/models/SasEmojis.h"

#include <QtQml/QQmlEngine>

namespace pellum::chat {

ChatSetupHost* ChatSetupHostForeign::create(QQmlEngine*, QJSEngine* js)
{
    return ui::QmlProgramObjects::singleton<ChatSetupHost>(js);
}

} // namespace pellum::chat

namespace pellum::chat {

QString SasEmojiNames::name(const QString& emoji)
{
    return sasEmojiName(emoji);
}

} // namespace pellum::chat
