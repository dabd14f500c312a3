#include "features/chat/presentation/ChatTexts.h"

#include "core/errors/Errors.h"
#include "core/ui/QmlProgramObjects.h"

#include <QtQml/QQmlEngine>

#include <string>

namespace pellum::chat {

ChatTexts::ChatTexts(Lookup lookup, QObject* parent) : QObject(parent), m_lookup(std::move(lookup)) {}

ChatTexts* ChatTexts::create(QQmlEngine*, QJSEngine* js)
{
    return js ? &of(*js) : nullptr;
}

ChatTexts& ChatTexts::of(QJSEngine& engine)
{
    if (auto* given = ui::QmlProgramObjects::provided<ChatTexts>(&engine))
        return *given;
    // Given to the engine as well, so that QML and the C++ of its views read the same one.
    auto* keys = new ChatTexts(Lookup(), &engine);
    ui::QmlProgramObjects::provide<ChatTexts>(engine, keys);
    return *keys;
}

const ChatTexts& ChatTexts::of(const QObject& object, const ChatTexts* given)
{
    if (given)
        return *given;
    if (QJSEngine* engine = qmlEngine(&object))
        return of(*engine);
    throw StateError(std::string(object.metaObject()->className()) +
                     " was given no chat texts and runs in no QML engine");
}

QString ChatTexts::t(const QString& key) const
{
    return m_lookup ? m_lookup(key) : key;
}

} // namespace pellum::chat
