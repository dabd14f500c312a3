// The new-user road through the real program against the local backend stand-in: sign in
// with a new address, complete the profile, quit, start the program again (it must resume
// at the workspace step), create the first workspace and land on "/home/chat"; there the
// settings window opens over the chat home from the account menu (on Help too, and on the
// blank pane for a section this device does not show), the workspace is renamed and a team
// member invited and the invite revoked in it (each read back on the backend with
// postgrest-js), "Create new workspace" from the account menu makes "Second" current after
// the splash and deleting it from its section lands in the first again, the account's
// invites are answered and its profile edited (OnboardingAccountRun), an invite from
// another account's workspace accepted in the account section brings that workspace's
// subscription beside the first one's, and the window's logout ends at sign-in.
// Each step is written as a PNG. Usage: onboarding_walkthrough [out-dir]
//
// The program runs twice in child processes of this one, over one data folder and one
// session file, as two runs on one machine would.
#include "app/router/Router.h"
#include "app/startup/AnalyticsWiring.h"
#include "app/startup/CompositionRoot.h"
#include "app/startup/Program.h"
#include "services/analytics/service/AnalyticsRecord.h"
#include "services/database/DatabaseDirectory.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/reference/service/SubscriptionService.h"
#include "services/supabase/PostgrestClient.h"
#include "services/supabase/SupabaseService.h"
#include "tests/app/OnboardingAccountRun.h"
#include "tests/app/PostgrestJs.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/WalkthroughSupport.h"
#include "tests/support/LogCapture.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtCore/QTemporaryDir>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <algorithm>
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
//! The analytics service tracked \a event, its first property values as \a expected,
//! booleans as booleans.
bool tracked(app::Program& program, const QString& event, const analytics::AnalyticsProperties& expected)
{
    const auto sent = [&] {
        for (const analytics::AnalyticsProperties& properties : program.root().analytics().record().named(event)) {
            bool all = true;
            for (const auto& [key, value] : expected)
                all = all && properties.value(key) == value;
            if (all)
                return true;
        }
        return false;
    };
    if (!spin(sent, 10000))
        return std::printf("walkthrough: no %s with the expected values\n", qPrintable(event)), false;
    std::printf("walkthrough: the analytics service tracked %s with its typed values\n", qPrintable(event));
    return true;
}

bool signInAndCompleteProfile(QQuickWindow* window, app::Program& program, const QString& base, const QDir& out)
{
    if (!signInWithCode(window, base, kEmail, [&] { return step(window, out, QStringLiteral("1-email")); }))
        return false;
    if (!appears(window, QStringLiteral("completeProfilePage")))
        return fail("a new user did not reach the profile screen");
    if (!tracked(program, QStringLiteral("user_signed_in"),
                 {{QStringLiteral("method"), QStringLiteral("email_otp")}, {QStringLiteral("is_new_user"), true}}))
        return fail("the sign-in was not reported");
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
    if (!tracked(program, QStringLiteral("user_signed_up"),
                 {{QStringLiteral("is_invited"), false}, {QStringLiteral("used_username_suggestion"), true}}))
        return fail("the sign-up was not reported");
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
    if (!tracked(program, QStringLiteral("workspace_created"),
                 {{QStringLiteral("org_name"), QStringLiteral("Ada's workspace")},
                  {QStringLiteral("surface"), QStringLiteral("onboarding")},
                  {QStringLiteral("is_default_name"), true}}))
        return fail("the new workspace was not reported");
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

//! One line per row of \a sql on the program's app.sqlite, read with the sqlite3 shell.
QStringList appRows(const QString& sql)
{
    const QString db = database::DatabaseDirectory::resolve() + QStringLiteral("/app.sqlite");
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), db, sql});
    sqlite.waitForFinished(10000);
    return QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

const QString kMonthItem = QStringLiteral("item-team-month");

//! First run, before any workspace: a monthly plan item added by the stand-in's control comes
//! with a pull into the app file; the control then deletes it while the program still runs.
bool planItemDeletedBeforeTheRestart(const QString& base)
{
    const QJsonObject added = postToStandIn(
        base + QStringLiteral("/__test/catalogue"),
        {{"table", "plan_item"},
         {"rows", QJsonArray{QJsonObject{{"id", kMonthItem}, {"plan_id", QStringLiteral("plan-team")}, {"country_id", 0},
                                         {"duration_days", 30}, {"price_per_user", 12}, {"base_price_per_user", 12},
                                         {"is_active", true}, {"is_trial", false}, {"is_default_trial", false},
                                         {"created_at", QStringLiteral("2024-02-01T00:00:00.000000+00:00")}}}}});
    if (added.value(QStringLiteral("changed")).toInt() != 1)
        return fail("the stand-in did not add the monthly plan item");
    Future<bool> synced = programSubscriptions().sync();
    if (!spin([&] { return synced.isReady(); }, 60000) || synced.hasError())
        return fail("the plan pull of the first run did not end well");
    if (!appRows(QStringLiteral("SELECT id FROM plan_items")).contains(kMonthItem))
        return fail("the monthly plan item is not in the app file");
    const QJsonObject deleted = postToStandIn(base + QStringLiteral("/__test/catalogue"),
                                              {{"table", "plan_item"}, {"delete", QJsonArray{kMonthItem}}});
    if (deleted.value(QStringLiteral("deleted")).toInt() != 1)
        return fail("the stand-in did not delete the monthly plan item");
    return true;
}

