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

//! \brief A view window with its theme and engine, made from QML text once the test has set
//! the engine's context.
struct ViewWindow
{
    //! Makes the window of \a qml; false with `error` set when the text does not make one.
    bool open(const char* qml)
    {
        root = makeViewWindow(engine, theme, qml, error);
        window = qobject_cast<QQuickWindow*>(root.get());
        content = window ? window->contentItem() : nullptr;
        return content != nullptr;
    }

    ::pellum::test::ScopedTheme theme;
    QQmlEngine engine;
    std::string error;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    QQuickItem* content = nullptr;
};

//! How many visible items under \a root (itself included) are named \a name.
inline int countShown(QQuickItem* root, const QString& name)
{
    int count = root->objectName() == name && root->isVisible() ? 1 : 0;
    for (QQuickItem* child : root->childItems())
        count += countShown(child, name);
    return count;
}

} // namespace pellum::assistant::test
