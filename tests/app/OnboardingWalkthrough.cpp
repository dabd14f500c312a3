// The new-user road through the real pages against the local backend stand-in: sign in
// with a new address, complete the profile, restart half-way (which must resume at the
// workspace step), create the first workspace and land on "/home/chat". Each step is
// written as a PNG. Usage: onboarding_walkthrough [out-dir]
#include "core/themes/FontLoader.h"
#include "core/themes/Theme.h"
#include "core/ui/QmlTypes.h"
#include "features/auth/AuthBackend.h"
#include "features/auth/SupabaseAuthBackend.h"
#include "features/onboarding/OnboardingState.h"
#include "features/onboarding/SupabaseOnboardingBackend.h"
#include "services/supabase/SupabaseClient.h"

#include <nlohmann/json.hpp>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtCore/QUrlQuery>
#include <QtGui/QGuiApplication>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpSocket>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(Pellum_AppPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Pellum_Features_OnboardingPlugin)

using namespace pellum;
using onboarding::OnboardingState;
using onboarding::OnboardingStep;

//! The onboarding part of the route guard, for the plain page stack of the window.
class StepGuard : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE QString redirect(const QString& location) const
    {
        const bool home = location.startsWith(QStringLiteral("/home"));
        if (!home && !location.startsWith(QStringLiteral("/set-up/")))
            return location;
        const OnboardingStep step = OnboardingState::instance().step();
        if (home && step == OnboardingStep::home)
            return location;
        return OnboardingState::routeFor(step);
    }
};