//! Second run: the start's pull takes the deletion, since no subscription names the item.
bool planItemGoneAfterTheRestart()
{
    if (!spin([&] { return !appRows(QStringLiteral("SELECT id FROM plan_items")).contains(kMonthItem); }, 30000))
        return fail("the plan item deleted before the restart is still in the app file");
    std::printf("walkthrough: the plan item deleted on the backend before the restart is gone from the app file after it\n");
    return true;
}

//! The new workspace's subscription on the default trial, written by the stand-in's control,
//! is pulled with the plans and held in the app file: the plan, its items and the
//! subscription, read with the sqlite3 shell; a plan item deleted on the backend leaves with
//! the next pull; the pulls only read, the later ones past their markers.
bool subscriptionIsPulled(const QString& base)
{
    const QString org = programWorkspaces().currentOrganisation().uid;
    const QJsonObject written = postToStandIn(
        base + QStringLiteral("/__test/catalogue"),
        {{"table", "org_subscription"},
         {"rows", QJsonArray{QJsonObject{{"uid", QStringLiteral("sub-walk")}, {"plan_item_id", QStringLiteral("item-team-trial")},
                                         {"seat_count", 3}, {"start_at", QStringLiteral("2026-01-01T00:00:00.000000+00:00")},
                                         {"end_at", QStringLiteral("2036-01-01T00:00:00.000000+00:00")},
                                         {"created_at", QStringLiteral("2026-01-01T00:00:00.000000+00:00")},
                                         {"org_uid", org}}}}});
    if (written.value(QStringLiteral("changed")).toInt() != 1)
        return fail("the stand-in did not store the workspace's subscription");
    Future<bool> synced = programSubscriptions().sync();
    if (!spin([&] { return synced.isReady(); }, 60000) || synced.hasError())
        return fail("the subscription pull did not end well");
    Future<void> refreshed = programSubscriptions().refresh();
    spin([&] { return refreshed.isReady(); }, 60000);
    const auto& current = programSubscriptions().currentSubscription();
    if (!current || current->uid != QStringLiteral("sub-walk"))
        return fail("the program does not hold the workspace's subscription");
    if (appRows(QStringLiteral("SELECT id FROM plans")) != QStringList{QStringLiteral("plan-team")})
        return fail("the app file does not hold the plan");
    if (appRows(QStringLiteral("SELECT id FROM plan_items ORDER BY id"))
        != QStringList{QStringLiteral("item-team-trial"), QStringLiteral("item-team-year")})
        return fail("the app file does not hold the plan's items");
    if (appRows(QStringLiteral("SELECT uid || '|' || plan_item_id || '|' || org_uid FROM org_subscriptions"))
        != QStringList{QStringLiteral("sub-walk|item-team-trial|") + org})
        return fail("the app file does not hold the workspace's subscription");
    // A plan item deleted on the backend that no subscription names leaves with the next pull.
    const QJsonObject deleted = postToStandIn(base + QStringLiteral("/__test/catalogue"),
                                              {{"table", "plan_item"}, {"delete", QJsonArray{QStringLiteral("item-team-year")}}});
    if (deleted.value(QStringLiteral("deleted")).toInt() != 1)
        return fail("the stand-in did not delete the yearly plan item");
    Future<bool> again = programSubscriptions().sync();
    if (!spin([&] { return again.isReady(); }, 60000) || again.hasError())
        return fail("the second subscription pull did not end well");
    if (!spin([&] { return appRows(QStringLiteral("SELECT id FROM plan_items")) == QStringList{QStringLiteral("item-team-trial")}; }, 30000))
        return fail("the deleted plan item is still in the app file");
    int reads = 0;
    int filtered = 0;
    for (const QJsonValue& entry : requestLog(base)) {
        const QJsonObject e = entry.toObject();
        const QString path = e.value(QStringLiteral("path")).toString();
        if (!path.contains(QStringLiteral("/org_subscription")) && !path.contains(QStringLiteral("/plans")))
            continue;
        if (e.value(QStringLiteral("method")).toString() != QStringLiteral("GET"))
            return fail("a plan or subscription pull wrote to the backend");
        ++reads;
        // A later pull asks only for rows past its stored markers, through an "or" filter.
        filtered += e.value(QStringLiteral("target")).toString().contains(QStringLiteral("or="));
    }
    if (filtered == 0)
        return fail("no later pull asked past its markers with an or filter");
    if (reads == 0)
        return fail("the stand-in saw no plan or subscription read");
    std::printf("walkthrough: the new workspace's trial subscription, its plan and both items are in the app file; the deleted "
                "item left with the next pull (%d reads, %d past their markers, no write)\n",
                reads, filtered);
    return true;
}

