/*
 * Drives the app shell through its real bindings, with the workspace and user services of the
 * fixture behind them in place of fakes. A test seeds rows in the backend, lets the service
 * initialise or sync, and then reads the result through the shell's ports, its state or the
 * account menu. A choice in the menu takes the opposite way, into the service and on to the
 * router. Seeding has to come before the service is initialised, since the shell shows what the
 * service has loaded. The plain tests after the fixture cover the helpers for avatar origins,
 * notifications and required ports.
 */
#include "app/bindings/NotificationBindings.h"
#include "app/bindings/ShellBindings.h"
#include "app/localization/LocalizationService.h"
#include "app/router/RouteGuard.h"
#include "app/router/Router.h"
#include "app/shell/AccountMenuModel.h"
#include "app/shell/AppShellState.h"
#include "app/shell/ShellHost.h"
#include "core/errors/Errors.h"
#include "core/network/NetworkUtils.h"
#include "tests/app/shell/ShellFakes.h"
#include "tests/services/accounts/WorkspaceFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RequiredPortCases.h"

#include <QtGui/QWindow>

#include <gtest/gtest.h>

namespace pellum::test {

namespace {

//! The shell's ports bound to the real workspace service for one test.
class ShellBindingsTest : public WorkspaceTest
{
protected:
    // The fixture's members, shell and router included, are already constructed when this runs.
    // The base set-up goes first, and the shell gets its router before any test body starts.
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        shell.setRouter(&router);
    }

    // The order of these members matters: guard refers to state, router to guard, host to
    // connectivity and shell to host. Being destroyed in reverse order, none of them outlives what
    // it refers to.
    const std::unique_ptr<network::NetworkUtils> connectivity = network::NetworkUtils::platform();
    OpenGuardState state;
    app::RouteGuard guard{state};
    app::Router router{guard};
    // The services are handed over as functions, not as references. Building the host as a member
    // therefore does not need a service that exists before SetUp() has run.
    app::ShellHost host{app::realShellEnvironment([this]() -> organisation::OrganisationService& { return service(); },
                                                  [this]() -> user::UserService& { return users(); }, {},
                                                  *connectivity, {})};
    const app::ShellEnvironment& env = host.environment();
    app::AppShellState shell{host};
};

// Returns the children of the first submenu entry, which is where the menu keeps its workspaces.
// Without a submenu the list is empty, so a size check has to come before any indexing.
QVariantList workspaceChildren(const QVariantList& entries)
{
    for (const QVariant& e : entries) {
        const QVariantMap m = e.toMap();
        if (m.value(QStringLiteral("kind")) == QStringLiteral("submenu"))
            return m.value(QStringLiteral("children")).toList();
    }
    return {};
}

} // namespace

TEST_F(ShellBindingsTest, AccountMenuListsTheRealWorkspacesAndChoosingAnotherSwitches)
{
    seedMemberOrganisation(1, "org-a", "2023-01-01T00:00:00+00:00");
    seedMemberOrganisation(2, "org-b", "2024-01-01T00:00:00+00:00");
    // org-a becomes the current workspace here; the menu reads it through the shell, so this must
    // be finished before the entries are taken.
    await(service().initialize());
    app::AccountMenuModel menu;
    menu.setShell(&shell);

    // Both workspaces, then the switcher's divider and its entry for a new workspace.
    const QVariantList children = workspaceChildren(menu.entries());
    ASSERT_EQ(children.size(), 4);
    EXPECT_EQ(children[2].toMap().value(QStringLiteral("kind")).toString(), QStringLiteral("divider"));
    EXPECT_EQ(children[3].toMap().value(QStringLiteral("id")).toString(), QStringLiteral("createWorkspace"));
    const QVariantMap a = children[0].toMap(), b = children[1].toMap();
    EXPECT_EQ(a.value(QStringLiteral("id")).toString(), QStringLiteral("workspace:org-a"));
    EXPECT_EQ(a.value(QStringLiteral("label")).toString(), QStringLiteral("Workspace org-a"));
    EXPECT_TRUE(a.value(QStringLiteral("current")).toBool());
    EXPECT_FALSE(b.value(QStringLiteral("current")).toBool());
    EXPECT_EQ(shell.workspaceName(), QStringLiteral("Workspace org-a"));

    // choose() returns before the switch is done. The test runs the event loop until the router
    // has reached the splash page, and checks the service after that.
    menu.choose(QStringLiteral("workspace:org-b"));
    spinUntil([&] { return router.location() == QStringLiteral("/splash"); });
    EXPECT_EQ(service().currentOrganisation().uid, QStringLiteral("org-b"));
    // The workspace being left is flushed, not the one being entered, and the whole switch causes
    // a single reset.
    EXPECT_EQ(m_flushed, std::vector<QString>{QStringLiteral("org-a")});
    EXPECT_EQ(m_resets, 1);
    // The entries are built anew here; the list taken earlier is a copy and would still mark org-a
    // as current.
    EXPECT_TRUE(workspaceChildren(menu.entries())[1].toMap().value(QStringLiteral("current")).toBool());
}

