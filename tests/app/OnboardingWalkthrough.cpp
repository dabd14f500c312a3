// The new-user road through the real program against the local backend stand-in: sign in
// with a new address, complete the profile, quit, start the program again (it must resume
// at the workspace step), create the first workspace and land on "/home/chat". Each step
// is written as a PNG. Usage: onboarding_walkthrough [out-dir]
//
// The program runs twice in child processes of this one, over one data folder and one
// session file, as two runs on one machine would.
#include "app/router/Router.h"
#include "app/startup/Program.h"
#include "services/supabase/PostgrestClient.h"
#include "services/supabase/SupabaseService.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"

#include <nlohmann/json.hpp>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <cstdio>

#include "tests/app/ProgramPlugins.h"

using namespace pellum;

namespace {

using namespace test::walkthrough;

const QString kEmail = QStringLiteral("ada.new@example.com");

//! One step's screenshot, "onboarding-<name>.png".
bool step(QQuickWindow* window, const QDir& out, const QString& name)
{
    return shot(window, out, QStringLiteral("onboarding-") + name);
}

//! First run: e-mail, code, the profile (with the compact window's errors on the way),
//! saved; ends on the workspace step.
bool signInAndCompleteProfile(QQuickWindow* window, const QString& base, const QDir& out)
{
    if (!signInWithCode(window, base, kEmail, [&] { return step(window, out, QStringLiteral("1-email")); }))
        return false;
    if (!appears(window, QStringLiteral("completeProfilePage")))
        return fail("a new user did not reach the profile screen");
    if (!step(window, out, QStringLiteral("2-profile")))
        return false;

    window->resize(420, 800);
    QMetaObject::invokeMethod(find(window, QStringLiteral("profileContinue")), "press");
    if (!spin([&] { return find(window, QStringLiteral("fullNameField"))->property("hasError").toBool(); }))
        return fail("an empty name was not refused");
    if (!step(window, out, QStringLiteral("3-compact-profile-errors")))
        return false;
    window->resize(1280, 800);

    QMetaObject::invokeMethod(find(window, QStringLiteral("fullNameField")), "forceFieldFocus");
    typeText(window, QStringLiteral("ada lovelace"));
    if (!appears(window, QStringLiteral("suggestion_ada_lovelace")))
        return fail("no username suggestions from the backend");
    QQuickItem* country = find(window, QStringLiteral("countryFieldText"));
    if (!country || country->property("text").toString() != QStringLiteral("United Kingdom"))
        return fail("the country of the system's locale was not prefilled");
    if (!step(window, out, QStringLiteral("4-profile-suggestions")))
        return false;
    // The country chooser of a wide window: the select popover under the field.
    QQuickItem* countryField = find(window, QStringLiteral("countryField"));
    QTest::mouseClick(window, Qt::LeftButton, {},
                      countryField->mapToScene(QPointF(countryField->width() / 2, countryField->height() / 2)).toPoint());
    if (!appears(window, QStringLiteral("selectContent")))
        return fail("the country chooser did not open");
    typeText(window, QStringLiteral("king"));
    if (!step(window, out, QStringLiteral("4b-country-search")))
        return false;
    QTest::keyClick(window, Qt::Key_Escape);
    if (!spin([&] { return find(window, QStringLiteral("selectContent")) == nullptr; }))
        return fail("the country chooser did not close");
    QMetaObject::invokeMethod(find(window, QStringLiteral("suggestion_ada_lovelace")), "choose");
    QMetaObject::invokeMethod(find(window, QStringLiteral("profileContinue")), "press");
    if (!appears(window, QStringLiteral("createOrganizationPage")))
        return fail("the saved profile did not lead to the workspace screen");
    return step(window, out, QStringLiteral("5-workspace"));
}

//! Second run: the kept session starts on the workspace step; creating it leads home.
bool resumeAndCreateWorkspace(QQuickWindow* window, app::Program& program, const QDir& out)
{
    if (!appears(window, QStringLiteral("createOrganizationPage")))
        return fail("the restart did not resume at the workspace step");
    QQuickItem* name = find(window, QStringLiteral("workspaceNameField"));
    if (!spin([&] { return name->property("text").toString() == QStringLiteral("Ada's workspace"); }))
        return fail("no suggested workspace name");
    if (!step(window, out, QStringLiteral("6-restart-resumes-workspace")))
        return false;
    QMetaObject::invokeMethod(find(window, QStringLiteral("workspaceContinue")), "press");
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }))
        return fail("the created workspace did not lead to the chat home");
    if (!appears(window, QStringLiteral("shellContent")))
        return fail("the chat home shows no shell");
    if (!step(window, out, QStringLiteral("7-home")))
        return false;
    auto& backend = programBackend();
    auto rows = backend.publicSchema().from("organisations").select("*").execute();
    spin([&] { return rows.isReady(); });
    if (rows.hasError() || rows.result().size() != 1 || rows.result()[0]["superadmin_uid"] != backend.currentUser()->id)
        return fail("the workspace is not owned by the signed-in user");
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    const auto app = programApplication(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 6 && args[1] == QLatin1String("--phase")) {
        const QString phase = args[2];
        const QString base = args[3];
        const QDir out(args[5]);
        return runProgram(base, args[4], [&](QQuickWindow* window, app::Program& program) {
            return phase == QLatin1String("profile") ? signInAndCompleteProfile(window, base, out)
                                                     : resumeAndCreateWorkspace(window, program, out);
        });
    }

    const QDir out(args.size() > 1 ? args[1] : QDir::currentPath());
    QDir().mkpath(out.path());
    QTemporaryDir home;
    if (!home.isValid())
        return fail("no temporary folder"), 1;
    StandInBackend backend;
    if (!backend.isUp())
        return fail("the backend stand-in did not start"), 1;
    const QString base = backend.url();

    const auto run = [&](const QString& phase) {
        return runChild({QStringLiteral("--phase"), phase, base, home.path(), out.path()}, home.path());
    };
    bool ok = run(QStringLiteral("profile"));
    ok = ok && run(QStringLiteral("resume"));
    return ok ? 0 : 1;
}