//! Sent requests whose path holds \a part, from the stand-in's log.
int requestsTo(const QString& base, const QString& part)
{
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(base + QStringLiteral("/__test/requests"))));
    spin([reply] { return reply->isFinished(); }, 120000);
    const QJsonArray log = QJsonDocument::fromJson(reply->readAll()).array();
    reply->deleteLater();
    int count = 0;
    for (const QJsonValue& entry : log)
        if (entry.toObject().value(QStringLiteral("path")).toString().contains(part))
            ++count;
    return count;
}

//! The settings window over the chat home, then closed again.
bool settingsOpensOverTheShell(QQuickWindow* window, app::Program& program, const QDir& out)
{
    QObject* menu = find(window, QStringLiteral("accountMenu"))->property("model").value<QObject*>();
    if (!menu)
        return fail("no account menu");
    QMetaObject::invokeMethod(menu, "choose", Q_ARG(QString, QStringLiteral("settings")));
    if (!appears(window, QStringLiteral("settingsPanel")))
        return fail("Settings from the account menu did not open the settings window");
    if (!find(window, QStringLiteral("shellContent"))->isVisible() || !find(window, QStringLiteral("sidebar"))->isVisible())
        return fail("the shell is not visible around the settings window");
    for (const char* name : {"settingsWorkspaceTile", "settingsTile_workspace", "settingsTile_team", "settingsBlankPane"})
        if (!appears(window, QString::fromLatin1(name)))
            return fail("the owner's settings window misses a tile or the blank pane");
    if (!nextFrame(window) || !step(window, out, QStringLiteral("8-settings")))
        return false;
    QMetaObject::invokeMethod(find(window, QStringLiteral("settingsClose")), "press");
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }))
        return fail("closing the settings window did not go back to the chat home");

    QMetaObject::invokeMethod(menu, "choose", Q_ARG(QString, QStringLiteral("help")));
    if (!spin([&] {
            QQuickItem* screen = find(window, QStringLiteral("settingsScreen"));
            QObject* navigation = screen ? screen->property("navigation").value<QObject*>() : nullptr;
            return navigation && navigation->property("selectedSlug").toString() == QStringLiteral("help");
        }))
        return fail("Help from the account menu did not open on Help");
    QMetaObject::invokeMethod(find(window, QStringLiteral("settingsClose")), "press");
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }))
        return fail("the Help window did not close");

    program.router().push(QStringLiteral("/settings?section=manage-workspace"));
    if (!appears(window, QStringLiteral("settingsBlankPane")))
        return fail("a section this device does not show did not open the blank pane");
    QObject* navigation = find(window, QStringLiteral("settingsScreen"))->property("navigation").value<QObject*>();
    if (!navigation->property("selectedSlug").toString().isEmpty())
        return fail("a section this device does not show was selected");
    return true;
}

//! How many of the seeded members have names of 80 characters.
constexpr int kLongNames = 3;

//! 60 named members join the current workspace through the stand-in's control, three of them
//! with names of 80 characters; the account's pull brings them to the program.
bool seedsLongTeam(const QString& base)
{
    QJsonArray names;
    for (int i = 1; i <= 60; ++i)
        names.append(i % 20 == 0 ? QStringLiteral("Bartholomew Maximilian Fitzgerald-Montgomery Wolfeschlegelsteinhausen %1 Juniors")
                                       .arg(i, 2, 10, QLatin1Char('0'))
                                       .left(80)
                                 : QStringLiteral("Member %1").arg(i, 2, 10, QLatin1Char('0')));
    const QString org = programWorkspaces().currentOrganisation().uid;
    const QJsonObject seeded
        = postToStandIn(base + QStringLiteral("/__test/seed_members"), {{"organisation_uid", org}, {"names", names}});
    if (seeded.isEmpty())
        return fail("the stand-in did not seed the members");
    return true;
}

