#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlExtensionPlugin>

#include "core/config/AppConfig.h"
#include "core/logging/LogCategories.h"
#include "core/themes/FontLoader.h"
#include "core/themes/Theme.h"
#include "core/ui/QmlTypes.h"
#include "features/auth/AuthBackend.h"
#include "features/auth/SupabaseAuthBackend.h"
#include "services/supabase/SupabaseClient.h"

Q_IMPORT_QML_PLUGIN(Pellum_AppPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AuthPlugin)

namespace {

//! Builds the backend client and gives sign-in its authentication API, then calls \a ready.
//! Without a client the sign-in screens still show and report that no code could be sent.
void startBackend(std::function<void()> ready)
{
    using namespace pellum;
    supabase::SupabaseClient::Options options;
    options.url = config::AppConfig::supabaseUrl();
    options.anonKey = config::AppConfig::supabaseAnonKey();
    // Sessions last for the run until a keystore that works without a desktop session is wired.
    options.secretStore = std::make_shared<supabase::InMemorySecretStore>();
    Future<std::shared_ptr<supabase::SupabaseClient>> client = supabase::SupabaseClient::create(options);
    client.onComplete([client, ready = std::move(ready)] {
        auth::AuthEnvironment environment;
        if (client.hasError())
            qCWarning(lcAuth) << "backend client could not start; sign-in is unavailable";
        else
            environment.backend = std::make_shared<auth::SupabaseAuthBackend>(client.result()->authHandle());
        auth::AuthEnvironment::install(std::move(environment));
        ready();
    });
}

} // namespace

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
    startBackend([&engine] { engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Pellum/App/Main.qml"))); });
    return QGuiApplication::exec();
}