TEST_F(ShellBindingsTest, SwitchingToAnUnlistedWorkspaceFailsAndChangesNothing)
{
    seedMemberOrganisation(1, "org-a", "2023-01-01T00:00:00+00:00");
    await(service().initialize());
    auto port = env.workspaces;
    // The user is no member of org-x, so the switch is refused. The current workspace stays and no
    // reset takes place, which means the check comes before any state is given up.
    EXPECT_THROW(await(port->switchToOrganisation(QStringLiteral("org-x"))), StateError);
    EXPECT_EQ(port->currentOrganisation()->uid, QStringLiteral("org-a"));
    EXPECT_EQ(m_resets, 0);
}

TEST_F(ShellBindingsTest, ListenersAreTheServiceCallbacksAndInvitesAreMapped)
{
    seedMemberOrganisation(1, "org-a", "2023-01-01T00:00:00+00:00");
    await(service().initialize());
    int heard = 0;
    // The listener goes through the shell's port under a key, and the same key removes it again
    // further down.
    env.workspaces->addListener(QStringLiteral("probe"), [&] { ++heard; });
    EXPECT_TRUE(env.invites->invites().empty());

    // org-i has an invite but no membership for the user, so it must appear among the invites and
    // not as a workspace.
    seedOrganisation("org-i", "2024-02-01T00:00:00+00:00");
    seedInvite(5, "org-i", "2024-02-01T00:00:00+00:00", "2024-02-01T00:00:00+00:00");
    await(env.invites->syncInvites());
    // At least one call is required; how many notifications a single sync causes is left open.
    EXPECT_GE(heard, 1);
    const auto invites = env.invites->invites();
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_EQ(invites[0].id, std::optional<std::int64_t>(5));
    EXPECT_EQ(invites[0].organisationUid, QStringLiteral("org-i"));
    EXPECT_EQ(shell.pendingInvites(), 1);

    const int before = heard;
    env.workspaces->removeListener(QStringLiteral("probe"));
    // A second, newer invite makes sure that this sync does bring something. A listener still
    // registered would have been called, so an unchanged counter shows the removal worked.
    seedInvite(6, "org-i", "2024-03-01T00:00:00+00:00", "2024-03-01T00:00:00+00:00");
    await(env.invites->syncInvites());
    EXPECT_EQ(heard, before);
}

TEST_F(ShellBindingsTest, FetchingAnUnknownWorkspaceGivesNone)
{
    seedMemberOrganisation(1, "org-a", "2023-01-01T00:00:00+00:00");
    await(service().initialize());
    auto port = env.workspaces;
    // A lookup of a missing workspace answers with none, whereas switching to one throws. Callers
    // have to test the result.
    EXPECT_EQ(await(port->fetchOrganisationByUid(QStringLiteral("org-missing"))), std::nullopt);
}

