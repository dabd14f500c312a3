// A window of the assistant's views made from QML text, for the view tests.
#pragma once

#include "tests/support/ScopedTheme.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <memory>
#include <string>

namespace pellum::assistant::test {

//! The window \a qml describes, made in \a engine with the theme; null with \a error set
//! when the text does not make one.
inline std::unique_ptr<QObject> makeViewWindow(QQmlEngine& engine, ::pellum::test::ScopedTheme& theme, const char* qml,
                                               std::string& error)
{
    theme.giveTo(engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/assistant-view-window.qml")));
    std::unique_ptr<QObject> root(component.create());
    if (!root || !qobject_cast<QQuickWindow*>(root.get()))
        error = component.errorString().toStdString();
    return qobject_cast<QQuickWindow*>(root.get()) ? std::move(root) : nullptr;
}

//! How many visible items under \a root (itself included) are named \a name.
inline int countShown(QQuickItem* root, const QString& name)
{
    int count = root->objectName() == name && root->isVisible() ? 1 : 0;
    for (QQuickItem* child : root->childItems())
        count += countShown(child, name);
    return count;
}

} // namespace pellum::assistant::test
