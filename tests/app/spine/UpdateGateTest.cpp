// The update policy as a user meets it: a build below the oldest allowed version lands on
// the update-required page whatever it asks for; a build below the newest one is offered
// the update once, in the shell.
#include "app/localization/TextTable.h"
#include "app/router/RouteGuard.h"
#include "app/startup/CompositionRoot.h"
#include "features/app_update/AppUpdateController.h"
#include "services/app_update/AppUpdateService.h"
#include "tests/app/spine/StartRig.h"

#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace pellum::test {

namespace {

using app_update::AppUpdateController;
using app_update::AppUpdatePorts;
using app_update::AppUpdateService;
using app_update::AppUpdateStatus;

QString updateShotDir()
{
    const QString dir = QDir::currentPath() + QStringLiteral("/update-shots");
    QDir().mkpath(dir);
    return dir;
}

// The row has versions only and no download address, so a download has to use the built-in one.
QJsonValue policyRow(const char* latest, const char* min)
{
    return QJsonObject{{QStringLiteral("macos"),
                        QJsonObject{{QStringLiteral("latest"), QLatin1String(latest)}, {QStringLiteral("min"), QLatin1String(min)}}}};
}

//! An update service over a fixed row, with its dialog behind a controller, and what it
//! stored and opened.
struct UpdateRig
{
    // The installed version is fixed at 1.2.0, so the two arguments decide the status: a min of
    // 1.3.0 makes the update required, while a latest of 1.4.0 with a min of 1.0.0 makes it
    // available. The ports capture this, so the rig must stay where it was made.
    UpdateRig(const char* latest, const char* min)
    {
        AppUpdatePorts ports;
        const QJsonValue row = policyRow(latest, min);
        ports.fetchPolicyRow = [row] { return Future<std::optional<QJsonValue>>::ready(row); };
        ports.installedVersion = [] { return QStringLiteral("1.2.0"); };
        ports.skippedVersion = [this] { return skipped; };
        ports.setSkippedVersion = [this](std::optional<QString> v) { skipped = std::move(v); };
        ports.showDialog = [this](QString v) { return controller.showDialog(v); };
        ports.checked = [this] { controller.notifyChanged(); };
        // Records the address and reports success, so no browser is opened by a test.
        ports.openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        ports.builtInUrl = QStringLiteral("https://example.invalid/download");
        service = std::make_unique<AppUpdateService>(std::move(ports));
        controller.setService(service.get());
        controller.setTexts([](const QString& key, const QStringList& args) {
            // Loaded once and shared by all rigs in the process; if the table does not load, the
            // key itself is shown.
            static const std::optional<app::TextTable> table = app::TextTable::load(QStringLiteral("en"));
            return table ? table->tr(key, args) : key;
        });
    }

    std::optional<QString> skipped;
    std::vector<QUrl> opened;
    AppUpdateController controller;
    // Declared last and so destroyed first, while the controller and the stored values that its
    // ports refer to still exist.
    std::unique_ptr<AppUpdateService> service;
};

// Searches depth first and returns the first visible item of that name, or null. Visibility in Qt
// Quick includes the parents', so an item on a hidden page is passed over. The root must not be
// null.
QQuickItem* findNamed(QQuickItem* root, const QString& name)
{
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findNamed(child, name))
            return found;
    return nullptr;
}

// True only if the button exists, has a press function and that function returned true. A null
// button gives false, so the result of findNamed can be passed in unchecked and a missing button
// fails the test instead of crashing it.
bool press(QQuickItem* button)
{
    QVariant accepted;
    return button && QMetaObject::invokeMethod(button, "press", Q_RETURN_ARG(QVariant, accepted)) && accepted.toBool();
}

} // namespace

TEST(UpdateGateTest, RegistryGuardFollowsTheServiceStatus)
{
    // The installed 1.2.0 is below the min of 1.3.0, so the check must end in required.
    UpdateRig rig("1.5.0", "1.3.0");
    app::ServiceRegistry registry;
    Ready db{"DatabaseService"};
    registry.add(app::ServicePriority::core, "DatabaseService", [&] { return &db; })
        .add(app::ServicePriority::core, "AppUpdateService", [&] { return rig.service.get(); });
    World profile;
    app::RegistryGuardState state(registry, profile, [&] {
        return rig.service->status() == AppUpdateStatus::required;
    });
    // The sign-in answers of the registry's state need the account service; the guard
    // here takes them from the test's world and only the update answer from the state.
    profile.registry = &registry;
    // Asked anew on each redirect, so the guard follows the state without being made again.
    profile.required = [&] { return state.updateRequired(); };
    app::RouteGuard guard(profile);
    await(db.initialize());
    // Before the check has run nothing is required (and the core phase is not done).
    EXPECT_FALSE(state.updateRequired());
    // With this the second and last core service is up, which completes the core phase.
    await(rig.service->initialize());
    ASSERT_EQ(rig.service->status(), AppUpdateStatus::required);
    EXPECT_TRUE(state.updateRequired());
    // The world says nobody is signed in, yet "/home/chat" leads to the update page and not to the
    // sign-in: the update answer comes before the others.
    for (const char* location : {"/login", "/home/chat", "/set-up/create-user"})
        EXPECT_EQ(guard.redirect(QLatin1String(location)), std::optional<QString>(QStringLiteral("/update-required")))
            << location;
    // The update page has to be exempt, or the redirect to it would itself be redirected.
    EXPECT_EQ(guard.redirect(QStringLiteral("/update-required")), std::nullopt);
    EXPECT_EQ(guard.redirect(QStringLiteral("/splash")), std::nullopt);
    settle();
}