//! Each seeded long name is shown within the team card, whole or cut short.
bool longNamesFit(QQuickWindow* window)
{
    QQuickItem* card = find(window, QStringLiteral("teamCard"));
    const qreal right = card->mapToScene(QPointF(card->width(), 0)).x();
    int longOnes = 0;
    for (int i = 0; i <= 60; ++i) {
        QQuickItem* row = find(window, QStringLiteral("teamMember_%1").arg(i));
        auto* name = row ? row->findChild<QQuickItem*>(QStringLiteral("teamMemberName")) : nullptr;
        if (!name || name->property("text").toString().size() != 80)
            continue;
        ++longOnes;
        if (name->mapToScene(QPointF(name->width(), 0)).x() > right)
            return fail("a long member name runs past the team card");
    }
    return longOnes == kLongNames || fail("the team does not list the long-named members");
}

//! The shot \a name in the light and dark themes and in a window 560 wide.
bool shotsAllWays(QQuickWindow* window, const QDir& out, const QString& name)
{
    if (!shotsBothThemes(window, out, QStringLiteral("onboarding-") + name))
        return false;
    window->resize(560, 800);
    const bool narrow = idle(window) && step(window, out, name + QStringLiteral("-560"));
    window->resize(1280, 800);
    return narrow && idle(window);
}

//! The workspace renamed, and a team member invited and the invite revoked, in the open
//! settings window, each read back on the backend with postgrest-js; the window stays open.
bool workspaceAndTeamInSettings(QQuickWindow* window, const QString& base, const QDir& out)
{
    // The window is still open from the step before: its tile shows the section.
    QObject* navigation = find(window, QStringLiteral("settingsScreen"))->property("navigation").value<QObject*>();
    QMetaObject::invokeMethod(navigation, "select", Q_ARG(QString, QStringLiteral("workspace")));
    if (!appears(window, QStringLiteral("workspaceSection")))
        return fail("the workspace tile showed no workspace section");
    QQuickItem* section = find(window, QStringLiteral("workspaceSection"));
    auto* workspace = section->property("workspace").value<QObject*>();
    const std::string uid = workspace ? workspace->property("workspaceUid").toString().toStdString() : std::string();
    if (uid.empty())
        return fail("the workspace section names no workspace");
    if (!submitEditableRow(window, QStringLiteral("workspaceName"), QStringLiteral("Harbour Renamed")))
        return fail("the workspace name did not open for editing");
    if (backendRowsWhen(base, "organisations", {{"uid", uid}}, [](const nlohmann::json& rows) {
            return rows.size() == 1 && rows[0].value("name", std::string()) == "Harbour Renamed";
        }).is_null())
        return fail("the renamed workspace was not read back on the backend");
    // A logo picked in the real open dialog is stored as a small PNG.
    if (!pickImageInOpenDialog(window, QStringLiteral("workspaceLogo")))
        return false;
    const nlohmann::json logo = backendRowsWhen(base, "organisations", {{"uid", uid}}, [](const nlohmann::json& rows) {
        return rows.size() == 1 && rows[0].contains("logo") && rows[0]["logo"].is_object();
    });
    if (logo.is_null() || !isSmallPng(base, logo[0]["logo"]))
        return fail("the picked logo is not stored as a small PNG");
    if (logo[0].value("name", std::string()) != "Harbour Renamed")
        return fail("saving the logo lost the workspace's new name");
    if (!nextFrame(window) || !shotsAllWays(window, out, QStringLiteral("8b-workspace-settings")))
        return false;

    QMetaObject::invokeMethod(navigation, "select", Q_ARG(QString, QStringLiteral("team")));
    if (!appears(window, QStringLiteral("teamSection")))
        return fail("the team tile showed no team section");
    // The seeded team: the owner and 60 members, the long names inside the card.
    if (!spin([&] { return find(window, QStringLiteral("teamMember_60")) && !find(window, QStringLiteral("teamMember_61")); }))
        return fail("the team does not list the owner and the 60 seeded members");
    if (!longNamesFit(window))
        return false;
    if (!nextFrame(window) || !shotsAllWays(window, out, QStringLiteral("8c-team-members")))
        return false;
    QMetaObject::invokeMethod(find(window, QStringLiteral("teamInvite")), "press");
    if (!appears(window, QStringLiteral("teamInviteForm")))
        return fail("the invite action opened no invite form");
    find(window, QStringLiteral("inviteEmail"))->setProperty("text", QStringLiteral("  Bob@Example.COM "));
    QMetaObject::invokeMethod(find(window, QStringLiteral("inviteSubmit")), "press");
    const QString day = QDateTime::currentDateTimeUtc().addDays(14).toString(QStringLiteral("yyyy-MM-dd"));
    const nlohmann::json invites
        = backendRowsWhen(base, "user_invites", {{"organisation_uid", uid}}, [&](const nlohmann::json& rows) {
              return rows.size() == 1 && rows[0].value("email", std::string()) == "bob@example.com"
                     && rows[0].value("expires_at", std::string()).rfind(day.toStdString(), 0) == 0;
          });
    if (invites.is_null())
        return fail("the invite was not stored lower-cased and trimmed, expiring in 14 days");
    if (!appears(window, QStringLiteral("teamInvite_0")))
        return fail("the sent invite is not listed in the team");
    if (!nextFrame(window) || !step(window, out, QStringLiteral("8c-team")))
        return false;
    QMetaObject::invokeMethod(find(window, QStringLiteral("teamRevoke")), "press");
    if (backendRowsWhen(base, "user_invites", {{"organisation_uid", uid}}, [](const nlohmann::json& rows) {
            return rows.empty();
        }).is_null())
        return fail("the revoked invite is still on the backend");
    if (!spin([&] { return find(window, QStringLiteral("teamInvite_0")) == nullptr; }))
        return fail("the revoked invite is still listed");
    return true;
}