namespace {

bool spin(const std::function<bool()>& done, int limitMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void settle() { spin([] { return false; }, 700); }

void typeText(QWindow* window, const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

QQuickItem* findIn(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findIn(child, name))
            return found;
    return nullptr;
}

QQuickItem* find(QQuickWindow* window, const QString& name) { return findIn(window->contentItem(), name); }

bool fail(const char* what)
{
    std::fprintf(stderr, "walkthrough: %s\n", what);
    return false;
}

bool shot(QQuickWindow* window, const QDir& out, const QString& name)
{
    settle();
    const QString path = out.filePath(QStringLiteral("onboarding-") + name + QStringLiteral(".png"));
    if (!window->grabWindow().save(path))
        return fail("could not write a screenshot");
    std::printf("%s\n", qPrintable(path));
    return true;
}

QString codeFor(const QString& base, const QString& email)
{
    QNetworkAccessManager network;
    QUrl url(base + QStringLiteral("/__test/otp"));
    url.setQuery(QUrlQuery{{QStringLiteral("email"), email}});
    QNetworkReply* reply = network.get(QNetworkRequest(url));
    spin([reply] { return reply->isFinished(); });
    const QString code = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("code")).toString();
    reply->deleteLater();
    return code;
}

//! One run of the program's services over \a client: what the program wires at start.
void installServices(const std::shared_ptr<supabase::SupabaseClient>& client, std::optional<QString>* currentWorkspace)
{
    auth::AuthEnvironment signIn;
    signIn.backend = std::make_shared<auth::SupabaseAuthBackend>(client->authHandle());
    signIn.startUserServices = [] { return OnboardingState::instance().initialize(); };
    auth::AuthEnvironment::install(signIn);

    auto tables = std::make_shared<onboarding::SupabaseOnboardingBackend>(
        [client] { return client->schema("public"); },
        [client]() -> std::optional<onboarding::SessionUser> {
            const auto user = client->auth().currentUser();
            if (!user)
                return std::nullopt;
            return onboarding::SessionUser{QString::fromStdString(user->id), QString::fromStdString(user->email.value_or(""))};
        });
    onboarding::OnboardingEnvironment env;
    env.profiles = tables;
    env.workspaces = tables;
    env.session = std::make_shared<onboarding::SupabaseSession>(client->authHandle(), nullptr);
    env.preferredCountry = [] { return std::optional<QString>(QStringLiteral("GB")); };
    env.setCurrentWorkspace = [currentWorkspace](const QString& uid) {
        *currentWorkspace = uid;
        return Future<void>::ready();
    };
    onboarding::OnboardingEnvironment::install(env);
    OnboardingState::setStoredWorkspaceSource([currentWorkspace] { return *currentWorkspace; });
    OnboardingState::instance().reset();
}

QQuickWindow* openWindow(QQmlEngine& engine, StepGuard& guard, int width, const QString& start)
{
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Pellum/App/SignInWindow.qml")));
    QJSValue bind = engine.evaluate(QStringLiteral("(function (g) { return function (p) { return g.redirect(p) } })"));
    // The guard must be in place before the window's first navigation.
    QVariantMap initial{{QStringLiteral("startLocation"), start}, {QStringLiteral("width"), width},
                        {QStringLiteral("height"), 800},
                        {QStringLiteral("redirect"), QVariant::fromValue(bind.call({engine.newQObject(&guard)}))}};
    auto* window = qobject_cast<QQuickWindow*>(component.createWithInitialProperties(initial));
    if (!window) {
        for (const QQmlError& e : component.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return nullptr;
    }
    window->show();
    return window;
}

std::shared_ptr<supabase::SupabaseClient> connect(const QString& base, std::shared_ptr<supabase::SecretStore> store)
{
    supabase::SupabaseClient::Options options;
    options.url = base.toStdString();
    options.secretStore = std::move(store);
    auto client = supabase::SupabaseClient::create(options);
    spin([&] { return client.isReady(); });
    return client.hasError() ? nullptr : client.result();
}

bool signInAndCompleteProfile(QQmlEngine& engine, StepGuard& guard, const QString& base, const QDir& out,
                              const QString& email)
{
    QQuickWindow* window = openWindow(engine, guard, 1280, QStringLiteral("/login"));
    if (!window)
        return fail("the window did not load");
    if (!spin([&] { return find(window, QStringLiteral("getStartedButton")) != nullptr; }))
        return fail("no e-mail screen");
    settle();
    QMetaObject::invokeMethod(find(window, QStringLiteral("emailField")), "forceFieldFocus");
    typeText(window, email);
    if (!shot(window, out, QStringLiteral("1-email")))
        return false;
    QMetaObject::invokeMethod(find(window, QStringLiteral("getStartedButton")), "press");
    if (!spin([&] { return find(window, QStringLiteral("otpField")) != nullptr; }))
        return fail("the code screen did not open");
    const QString code = codeFor(base, email);
    if (code.size() != 6)
        return fail("the stand-in has no code for the address");
    typeText(window, code);
    if (!spin([&] { return find(window, QStringLiteral("completeProfilePage")) != nullptr; }))
        return fail("a new user did not reach the profile screen");
    if (!shot(window, out, QStringLiteral("2-profile")))
        return false;
    QMetaObject::invokeMethod(find(window, QStringLiteral("fullNameField")), "forceFieldFocus");
    typeText(window, QStringLiteral("ada lovelace"));
    if (!spin([&] { return find(window, QStringLiteral("suggestion_ada_lovelace")) != nullptr; }))
        return fail("no username suggestions from the backend");
    QQuickItem* country = find(window, QStringLiteral("countryFieldText"));
    if (!country || country->property("text").toString() != QStringLiteral("United Kingdom"))
        return fail("the preferred country was not prefilled");
    if (!shot(window, out, QStringLiteral("3-profile-suggestions")))
        return false;
    QMetaObject::invokeMethod(find(window, QStringLiteral("suggestion_ada_lovelace")), "choose");
    QMetaObject::invokeMethod(find(window, QStringLiteral("profileContinue")), "press");
    if (!spin([&] { return find(window, QStringLiteral("createOrganizationPage")) != nullptr; }))
        return fail("the saved profile did not lead to the workspace screen");
    if (!shot(window, out, QStringLiteral("4-workspace")))
        return false;
    delete window;
    return true;
}

bool resumeAndCreateWorkspace(QQmlEngine& engine, StepGuard& guard, const QDir& out,
                              const std::shared_ptr<supabase::SupabaseClient>& client)
{
    // A fresh start of the user's services, as after a restart: the guard decides.
    if (!spin([] { return OnboardingState::instance().initialize().isReady(); }))
        return fail("the onboarding state did not load");
    if (OnboardingState::instance().initialize().hasError())
        return fail("the onboarding state failed to load");
    QQuickWindow* window = openWindow(engine, guard, 1280, QStringLiteral("/home/chat"));
    if (!window)
        return fail("the window did not load");
    if (!spin([&] { return find(window, QStringLiteral("createOrganizationPage")) != nullptr; }))
        return fail("the restart did not resume at the workspace step");
    QQuickItem* name = find(window, QStringLiteral("workspaceNameField"));
    if (!spin([&] { return name->property("text").toString() == QStringLiteral("Ada's workspace"); }))
        return fail("no suggested workspace name");
    if (!shot(window, out, QStringLiteral("5-restart-resumes-workspace")))
        return false;
    QMetaObject::invokeMethod(find(window, QStringLiteral("workspaceContinue")), "press");
    if (!spin([&] { return find(window, QStringLiteral("landingPage")) != nullptr; }))
        return fail("the created workspace did not lead home");
    if (find(window, QStringLiteral("landingLocation"))->property("text").toString() != QStringLiteral("/home/chat"))
        return fail("the landing is not the chat home");
    if (!shot(window, out, QStringLiteral("6-home")))
        return false;
    const auto user = client->auth().currentUser();
    auto rows = client->schema("public").from("organisations").select("*").execute();
    spin([&] { return rows.isReady(); });
    if (rows.hasError() || rows.result().size() != 1 || rows.result()[0]["superadmin_uid"] != user->id)
        return fail("the workspace is not owned by the signed-in user");
    delete window;
    return true;
}

bool compactProfile(QQmlEngine& engine, StepGuard& guard, const QDir& out)
{
    OnboardingState::instance().setProfile({});
    QQuickWindow* window = openWindow(engine, guard, 420, QStringLiteral("/set-up/create-user"));
    if (!window || !spin([&] { return find(window, QStringLiteral("completeProfilePage")) != nullptr; }))
        return fail("no compact profile screen");
    QMetaObject::invokeMethod(find(window, QStringLiteral("profileContinue")), "press");
    if (!spin([&] { return find(window, QStringLiteral("countryEmptyLine")) != nullptr; }))
        return fail("no country line");
    if (!shot(window, out, QStringLiteral("7-compact-profile-errors")))
        return false;
    delete window;
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    QDir().mkpath(out.path());
    const int port = 54900 + static_cast<int>(QCoreApplication::applicationPid() % 500);
    QProcess backend;
    backend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    backend.start(QStringLiteral(PELLUM_BACKEND_BIN), {QStringLiteral("--port"), QString::number(port),
                                                       QStringLiteral("--memory"), QStringLiteral("--test-endpoints")});
    const bool up = spin([port] {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
        return socket.waitForConnected(100);
    });
    if (!up)
        return fail("the backend stand-in did not start"), 1;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    themes::FontLoader::loadApplicationFonts();
    themes::Theme theme;
    theme.setAnimated(false);
    ui::ThemeForeign::setInstance(&theme);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    StepGuard guard;
    std::optional<QString> currentWorkspace;

    auto store = std::make_shared<supabase::InMemorySecretStore>();
    auto first = connect(base, store);
    if (!first)
        return fail("the backend client did not start"), 1;
    installServices(first, &currentWorkspace);
    bool ok = signInAndCompleteProfile(engine, guard, base, out, QStringLiteral("ada.new@example.com"));
    // The restart: a new client restores the kept session, the services start afresh.
    auto second = ok ? connect(base, store) : nullptr;
    ok = ok && second && second->auth().currentUser().has_value();
    if (ok) {
        installServices(second, &currentWorkspace);
        ok = resumeAndCreateWorkspace(engine, guard, out, second);
    }
    ok = ok && compactProfile(engine, guard, out);
    backend.terminate();
    backend.waitForFinished(3000);
    return ok ? 0 : 1;
}

#include "OnboardingWalkthrough.moc"