TEST(UpdateGateTest, RequiredBuildLandsOnTheUpdatePage)
{
    // Made before the rig and so destroyed after it, because the rig's registry and QML refer to
    // this service and controller. The account is signed in and complete with a workspace, which
    // would otherwise land in the shell.
    UpdateRig update("1.5.0", "1.3.0");
    StartRig rig(true, false, true);
    // The check runs in the core phase of start-up, as the program registers it.
    rig.registry.add(app::ServicePriority::core, "AppUpdateService", [&] { return update.service.get(); });
    // Set before the window loads, so the guard has the answer from the first navigation on.
    rig.world.required = [&] { return update.service->status() == AppUpdateStatus::required; };
    QQuickWindow* window = rig.show(&update.controller);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(spinUntil([&] { return rig.router.page() == QLatin1String("updateRequired"); }, std::chrono::seconds(5)))
        << rig.router.location().toStdString();
    settle();
    // The content item stays the same across navigations, so it can be searched again after the
    // attempt to leave.
    QQuickItem* content = window->contentItem();
    QQuickItem* version = findNamed(content, QStringLiteral("update-latest-version"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->property("text").toString(), QStringLiteral("1.5.0"));
    QQuickItem* title = findNamed(content, QStringLiteral("update-required-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("An update is required"));
    window->grabWindow().save(updateShotDir() + QStringLiteral("/update-required.png"));

    // Leaving is not possible: the guard sends every location back here.
    rig.router.go(QStringLiteral("/home/chat"));
    settle();
    EXPECT_EQ(rig.router.page(), QStringLiteral("updateRequired"));

    ASSERT_TRUE(press(findNamed(content, QStringLiteral("update-required-download"))));
    // The press may reach the port only after events have run, so the test waits for the address
    // before reading it.
    ASSERT_TRUE(spinUntil([&] { return !update.opened.empty(); }));
    EXPECT_EQ(update.opened.front(), QUrl(QStringLiteral("https://example.invalid/download")));
    delete window;
    settle();
}

TEST(UpdateGateTest, NewerVersionIsOfferedOnceARun)
{
    // 1.2.0 is below the latest 1.4.0 but not below the min of 1.0.0: the update is offered and
    // start-up goes on to the shell.
    UpdateRig update("1.4.0", "1.0.0");
    StartRig rig(true, false, true);
    rig.registry.add(app::ServicePriority::core, "AppUpdateService", [&] { return update.service.get(); });
    // Attached before the window is shown, so the count at the end covers every request of the
    // run.
    QSignalSpy requests(&update.controller, &AppUpdateController::dialogRequested);
    QQuickWindow* window = rig.show(&update.controller);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(spinUntil([&] { return rig.router.page() == QLatin1String("shell"); }, std::chrono::seconds(5)));
    ASSERT_EQ(update.service->status(), AppUpdateStatus::available);
    // The shell asks once it is shown.
    ASSERT_TRUE(spinUntil([&] { return update.controller.dialogOpen(); }));
    auto* dialog = window->findChild<QObject*>(QStringLiteral("updateDialog"));
    ASSERT_NE(dialog, nullptr);
    // The controller's dialogOpen only tells that the dialog was asked for; opened turns true once
    // the popup has finished opening, and only then is it read and pictured.
    ASSERT_TRUE(spinUntil([&] { return dialog->property("opened").toBool(); }));
    settle();
    // A popup's items need not lie under the content item, so the search starts one level higher
    // where there is a parent.
    QQuickItem* overlay = window->contentItem()->parentItem();
    QQuickItem* body = findNamed(overlay ? overlay : window->contentItem(), QStringLiteral("update-body"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->property("text").toString(), QStringLiteral("Pellum 1.4.0 brings the latest fixes and improvements."));
    window->grabWindow().save(updateShotDir() + QStringLiteral("/update-available-dialog.png"));

    ASSERT_TRUE(press(findNamed(overlay ? overlay : window->contentItem(), QStringLiteral("update-later"))));
    ASSERT_TRUE(spinUntil([&] { return update.skipped.has_value(); }));
    // Choosing later stores the offered version as skipped and opens no address.
    EXPECT_EQ(update.skipped, std::optional<QString>(QStringLiteral("1.4.0")));
    EXPECT_TRUE(update.opened.empty());
    EXPECT_FALSE(update.controller.dialogOpen());

    // Another showing of the shell does not ask again in this run.
    update.controller.promptIfAvailable();
    settle();
    // Still the one request from the shell's first showing: the extra prompt added none.
    EXPECT_EQ(requests.count(), 1);
    EXPECT_FALSE(dialog->property("visible").toBool());
    delete window;
    settle();
}

} // namespace pellum::test