//! The account menu's model; the shell makes it again after each splash.
QObject* accountMenu(QQuickWindow* window)
{
    QQuickItem* menu = find(window, QStringLiteral("accountMenu"));
    return menu ? menu->property("model").value<QObject*>() : nullptr;
}

//! The current workspace's name as the account menu shows it; empty without one.
QString menuWorkspace(QQuickWindow* window)
{
    QObject* menu = accountMenu(window);
    if (!menu)
        return {};
    for (const QVariant& entry : menu->property("entries").toList())
        if (entry.toMap().value(QStringLiteral("kind")) == QStringLiteral("submenu"))
            return entry.toMap().value(QStringLiteral("label")).toString();
    return {};
}

//! The account menu's workspace entries as "label|current|owner" lines, in its order.
QStringList switcherRows(QQuickWindow* window)
{
    QStringList rows;
    QObject* menu = accountMenu(window);
    if (!menu)
        return rows;
    for (const QVariant& entry : menu->property("entries").toList())
        for (const QVariant& child : entry.toMap().value(QStringLiteral("children")).toList()) {
            const QVariantMap item = child.toMap();
            if (item.value(QStringLiteral("id")).toString().startsWith(QStringLiteral("workspace:")))
                rows << QStringLiteral("%1|%2|%3").arg(item.value(QStringLiteral("label")).toString(),
                                                       item.value(QStringLiteral("current")).toBool() ? "current" : "",
                                                       item.value(QStringLiteral("owner")).toBool() ? "owner" : "");
        }
    return rows;
}

//! The id of the account menu's entry for the workspace \a name; empty without one.
QString switcherEntry(QQuickWindow* window, const QString& name)
{
    QObject* menu = accountMenu(window);
    for (const QVariant& entry : menu ? menu->property("entries").toList() : QVariantList())
        for (const QVariant& child : entry.toMap().value(QStringLiteral("children")).toList())
            if (child.toMap().value(QStringLiteral("label")).toString() == name)
                return child.toMap().value(QStringLiteral("id")).toString();
    return {};
}

