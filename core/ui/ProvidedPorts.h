#pragma once

#include "core/ui/QmlProgramObjects.h"

#include <QtQml/QQmlEngine>

namespace pellum::ui {

//! For an object of class \a T that QML made, once it knows its engine (from its
//! `componentComplete` on): replaces \a ports with the ports its engine was given for `T`
//! (`QmlProgramObjects::providePorts`); leaves them as they are when the engine was given none.
template<typename T>
void takeProvidedPorts(const T& user, typename T::Ports& ports)
{
    if (const typename T::Ports* given = QmlProgramObjects::providedPorts<T>(qmlEngine(&user)))
        ports = *given;
}

} // namespace pellum::ui
