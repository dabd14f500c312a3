#pragma once

#include <QtCore/QMetaObject>

#include <memory>
#include <utility>

class QJSEngine;
class QObject;

namespace pellum::ui {

//! \brief The objects a program gives the QML engine its views run in: the instances behind
//! the QML singletons it owns, which each singleton's `create` takes from the engine it is
//! asked by, the hosts whose dependencies the objects QML makes take once they start, and
//! the ports of the objects QML makes, which they take the same way.
//!
//! One object (and one set of ports) per class and engine; a later one takes its place. The
//! engine keeps the ports it was given until it ends; the giver owns each object and keeps it alive while the engine's views may reach it; the
//! engine never deletes one.
class QmlProgramObjects
{
public:
    //! Gives \a engine the object \a object, found by the class it is given as (`T`): a
    //! store given as the interface its users know is found by that interface.
    template<typename T>
    static void provide(QJSEngine& engine, T* object)
    {
        provide(engine, T::staticMetaObject, object);
    }
    //! The object of class \a type that \a engine was given; null when none (or no engine).
    static QObject* provided(const QJSEngine* engine, const QMetaObject& type);
    template<typename T>
    static T* provided(const QJSEngine* engine)
    {
        return static_cast<T*>(provided(engine, T::staticMetaObject));
    }
    //! For a QML singleton's `create`: the object of class \a type that \a engine was given.
    //! None given is a mistake of the program's wiring: an error naming the class is logged
    //! and the singleton has no value in QML.
    template<typename T>
    static T* singleton(QJSEngine* engine)
    {
        return static_cast<T*>(singleton(engine, T::staticMetaObject));
    }

    //! Gives \a engine the ports of the objects of class \a T that QML makes (`T::Ports`).
    template<typename T>
    static void providePorts(QJSEngine& engine, typename T::Ports ports)
    {
        providePorts(engine, T::staticMetaObject, std::make_shared<const typename T::Ports>(std::move(ports)));
    }
    //! The ports of class \a T that \a engine was given; null when none (or no engine).
    template<typename T>
    static const typename T::Ports* providedPorts(const QJSEngine* engine)
    {
        return static_cast<const typename T::Ports*>(providedPorts(engine, T::staticMetaObject));
    }

private:
    static void provide(QJSEngine& engine, const QMetaObject& type, QObject* object);
    static QObject* singleton(QJSEngine* engine, const QMetaObject& type);
    static void providePorts(QJSEngine& engine, const QMetaObject& type, std::shared_ptr<const void> ports);
    static const void* providedPorts(const QJSEngine* engine, const QMetaObject& type);
};

} // namespace pellum::ui