//! Opens the account menu with a click on its tile and clicks the rows reading \a path in
//! turn, as the user does (a submenu's row opens it).
bool pressesInTheAccountMenu(QQuickWindow* window, const QStringList& path)
{
    QQuickItem* menu = find(window, QStringLiteral("accountMenu"));
    QQuickItem* trigger = menu ? menu->findChild<QQuickItem*>(QStringLiteral("menuTrigger")) : nullptr;
    if (!trigger)
        return fail("the account menu has no tile to open it");
    const auto click = [window](QQuickItem* item) {
        QTest::mouseClick(window, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };
    click(trigger);
    for (const QString& text : path) {
        QQuickItem* row = nullptr;
        if (!spin([&] { return (row = menuRow(window->contentItem(), text)) != nullptr; }) || !idle(window))
            return std::printf("walkthrough: no row \"%s\"\n", qPrintable(text)), fail("the account menu lacks a row");
        click(row);
    }
    return true;
}

//! The menu lists both workspaces as owned with the check on "Second"; a switch to \a first
//! from the account menu over the chat home and back from the settings' workspace tile each
//! land at the chat home after the splash with that one current, and sync the contact book
//! for it.
bool switchesBothWays(QQuickWindow* window, app::Program& program, const QString& first)
{
    test::LogCapture log;
    const QStringList expected{first + QStringLiteral("||owner"), QStringLiteral("Second|current|owner")};
    QStringList shown = switcherRows(window);
    std::sort(shown.begin(), shown.end());
    if (shown != expected)
        return std::printf("walkthrough: the menu lists %s\n", qPrintable(shown.join(QStringLiteral(", ")))),
               fail("the menu does not list both owned workspaces with the check on the new one");
    for (const QString& target : {first, QStringLiteral("Second")}) {
        log.clear();
        // The switch ends at the splash, which starts the new workspace's data services.
        bool splashed = false;
        const QObject watching; // ends the watch with this round, however it ends
        QObject::connect(&program.router(), &app::Router::changed, &watching, [&] {
            splashed = splashed || program.router().location() == QLatin1String("/splash");
        });
        if (target == first) {
            if (!pressesInTheAccountMenu(window, {QStringLiteral("Second"), target}))
                return false;
        } else {
            // From the settings' workspace tile, which lists the account menu's entries.
            QMetaObject::invokeMethod(accountMenu(window), "choose", Q_ARG(QString, QStringLiteral("settings")));
            if (!appears(window, QStringLiteral("settingsScreen")))
                return fail("the settings window did not open");
            QObject* tile = find(window, QStringLiteral("settingsScreen"))->property("workspaceMenu").value<QObject*>();
            if (!tile)
                return fail("the settings window has no workspace menu");
            QMetaObject::invokeMethod(tile, "choose", Q_ARG(QString, switcherEntry(window, target)));
        }
        if (!spin([&] {
                return splashed && program.router().location() == QStringLiteral("/home/chat")
                       && menuWorkspace(window) == target
                       && switcherRows(window).contains(target + QStringLiteral("|current|owner"));
            }, 30000))
            return fail("a switch from the account menu did not land in the chosen workspace after the splash");
        const QString synced = QStringLiteral("Contact sync started org=") + programWorkspaces().currentOrganisation().uid;
        if (!spin([&] { return log.countIn(QStringLiteral("services.contact"), synced) > 0; }, 10000))
            return fail("a switch started no contact sync for the workspace switched to");
    }
    std::printf("walkthrough: switched to %s from the account menu and back to Second from the settings' workspace tile, "
                "each syncing the contacts of the workspace switched to\n",
                qPrintable(first));
    return true;
}

//! "Create new workspace" from the account menu makes "Second" current after the splash;
//! deleting it from its settings section lands in the first again. Ends with the settings
//! window open.
bool secondWorkspaceComesAndGoes(QQuickWindow* window, app::Program& program, const QString& base, const QDir& out)
{
    QMetaObject::invokeMethod(find(window, QStringLiteral("settingsClose")), "press");
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }))
        return fail("the settings window did not close");
    const QString first = menuWorkspace(window);
    QMetaObject::invokeMethod(accountMenu(window), "choose", Q_ARG(QString, QStringLiteral("createWorkspace")));
    if (!appears(window, QStringLiteral("createWorkspaceForm")))
        return fail("Create new workspace opened no form");
    QQuickItem* form = find(window, QStringLiteral("createWorkspaceForm"));
    find(window, QStringLiteral("workspaceNameField"))->setProperty("text", QStringLiteral("Second"));
    QMetaObject::invokeMethod(form->property("organisation").value<QObject*>(), "nameChanged",
                              Q_ARG(QString, QStringLiteral("Second")));
    QMetaObject::invokeMethod(find(window, QStringLiteral("createWorkspaceSubmit")), "press");
    if (!spin([&] {
            return program.router().location() == QStringLiteral("/home/chat") && menuWorkspace(window) == QStringLiteral("Second");
        }, 30000))
        return fail("the new workspace was not current at the chat home after the splash");
    if (backendRowsWhen(base, "organisations", nlohmann::json::object(), [](const nlohmann::json& rows) {
            return rows.size() == 2;
        }).is_null())
        return fail("the backend does not hold both workspaces");
    if (!nextFrame(window) || !step(window, out, QStringLiteral("8d-second-workspace")))
        return false;
    if (!switchesBothWays(window, program, first))
        return false;

    program.router().push(QStringLiteral("/settings?section=workspace"));
    if (!appears(window, QStringLiteral("workspaceSection")))
        return fail("the new workspace's section did not open");
    if (!pressDangerButton(window, QStringLiteral("workspaceDangerZone")))
        return fail("the workspace section has no delete button");
    if (!appears(window, QStringLiteral("confirmButton")))
        return fail("deleting the workspace asked nothing");
    idle(window, 3000); // the question's opening transition
    QMetaObject::invokeMethod(find(window, QStringLiteral("confirmButton")), "press");
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat") && menuWorkspace(window) == first; },
              30000))
        return fail("deleting the new workspace did not land in the first one");
    QMetaObject::invokeMethod(accountMenu(window), "choose", Q_ARG(QString, QStringLiteral("settings")));
    return appears(window, QStringLiteral("settingsPanel")) || fail("the settings window did not open again");
}