TEST(AvatarOriginsTest, BackendAndHomeserverOriginsOnlyWhenUsable)
{
    const QUrl backend(QStringLiteral("https://api.example.org"));
    const QUrl homeserver(QStringLiteral("https://matrix.example.org:8448"));
    struct Case
    {
        QUrl backend;
        std::optional<QUrl> homeserver;
        QList<QUrl> expected;
    };
    // The backend comes first and the homeserver keeps its port, 8448, as part of its origin. In
    // the last row one URL has neither scheme nor host and the other is empty, so no origin
    // remains.
    const Case cases[] = {
        {backend, std::nullopt, {backend}},
        {backend, homeserver, {backend, homeserver}},
        {QUrl(), homeserver, {homeserver}},
        {QUrl(QStringLiteral("not a url")), QUrl(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::avatarCredentialOrigins(c.backend, c.homeserver), c.expected) << c.backend.toString().toStdString();
}

TEST(NotificationRoutingTest, GoesThroughTheRouterAndCountsAHiddenWindowAsNotShown)
{
    OpenGuardState state;
    app::RouteGuard guard{state};
    app::Router router{guard};
    // This window is created but never shown, so navigatorShown() must answer false even though a
    // window was passed.
    QWindow window;
    auto routing = app::notificationRouting(router, &window);
    EXPECT_TRUE(routing.isChatRoom(QStringLiteral("/home/chat/!room:example.org")));
    EXPECT_FALSE(routing.isChatRoom(QStringLiteral("/home/autopilot")));
    EXPECT_FALSE(routing.navigatorShown());
    routing.go(QStringLiteral("/home/chat/!room:example.org"));
    EXPECT_EQ(router.location(), QStringLiteral("/home/chat/!room:example.org"));

    // A null window is allowed: it counts as not shown, and raising it completes without an error.
    auto detached = app::notificationRouting(router, nullptr);
    EXPECT_FALSE(detached.navigatorShown());
    EXPECT_NO_THROW(await(detached.raiseWindow()));

    // The product events go where the program says.
    std::vector<analytics::AnalyticsEvent> tracked;
    // The third argument receives the product events; the two calls above show that it may be left
    // out.
    auto reporting = app::notificationRouting(router, nullptr,
                                              [&](analytics::AnalyticsEvent event, const analytics::AnalyticsProperties&) {
                                                  tracked.push_back(event);
                                              });
    reporting.track(analytics::AnalyticsEvent::notificationOpened, {});
    EXPECT_EQ(tracked, std::vector<analytics::AnalyticsEvent>{analytics::AnalyticsEvent::notificationOpened});
}

TEST(NotificationTextsTest, AMessageNotificationOpensItsRoomAndIsWordedFromTheTextTable)
{
    // The room id becomes one path segment, so its colon is written as %3A while the exclamation
    // mark stays.
    EXPECT_EQ(app::chatRoomLocation(QStringLiteral("!r:x")), QStringLiteral("/home/chat/!r%3Ax"));
    app::LocalizationService texts;
    // The text table has to be loaded before the labels are read from it.
    await(texts.initialize());
    EXPECT_EQ(app::pushLabels(texts.table()), (corelink::notify::PushLabels{"Photo", "Voice", "Video", "File", "Sticker",
                                                                    "Location", "New message"}));
}

TEST(ShellBindingPorts, AnUnsetAccountServiceFailsTheBuildNamingIt)
{
    LogCapture logs;
    const std::unique_ptr<network::NetworkUtils> connectivity = network::NetworkUtils::platform();
    // Both functions throw when called. They are enough for the build at the end of this test,
    // which must succeed and so proves that building the environment does not fetch the services
    // yet.
    const auto workspaces = []() -> organisation::OrganisationService& { throw StateError("no workspace service"); };
    const auto users = []() -> user::UserService& { throw StateError("no user service"); };
    const std::vector<RequiredPortCase> cases = {
        {[] { app::OrganisationShellPort port({}); }, "OrganisationShellPort: required ports unset: workspaces"},
        {[&] { app::realShellEnvironment({}, {}, {}, *connectivity, {}); },
         "realShellEnvironment: required ports unset: workspaces, users"},
        {[&] { app::realShellEnvironment(workspaces, {}, {}, *connectivity, {}); },
         "realShellEnvironment: required ports unset: users"},
    };
    // With both services unset, one message names the two together, in the order workspaces,
    // users. With one given, just the other is named.
    expectEachFailsNamingItsPorts(cases);
    EXPECT_NO_THROW(app::realShellEnvironment(workspaces, users, {}, *connectivity, {}));
}

} // namespace pellum::test
