/*
 * Stores what a program hands to a QML engine in one named child object of that engine and looks
 * it up again by class name. The first provide or providePorts call creates that child; lookups
 * never create it and yield null when it or the entry is absent.
 */
#include "core/ui/QmlProgramObjects.h"

#include "core/logging/LogCategories.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtQml/QJSEngine>

#include <memory>
#include <utility>

namespace pellum::ui {

namespace {

//! What an engine was given, as a child of the engine so that it ends with it.
class Given : public QObject
{
public:
    explicit Given(QJSEngine* engine) : QObject(engine) { setObjectName(name()); }
    static QString name() { return QStringLiteral("pellumProgramObjects"); }

    // An object destroyed by its owner reads back as null here instead of dangling.
    QHash<QByteArray, QPointer<QObject>> objects;
    // The type is erased, but the shared pointer still destroys the ports as the type they were
    // made with.
    QHash<QByteArray, std::shared_ptr<const void>> ports;
};

Given* givenTo(const QJSEngine* engine)
{
    if (!engine)
        return nullptr;
    // The cast below rests on the object name alone, so no other direct child of the engine may
    // carry that name.
    for (QObject* child : engine->children())
        if (child->objectName() == Given::name())
            return static_cast<Given*>(child);
    return nullptr;
}

Given& givenOrNew(QJSEngine& engine)
{
    Given* given = givenTo(&engine);
    return given ? *given : *new Given(&engine);
}

} // namespace

void QmlProgramObjects::provide(QJSEngine& engine, const QMetaObject& type, QObject* object)
{
    // Without explicit C++ ownership the engine could garbage-collect a parentless object once QML
    // has seen it.
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    givenOrNew(engine).objects.insert(QByteArray(type.className()), object);
}

QObject* QmlProgramObjects::provided(const QJSEngine* engine, const QMetaObject& type)
{
    const Given* given = givenTo(engine);
    return given ? given->objects.value(QByteArray(type.className())).data() : nullptr;
}

QObject* QmlProgramObjects::singleton(QJSEngine* engine, const QMetaObject& type)
{
    QObject* object = provided(engine, type);
    if (!object)
        qCCritical(lcUi).noquote() << "no" << type.className() << "was given to the QML engine";
    return object;
}

void QmlProgramObjects::providePorts(QJSEngine& engine, const QMetaObject& type, std::shared_ptr<const void> ports)
{
    givenOrNew(engine).ports.insert(QByteArray(type.className()), std::move(ports));
}

const void* QmlProgramObjects::providedPorts(const QJSEngine* engine, const QMetaObject& type)
{
    const Given* given = givenTo(engine);
    return given ? given->ports.value(QByteArray(type.className())).get() : nullptr;
}

} // namespace pellum::ui