//! An invite from another account's workspace, whose subscription was written before the
//! user joined, accepted in the settings' account section: the joined workspace's
//! subscription comes with the next pull, so the app file holds both subscriptions (read
//! with the sqlite3 shell) while the first workspace stays current with its own.
bool invitedWorkspaceBringsItsSubscription(QQuickWindow* window, app::Program& program, const QString& base, const QDir& out)
{
    const QString first = programWorkspaces().currentOrganisation().uid;
    const QJsonObject seeded = postToStandIn(base + QStringLiteral("/__test/seed_inviting_workspace"),
                                             {{"name", QStringLiteral("Invited Harbour")}, {"email", kEmail}});
    const QString joined = seeded.value(QStringLiteral("organisation")).toString();
    if (joined.isEmpty())
        return fail("the stand-in did not seed the inviting workspace");
    const QJsonObject written = postToStandIn(
        base + QStringLiteral("/__test/catalogue"),
        {{"table", "org_subscription"},
         {"rows", QJsonArray{QJsonObject{{"uid", QStringLiteral("sub-invited")}, {"plan_item_id", QStringLiteral("item-team-trial")},
                                         {"seat_count", 8}, {"start_at", QStringLiteral("2026-01-01T00:00:00.000000+00:00")},
                                         {"end_at", QStringLiteral("2036-01-01T00:00:00.000000+00:00")},
                                         {"created_at", QStringLiteral("2025-12-01T00:00:00.000000+00:00")},
                                         {"org_uid", joined}}}}});
    if (written.value(QStringLiteral("changed")).toInt() != 1)
        return fail("the stand-in did not store the inviting workspace's subscription");

    // The settings open afresh on the account section, which lists the invite.
    QMetaObject::invokeMethod(find(window, QStringLiteral("settingsClose")), "press");
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }))
        return fail("closing the settings window did not go back to the chat home");
    program.router().push(QStringLiteral("/settings?section=account"));
    if (!appears(window, QStringLiteral("accountSection")) || !appears(window, QStringLiteral("inviteAccept")))
        return fail("the account section lists no invite");
    if (!nextFrame(window) || !step(window, out, QStringLiteral("8e-invite")))
        return false;
    QMetaObject::invokeMethod(find(window, QStringLiteral("inviteAccept")), "press");
    if (!spin([&] {
            const auto workspaces = programWorkspaces().organisations();
            return std::any_of(workspaces.begin(), workspaces.end(), [&](const auto& w) { return w.uid == joined; });
        }, 30000))
        return fail("the accepted invite's workspace is not among the program's workspaces");

    Future<bool> synced = programSubscriptions().sync();
    if (!spin([&] { return synced.isReady(); }, 60000) || synced.hasError())
        return fail("the subscription pull after the join did not end well");
    const QStringList expected{QStringLiteral("sub-invited|item-team-trial|") + joined,
                               QStringLiteral("sub-walk|item-team-trial|") + first};
    QStringList rows;
    if (!spin([&] {
            rows = appRows(QStringLiteral("SELECT uid || '|' || plan_item_id || '|' || org_uid FROM org_subscriptions ORDER BY uid"));
            return rows == expected;
        }, 30000))
        return std::printf("walkthrough: the app file holds %s\n", qPrintable(rows.join(QStringLiteral(", ")))),
               fail("the app file does not hold both workspaces' subscriptions");
    const auto& current = programSubscriptions().currentSubscription();
    if (programWorkspaces().currentOrganisation().uid != first || !current || current->uid != QStringLiteral("sub-walk"))
        return fail("the first workspace is no longer current with its own subscription");
    std::printf("walkthrough: the invite accepted in the settings brought the joined workspace's subscription, written "
                "before the join; the app file holds both\n");
    return true;
}

