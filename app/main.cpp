/*
 * Starts the desktop program: it sets the application's identity, loads fonts and theme, creates
 * the QML engine, and lets app::Program build the rest on it. A link from the command line is
 * opened only after a successful start, and then the event loop runs until exit. The order of the
 * locals in main() matters, because they are destroyed in reverse.
 */
#include "app/startup/Program.h"
#include "core/themes/FontLoader.h"
#include "core/themes/Theme.h"
#include "core/ui/QmlProgramObjects.h"

#include <QtCore/QUrl>
#include <QtWidgets/QApplication>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <exception>
#include <optional>

// Statically linked QML plugins need these imports; without them the linker can drop a plugin and
// its module fails to load.
Q_IMPORT_QML_PLUGIN(Pellum_AppPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_CollectionPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_SearchPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AutopilotPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AutopilotTabsPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AssistantPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_App_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AppUpdatePlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_SettingsPlugin)

using namespace pellum;

namespace {

//! The "pellum:" link the program was started with, if any.
std::optional<QUrl> launchLink()
{
    const QStringList args = QCoreApplication::arguments();
    // Starts at 1 because argument 0 is the program itself. The first match wins, and QUrl
    // lowercases the scheme, so "PELLUM:x" matches too.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QUrl url(args[i]);
        if (url.scheme() == QLatin1String("pellum"))
            return url;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[])
{
    // A QApplication, not only a GUI one: the file picker uses Qt's file dialog widgets.
    QApplication application(argc, argv);
    // Set before anything asks Qt for a standard folder, since application data paths are built
    // from the organization and application names.
    QGuiApplication::setApplicationName(QStringLiteral("Pellum"));
    QGuiApplication::setOrganizationName(QStringLiteral("Pellum"));
    QGuiApplication::setApplicationVersion(QStringLiteral(PELLUM_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("pellum"));

    themes::FontLoader::loadApplicationFonts();
    themes::Theme theme;
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The window's `Theme`; it outlives the engine, declared before it.
    ui::QmlProgramObjects::provide(engine, &theme);
#ifndef PELLUM_SHIPPED
    // Development builds: `pellum --gallery` shows every shared control instead of the app.
    if (QCoreApplication::arguments().contains(QStringLiteral("--gallery"))) {
        engine.loadData("import QtQuick\nimport Pellum.Ui\nWindow { width: 1280; height: 800; visible: true;"
                        " title: \"Pellum gallery\"; GalleryPage { anchors.fill: parent } }\n");
        // The gallery runs its own event loop and returns here, before a Program is ever built.
        return QGuiApplication::exec();
    }
#endif

    // Declared after the engine, so it is destroyed first; views the engine still holds then must
    // use only objects that outlive the program.
    app::Program program(engine);
    try {
        program.start();
    } catch (const std::exception& e) {
        // Reported on stderr with exit code 1, as no event loop is running yet.
        std::fprintf(stderr, "Pellum could not start: %s\n", e.what());
        return 1;
    }
    if (const auto link = launchLink())
        program.openLink(*link);
    return QGuiApplication::exec();
}
