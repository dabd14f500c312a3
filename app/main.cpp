#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlExtensionPlugin>

#include "core/themes/FontLoader.h"
#include "core/themes/Theme.h"
#include "core/ui/QmlTypes.h"

Q_IMPORT_QML_PLUGIN(Pellum_AppPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Pellum"));
    QGuiApplication::setOrganizationName(QStringLiteral("Pellum"));
    QGuiApplication::setApplicationVersion(QStringLiteral(PELLUM_VERSION));

    pellum::themes::FontLoader::loadApplicationFonts();
    pellum::themes::Theme theme;
    pellum::ui::ThemeForeign::setInstance(&theme);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
#ifndef PELLUM_SHIPPED
    // Development builds: `pellum --gallery` shows every shared control instead of the app.
    if (QCoreApplication::arguments().contains(QStringLiteral("--gallery"))) {
        engine.loadData("import QtQuick\nimport Pellum.Ui\nWindow { width: 1280; height: 800; visible: true;"
                        " title: \"Pellum gallery\"; GalleryPage { anchors.fill: parent } }\n");
        return QGuiApplication::exec();
    }
#endif
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Pellum/App/Main.qml")));
    return QGuiApplication::exec();
}