//! Once the user owns no workspace (\a owned, the last one, deleted from its section, which
//! lands in a joined one), deleting the account asks for confirmation and ends in its error,
//! since the backend offers no deletion: the user stays signed in. Ends with the settings
//! window open.
bool accountDeletionEndsInItsError(QQuickWindow* window, app::Program& program, const QString& owned, const QDir& out)
{
    QMetaObject::invokeMethod(find(window, QStringLiteral("settingsClose")), "press");
    if (!spin([&] { return program.router().location() == QStringLiteral("/home/chat"); }))
        return fail("closing the settings window did not go back to the chat home");
    program.router().push(QStringLiteral("/settings?section=workspace"));
    if (!appears(window, QStringLiteral("workspaceSection")) || !pressDangerButton(window, QStringLiteral("workspaceDangerZone")))
        return fail("the first workspace's section has no delete button");
    if (!appears(window, QStringLiteral("confirmButton")) || !idle(window, 3000))
        return fail("deleting the first workspace asked nothing");
    QMetaObject::invokeMethod(find(window, QStringLiteral("confirmButton")), "press");
    if (!spin([&] {
            const QString current = menuWorkspace(window);
            return program.router().location() == QStringLiteral("/home/chat") && !current.isEmpty() && current != owned;
        }, 30000))
        return std::printf("walkthrough: at %s in \"%s\"\n", qPrintable(program.router().location()),
                           qPrintable(menuWorkspace(window))),
               fail("deleting the owned workspace did not land in the joined one");

    program.router().push(QStringLiteral("/settings?section=account"));
    if (!appears(window, QStringLiteral("accountSection")) || !pressDangerButton(window, QStringLiteral("accountDangerZone")))
        return fail("the account section has no delete button");
    if (!appears(window, QStringLiteral("confirmationMessage"))
        || !find(window, QStringLiteral("confirmationMessage"))->property("text").toString().startsWith(
            QStringLiteral("Deleting your account removes all of your data")))
        return fail("deleting the account without an owned workspace did not ask for confirmation");
    if (!idle(window, 3000)) // the question's opening transition
        return false;
    QMetaObject::invokeMethod(find(window, QStringLiteral("confirmButton")), "press");
    QString told;
    if (!spin([&] {
            QQuickItem* message = find(window, QStringLiteral("snackbarMessage"));
            told = message ? message->property("text").toString() : QString();
            return told == QStringLiteral("Could not delete your account");
        }, 30000))
        return std::printf("walkthrough: the snackbar says \"%s\"\n", qPrintable(told)),
               fail("the account deletion did not end in its error");
    if (!step(window, out, QStringLiteral("8g-account-deletion-failed")))
        return false;
    if (!program.router().location().startsWith(QStringLiteral("/settings")) || !programBackend().session())
        return fail("the failed deletion left the settings or signed the user out");
    std::printf("walkthrough: with no owned workspace left the account deletion asked first and ended in \"%s\"\n",
                qPrintable(told));
    return true;
}

//! The logout tile, its dialog and the sign-out: splash, then the sign-in page.
bool logsOutFromSettings(QQuickWindow* window, app::Program& program, const QString& base, const QDir& out)
{
    QMetaObject::invokeMethod(find(window, QStringLiteral("settingsLogoutTile")), "activated");
    if (!appears(window, QStringLiteral("logoutUserCard")))
        return fail("the logout dialog shows no user card");
    if (!nextFrame(window) || !step(window, out, QStringLiteral("9-logout-dialog")))
        return false;
    QMetaObject::invokeMethod(find(window, QStringLiteral("confirmButton")), "press");
    if (!spin([&] { return program.router().location() == QStringLiteral("/login"); }, 30000))
        return fail("the logout did not end at the sign-in page");
    if (!appears(window, QStringLiteral("loginContent")))
        return fail("no sign-in page after the logout");
    if (requestsTo(base, QStringLiteral("/auth/v1/logout")) < 1)
        return fail("the stand-in saw no sign-out");
    return step(window, out, QStringLiteral("10-signed-out"));
}

} // namespace

int main(int argc, char* argv[])
{
    // The program's own open dialog, which the account's picture step drives.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    const auto app = programApplication(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 6 && args[1] == QLatin1String("--phase")) {
        const QString phase = args[2];
        const QString base = args[3];
        const QDir out(args[5]);
        return runProgram(base, args[4], [&](QQuickWindow* window, app::Program& program) {
            if (phase == QLatin1String("profile"))
                return signInAndCompleteProfile(window, program, base, out) && planItemDeletedBeforeTheRestart(base);
            return planItemGoneAfterTheRestart() && resumeAndCreateWorkspace(window, program, out) && subscriptionIsPulled(base)
                   && seedsLongTeam(base)
                   && settingsOpensOverTheShell(window, program, out)
                   && workspaceAndTeamInSettings(window, base, out)
                   && secondWorkspaceComesAndGoes(window, program, base, out)
                   && accountInSettings(window, program, base, QStringLiteral("Harbour Renamed"), out)
                   && invitedWorkspaceBringsItsSubscription(window, program, base, out)
                   && accountDeletionEndsInItsError(window, program, QStringLiteral("Harbour Renamed"), out)
                   && logsOutFromSettings(window, program, base, out);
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
