#pragma once

#include <QtCore/QVariant>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace pellum::test {

//! A 1000 × 700 window with a MediaViewer over \a viewer, \a video and \a actions, shown
//! and the viewer opened (its "shown" property). \a windowQml and \a viewerQml add members
//! to the window and the viewer. Null, with a test failure, when it cannot be made.
inline std::unique_ptr<QQuickWindow> openMediaViewerWindow(QQmlEngine& engine, QObject* viewer, QObject* video,
                                                           QObject* actions, const QByteArray& windowQml = {},
                                                           const QByteArray& viewerQml = {})
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport Pellum.Features.Chat\n"
                      "ApplicationWindow { id: win; width: 1000; height: 700; visible: true\n"
                      " property var viewer; property var video; property var actions\n"
                      " property alias shown: shown\n" + windowQml + "\n"
                      " MediaViewer { id: shown; viewer: win.viewer; video: win.video; actions: win.actions\n"
                      + viewerQml + " } }",
                      QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(
        {{QStringLiteral("viewer"), QVariant::fromValue(viewer)},
         {QStringLiteral("video"), QVariant::fromValue(video)},
         {QStringLiteral("actions"), QVariant::fromValue(actions)}})));
    if (!window) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    if (!QTest::qWaitForWindowExposed(window.get())) {
        ADD_FAILURE() << "the viewer's window was not exposed";
        return nullptr;
    }
    QMetaObject::invokeMethod(window->property("shown").value<QObject*>(), "open");
    return window;
}

} // namespace pellum::test
