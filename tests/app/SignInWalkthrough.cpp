// Signs in through the real window against the local backend stand-in: types an address,
// reads the code the stand-in sent, types it, and checks the landing. Each screen is
// written as a PNG, in a compact and a wide window. Usage: signin_walkthrough [out-dir]
#include "core/themes/Theme.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/ui/Snackbars.h"
#include "features/auth/AuthController.h"
#include "features/auth/SupabaseAuthBackend.h"
#include "services/supabase/SupabaseClient.h"
#include "tests/app/WalkthroughSupport.h"

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlApplicationEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <cstdio>

#include "tests/app/ProgramPlugins.h"

namespace {

using namespace pellum::test::walkthrough;

// Walks one window from e-mail entry to landing and stops with false at the first step that fails.
// The text in typed goes into the field, while normalized is the key for looking up the sent code,
// so the two may differ. The size text only names the pictures; width sets the window.
bool walk(QQmlEngine& engine, const QString& base, const QDir& out, const char* size, int width, const QString& typed,
          const QString& normalized)
{
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Pellum/App/SignInWindow.qml")));
    auto* window = qobject_cast<QQuickWindow*>(component.create());
    if (!window) {
        for (const QQmlError& e : component.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return fail("the window did not load");
    }
    window->resize(width, 800);
    window->show();
    if (!spin([&] { return find(window, "getStartedButton") != nullptr; }))
        return fail("no e-mail screen");
    if (!drawsNothingOnceStill(window, "the sign-in screen"))
        return false;
    QQuickItem* field = find(window, "emailField");
    // typeText is handed the window, not the field, so focus has to be in the field before any key
    // is sent.
    QMetaObject::invokeMethod(field, "forceFieldFocus");
    typeText(window, typed);
    // The size keeps the two runs from overwriting each other's pictures, as in
    // signin-compact-1-email and signin-wide-1-email.
    const QString prefix = QStringLiteral("signin-") + QString::fromLatin1(size);
    if (!shot(window, out, prefix + QStringLiteral("-1-email")))
        return false;
    QMetaObject::invokeMethod(find(window, "getStartedButton"), "press");
    if (!spin([&] { return find(window, "otpField") != nullptr; }))
        return fail("the code screen did not open");
    const QString code = codeFor(base, normalized);
    if (code.size() != 6)
        return fail("the stand-in has no code for the normalised address");
    if (!shot(window, out, prefix + QStringLiteral("-2-code")))
        return false;
    // Stopping after five digits leaves a half-filled screen to capture. With 482913, left(5)
    // types 48291 and right(1) later adds the 3; the length check above keeps the two parts from
    // overlapping.
    typeText(window, code.left(5));
    if (!shot(window, out, prefix + QStringLiteral("-3-code-typing")))
        return false;
    typeText(window, code.right(1)); // the sixth digit submits
    if (!spin([&] { return find(window, "landingPage") != nullptr; }))
        return fail("no landing after the code");
    if (!shot(window, out, prefix + QStringLiteral("-4-landing")))
        return false;
    // component.create() gives the caller ownership, so the window is deleted here, while the
    // engine in main is still alive.
    delete window;
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    reportCrashes();
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    QDir().mkpath(out.path());
    StandInBackend backend;
    // The comma drops the value of fail() and makes the exit code 1; a plain false would become 0,
    // which means success.
    if (!backend.isUp())
        return fail("the backend stand-in did not start"), 1;
    const QString base = backend.url();

    pellum::supabase::SupabaseClient::Options options;
    options.url = base.toStdString();
    options.secretStore = std::make_shared<pellum::supabase::InMemorySecretStore>();
    auto client = pellum::supabase::SupabaseClient::create(options);
    spin([&] { return client.isReady(); });
    if (client.hasError())
        return fail("the backend client did not start"), 1;
    pellum::themes::Theme theme;
    theme.setAnimated(false);
    pellum::ui::Snackbars bars(nullptr);
    // Declared after theme and bars, so it is destroyed before the objects it was given pointers
    // to.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    pellum::ui::QmlProgramObjects::provide(engine, &theme);
    pellum::auth::AuthEnvironment environment;
    environment.backend = std::make_shared<pellum::auth::SupabaseAuthBackend>(client.result()->authHandle());
    pellum::ui::QmlProgramObjects::providePorts<pellum::auth::AuthController>(engine, environment);
    // The sign-in screens' message bars.
    pellum::ui::QmlProgramObjects::provide<pellum::ui::Snackbars>(engine, &bars);
    bool ok = walk(engine, base, out, "compact", 420, QStringLiteral("  Walk.Through@Example.COM "),
                   QStringLiteral("walk.through@example.com"));
    // Both walks share this client, so the first session is ended before the second walk looks for
    // the e-mail screen. Nothing waits here for completion.
    client.result()->auth().signOut().onComplete([] {});
    ok = ok && walk(engine, base, out, "wide", 1280, QStringLiteral("wide@example.com"), QStringLiteral("wide@example.com"));
    return ok ? 0 : 1;
}
