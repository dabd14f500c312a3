// The settings window and its kit as QML draws them, over fake ports: the
// navigation for an admin and a member, the route's section and its event, tile
// taps, the logout dialog, and the rules of the editable row and the pane's
// header. With PELLUM_SETTINGS_SHOTS naming a folder, a picture of the window
// light and dark, wide and narrow.
#include "tests/features/settings/SettingsViewRig.h"
#include "tests/support/TabCycle.h"

#include <QtCore/QTemporaryDir>

namespace pellum::test {
namespace settings_views_test {

// Draws the window for an owner four times, once for each pairing of theme and width. Each pass
// builds its own theme, engine and window, so nothing drawn in one pass can carry over into the
// next.
TEST_F(SettingsViewsTest, TheAdminSeesTheWorkspaceTileBothWorkspaceSectionsAndTheInviteBadgeInBothThemes)
{
    // A long name must stay on its one line in the workspace tile.
    fixture.workspaces->current->name = QStringLiteral("Harbour Supplies and Logistics of the Northern Coast Reg. 01");
    // Guards the test's own data: with a shorter name the one-line check further down would pass
    // without proving anything.
    ASSERT_EQ(fixture.workspaces->current->name.size(), 60);
    for (bool dark : {false, true}) {
        // One width on each side of the panel's 940 px cap: 1100 leaves room for the full panel,
        // 560 forces it to shrink.
        for (int width : {1100, 560}) {
            // Declared before the engine and the window, so it is destroyed after them: bindings
            // that still read the theme while the window goes down find it alive.
            ScopedTheme theme;
            theme.theme.setDark(dark);
            QQmlEngine engine;
            theme.giveTo(engine);
            std::unique_ptr<QObject> root = show(engine, width);
            auto* window = qobject_cast<QQuickWindow*>(root.get());
            ASSERT_NE(window, nullptr);
            QQuickItem* screen = open(root.get());
            ASSERT_NE(screen, nullptr);
            QQuickItem* content = window->contentItem();

            EXPECT_NE(findVisibleItem(content, QStringLiteral("pageBelow")), nullptr);
            QQuickItem* panel = findItem(content, QStringLiteral("settingsPanel"));
            ASSERT_NE(panel, nullptr);
            // Two limits hold together and the smaller one binds. At 1100 the margin rule allows
            // 1100 - 48 = 1052, so 940 decides; at 560 it allows 512, so the margin decides.
            EXPECT_LE(panel->width(), 940);
            EXPECT_LE(panel->width(), width - 48);
            EXPECT_LE(panel->height(), 700);
            EXPECT_NE(findVisibleItem(content, QStringLiteral("settingsBlankPane")), nullptr) << "no section yet";
            EXPECT_EQ(findItem(content, QStringLiteral("settingsTitle"))->property("text").toString(),
                      QStringLiteral("<settings.title>"));
            EXPECT_EQ(findItem(content, QStringLiteral("settingsTile_help"))->property("label").toString(),
                      QStringLiteral("<settings.nav.help>"));
            EXPECT_NE(findVisibleItem(content, QStringLiteral("settingsWorkspaceTile")), nullptr);
            EXPECT_NE(findVisibleItem(content, QStringLiteral("settingsTile_workspace")), nullptr);
            EXPECT_NE(findVisibleItem(content, QStringLiteral("settingsTile_team")), nullptr);
            // The slug `manage-workspace` has no tile even for an owner, which fits the route
            // table below, where the same slug selects nothing.
            EXPECT_EQ(findVisibleItem(content, QStringLiteral("settingsTile_manage-workspace")), nullptr);
            QQuickItem* account = findItem(content, QStringLiteral("settingsTile_account"));
            ASSERT_NE(account, nullptr);
            // Searched for inside the account tile, not the whole window, because the badge's
            // object name is the same in other tiles and a wider search could return the wrong
            // one.
            QQuickItem* badge = findVisibleItem(account, QStringLiteral("settingsTileBadge"));
            ASSERT_NE(badge, nullptr);
            EXPECT_EQ(badge->property("count").toInt(), 2);
            // The counterpart of the check above: a tile with nothing to count shows no badge, so
            // the count is not simply drawn on all tiles.
            EXPECT_EQ(findVisibleItem(findItem(content, QStringLiteral("settingsTile_help")),
                                      QStringLiteral("settingsTileBadge")),
                      nullptr);
            QQuickItem* name = findVisibleItem(content, QStringLiteral("settingsWorkspaceName"));
            ASSERT_NE(name, nullptr);
            // Maps the name's right edge into the panel's coordinates, since its own x is relative
            // to its parent and says nothing about the panel's border.
            EXPECT_LE(name->mapToItem(panel, QPointF(name->width(), 0)).x(), panel->width()) << "inside the panel";
            // Staying inside the panel is not enough, as a wrapped name would do that too; the
            // line count rules out wrapping.
            EXPECT_EQ(name->property("lineCount").toInt(), 1);
            // The width and theme go into the name, giving for example `settings-wide-dark` for
            // 1100 and dark, so the four passes don't overwrite each other's picture.
            saveShot(window, "PELLUM_SETTINGS_SHOTS",
                     QStringLiteral("settings-%1-%2").arg(width > 700 ? "wide" : "narrow", dark ? "dark" : "light"));
        }
    }
}

// A route may name a section the user has no right to. The window must then behave as if no
// section was asked for: no selection, the blank pane, and no event, although the route also
// carries an entry point.
TEST_F(SettingsViewsTest, AMemberSeesNoWorkspaceSectionsAndALinkToTeamStaysBlankWithoutAnEvent)
{
    // Ownership decides what the navigation offers. The workspace stays present but belongs to
    // another user, so its tile remains while the two sections under it go.
    fixture.workspaces->current = workspaceOwnedBy(QStringLiteral("someone-else"));
    // With no invites left the account tile must drop its badge altogether, not show a zero.
    fixture.workspaces->inviteList.clear();
    const auto shown = opened(QStringLiteral("team"), QStringLiteral("ask_ai"));
    QQuickWindow* window = shown->window;
    QQuickItem* screen = shown->screen;
    ASSERT_NE(screen, nullptr);
    QQuickItem* content = window->contentItem();
    EXPECT_NE(findVisibleItem(content, QStringLiteral("settingsWorkspaceTile")), nullptr);
    EXPECT_EQ(findVisibleItem(content, QStringLiteral("settingsTile_workspace")), nullptr);
    EXPECT_EQ(findVisibleItem(content, QStringLiteral("settingsTile_team")), nullptr);
    EXPECT_EQ(
        findVisibleItem(findItem(content, QStringLiteral("settingsTile_account")), QStringLiteral("settingsTileBadge")),
        nullptr);
    EXPECT_EQ(navigationOf(screen)->selectedSlug(), QString());
    EXPECT_NE(findVisibleItem(content, QStringLiteral("settingsBlankPane")), nullptr);
    EXPECT_TRUE(sectionEvents().isEmpty());
}

// Covers both ways to a section: by route, where the event carries the route's entry point, and by
// tile, where it carries `settings_nav`.
TEST_F(SettingsViewsTest, TheRoutesSectionIsTrackedWithItsEntryPointAndTilesTrackTheNavigation)
{
    // `section` and `from` are what the route carries; `selected` and `events` are what must come
    // of it, each event written as section, slash, entry point.
    struct Case
    {
        QString section;
        QString from;
        QString selected;
        QStringList events;
    };
    // The first two rows differ only in the entry point: an empty one is tracked as `link`. The
    // last three select nothing and track nothing; `Team` is among them because slugs are matched
    // with their case.
    const Case cases[] = {
        {QStringLiteral("team"), QStringLiteral("ask_ai"), QStringLiteral("team"), {"team/ask_ai"}},
        {QStringLiteral("team"), QString(), QStringLiteral("team"), {"team/link"}},
        {QStringLiteral("Team"), QString(), QString(), {}},
        {QStringLiteral("manage-workspace"), QString(), QString(), {}},
        {QStringLiteral("nowhere"), QString(), QString(), {}},
    };
    for (const Case& c : cases) {
        // The fixture outlives the loop's windows, so without this the second case would see
        // `team/ask_ai` in front of its own `team/link`.
        fixture.events->clear();
        // Held for one turn of the loop, so each case's window is gone before the next one opens.
        const auto shown = opened(c.section, c.from);
        QQuickItem* screen = shown->screen;
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(navigationOf(screen)->selectedSlug(), c.selected) << c.section.toStdString();
        EXPECT_EQ(sectionEvents(), c.events) << c.section.toStdString();
    }

    // Drops what the table's cases recorded, so the list checked below starts with this window's
    // own route event.
    fixture.events->clear();
    const auto shown = opened(QStringLiteral("help"), QStringLiteral("settings_menu"));
    QQuickWindow* window = shown->window;
    QQuickItem* screen = shown->screen;
    ASSERT_NE(screen, nullptr);
    QQuickItem* help = findVisibleItem(window->contentItem(), QStringLiteral("settingsTile_help"));
    ASSERT_NE(help, nullptr);
    // Help is already the open section here, so this tap changes nothing on screen and tests the
    // tracking alone.
    clickCentre(window, help);
    QQuickItem* privacy = findVisibleItem(window->contentItem(), QStringLiteral("settingsTile_privacy"));
    clickCentre(window, privacy);
    EXPECT_EQ(navigationOf(screen)->selectedSlug(), QStringLiteral("privacy"));
    // One event from the route and one for each tap, in that order. The route's entry point is
    // used once; both taps carry `settings_nav`, even the one on the section already shown.
    EXPECT_EQ(sectionEvents(), (QStringList{"help/settings_menu", "help/settings_nav", "privacy/settings_nav"}))
        << "choosing the section shown tracks again";
    EXPECT_NE(findVisibleItem(window->contentItem(), QStringLiteral("privacySection")), nullptr)
        << "the chosen section's pane replaces the one before";
    // Checked as well as the new pane's presence, since two panes drawn over each other would pass
    // the check above.
    EXPECT_EQ(findVisibleItem(window->contentItem(), QStringLiteral("helpSection")), nullptr);
}

TEST_F(SettingsViewsTest, WithoutAWorkspaceThereIsNoWorkspaceTile)
{
    // Set before the window opens, so the navigation is built without a workspace from the start.
    fixture.workspaces->current.reset();
    const auto shown = opened();
    QQuickWindow* window = shown->window;
    ASSERT_NE(shown->screen, nullptr);
    EXPECT_EQ(findVisibleItem(window->contentItem(), QStringLiteral("settingsWorkspaceTile")), nullptr);
}

// Follows the end of the window's life in two steps: the close button asks the router to pop, and
// the window's own close then makes the controller give up its callbacks on the fake ports.
TEST_F(SettingsViewsTest, TheCloseButtonFadesOutAndPopsAndTheControllerLetsGoWithTheWindow)
{
    const auto shown = opened();
    QQuickWindow* window = shown->window;
    ASSERT_NE(shown->screen, nullptr);
    // Proves that a callback was registered in the first place; otherwise the empty maps at the
    // end would hold even if nothing had ever been subscribed.
    EXPECT_EQ(fixture.account->callbacks.count("settings"), 1u);
    clickCentre(window, findVisibleItem(window->contentItem(), QStringLiteral("settingsClose")));
    QObject* router = shown->router();
    // Waited for rather than checked at once, because the pop comes after the fade. Comparing the
    // whole list also catches a second pop or some other navigation.
    ASSERT_TRUE(spinUntil([&] { return router->property("calls").toStringList() == QStringList{"pop"}; }));
    // The test's router records the pop and leaves the window standing, so the test closes it
    // itself.
    QMetaObject::invokeMethod(shown->root.get(), "close");
    settle();
    // `shown` still holds the root object at this point, so the callbacks must be released by the
    // close and not merely by the root's destruction.
    EXPECT_TRUE(fixture.account->callbacks.empty());
    EXPECT_TRUE(fixture.workspaces->callbacks.empty());
}

//! Clicks the logout tile and then the dialog's confirm button.
void confirmLogout(QQuickWindow* window)
{
    // The first step opens the dialog and nothing more; the logout itself waits for the confirm
    // button.
    clickCentre(window, findVisibleItem(window->contentItem(), QStringLiteral("settingsLogoutTile")));
    QQuickItem* confirm = nullptr;
    // The lambda stores what it finds, so `confirm` is set once the wait succeeds. A failed fatal
    // assertion returns from this helper only, and the calling test runs on to its own checks.
    ASSERT_TRUE(
        spinUntil([&] { return (confirm = findVisibleItem(window->contentItem(), QStringLiteral("confirmButton"))); }));
    EXPECT_NE(findVisibleItem(window->contentItem(), QStringLiteral("logoutUserCard")), nullptr);
    // The button already counts as visible while the dialog is still moving, so a click sent right
    // away could miss its final place.
    QTest::qWait(250); // the dialog's opening transition
    clickCentre(window, confirm);
}

// The two halves share one fixture but not a window: each block closes its window before the next
// begins, and the logout's answer is swapped in between.
TEST_F(SettingsViewsTest, ALogoutGoesToTheSplashAndAFailedOneStaysWithItsSnackbar)
{
    {
        const auto shown = opened();
        QQuickWindow* window = shown->window;
        ASSERT_NE(shown->screen, nullptr);
        confirmLogout(window);
        QObject* router = shown->router();
        // The list must hold this one entry, so the logout replaces the route once and does not
        // pop the settings window as well.
        ASSERT_TRUE(spinUntil([&] { return router->property("calls").toStringList() == QStringList{"go /splash"}; }));
        // Asks for the event among others, since opening the window may have recorded events of
        // its own.
        EXPECT_TRUE(fixture.eventNames().contains(QStringLiteral("user_signed_out")));
    }
    // Stands in for a sign-out that breaks down. The confirm callback is left uncalled, so no
    // second question appears and the future fails at once with an exception.
    fixture.logout = [](std::function<Future<bool>(int)>) {
        return Future<bool>::failed(std::make_exception_ptr(BackendError("sign-out refused")));
    };
    {
        const auto shown = opened();
        QQuickWindow* window = shown->window;
        QQuickItem* screen = shown->screen;
        ASSERT_NE(screen, nullptr);
        confirmLogout(window);
        // The snackbar marks the moment the failure has reached the screen; checking the router
        // before it would prove nothing.
        ASSERT_TRUE(spinUntil([&] { return bars.message() == QLatin1String("<settings.logout.failed>"); }));
        EXPECT_EQ(bars.type(), ui::Snackbars::Error);
        QObject* router = shown->router();
        EXPECT_TRUE(router->property("calls").toStringList().isEmpty()) << "the window stays";
        EXPECT_NE(findVisibleItem(window->contentItem(), QStringLiteral("settingsScreen")), nullptr);
    }
}

// The logout calls back into the window when changes are still unsent, and the user's answer
// travels back as a future. Answering no must end the logout quietly, with no navigation and no
// snackbar.
TEST_F(SettingsViewsTest, UnsentChangesAskOnceMoreAndStayingKeepsTheWindow)
{
    // Empty until the fake logout has been called; it then keeps the window's answer where the
    // test can read it.
    std::optional<Future<bool>> asked;
    fixture.logout = [&asked](std::function<Future<bool>(int)> confirm) {
        // Passes 4 as the number of unsent changes and returns the window's own answer as the
        // logout's result, so a no from the user becomes a logout that ends in false.
        asked = confirm(4);
        return *asked;
    };
    const auto shown = opened();
    QQuickWindow* window = shown->window;
    QQuickItem* screen = shown->screen;
    ASSERT_NE(screen, nullptr);
    confirmLogout(window);
    QQuickItem* question = nullptr;
    // Found by its title, because the first logout dialog may still be in the tree; the message
    // and button are then looked up inside this card for the same reason.
    ASSERT_TRUE(spinUntil([&] { return (question = cardTitled(window->contentItem(), QStringLiteral("<settings.unsent.title>"))); }));
    // The test's texts show the key with its arguments after a bar, so the 4 given to `confirm`
    // can be seen to arrive in the message.
    EXPECT_EQ(findItem(question, QStringLiteral("confirmationMessage"))->property("text").toString(),
              QStringLiteral("<settings.unsent.message|4>"));
    QQuickItem* stay = findVisibleItem(question, QStringLiteral("cancelButton"));
    ASSERT_NE(stay, nullptr);
    EXPECT_EQ(stay->property("text").toString(), QStringLiteral("<settings.unsent.stay>"));
    // Pressed through the object instead of by mouse, which makes the result independent of where
    // the opening transition has got to.
    QMetaObject::invokeMethod(stay, "press");
    // Checks that the optional is filled before reading it, as the logout might not have been
    // called yet.
    ASSERT_TRUE(spinUntil([&] { return asked && asked->isReady(); }));
    EXPECT_FALSE(asked->result()) << "staying answers no";
    settle();
    QObject* router = shown->router();
    EXPECT_TRUE(router->property("calls").toStringList().isEmpty());
    // A result of false is a choice, while a failed future is an error; only the latter, tested
    // above, brings up a snackbar.
    EXPECT_TRUE(bars.message().isEmpty()) << bars.message().toStdString();
    EXPECT_NE(findVisibleItem(window->contentItem(), QStringLiteral("settingsScreen")), nullptr);
}

// Covers how the profile rows show a missing value, then takes the name field through a refused
// save and a good one in a single edit.
TEST_F(SettingsViewsTest, TheAccountSectionShowsTheProfileAndRefusesAnEmptyName)
{
    // An account may have no user name. The row then shows a placeholder text, where a set name
    // gets an @ in front, as the invite test checks.
    fixture.account->user->username = QString();
    fixture.workspaces->inviteList.clear();
    const auto shown = opened(QStringLiteral("account"));
    QQuickItem* content = shown->content();
    ASSERT_NE(findVisibleItem(content, QStringLiteral("accountSection")), nullptr);
    EXPECT_EQ(findVisibleItem(content, QStringLiteral("pendingInvitesCard")), nullptr) << "no invite, no card";
    EXPECT_EQ(rowValue(content, QStringLiteral("accountUserName")), QStringLiteral("<settings.account.not_set>"));
    EXPECT_EQ(rowValue(content, QStringLiteral("accountEmail")), QStringLiteral("ada@example.com"));

    QQuickItem* name = findItem(content, QStringLiteral("accountFullName"));
    QMetaObject::invokeMethod(name, "startEditing");
    // Three spaces are not an empty string, so this proves that the name is trimmed before it is
    // tested for being empty.
    findItem(name, QStringLiteral("settingsEditableRowField"))->setProperty("text", QStringLiteral("   "));
    QMetaObject::invokeMethod(name, "submit");
    EXPECT_EQ(bars.message(), QStringLiteral("<settings.account.name_required>"));
    EXPECT_TRUE(name->property("editing").toBool()) << "the field stays open";
    // The refusal is decided in the window; nothing may reach the account port.
    EXPECT_TRUE(fixture.account->updates.empty());

    // The field is still open from the refused attempt, so the new text goes in without calling
    // `startEditing` again.
    findItem(name, QStringLiteral("settingsEditableRowField"))->setProperty("text", QStringLiteral("Ada King"));
    QMetaObject::invokeMethod(name, "submit");
    // The save ends asynchronously, and the field closes when it is done; the message and the
    // recorded update are read after that.
    ASSERT_TRUE(spinUntil([&] { return !name->property("editing").toBool(); }));
    EXPECT_EQ(bars.message(), QStringLiteral("<settings.account.name_updated>"));
    EXPECT_EQ(fixture.account->updates.back().fullName, QStringLiteral("Ada King"));
}

// One accepted invite has to disappear in two places, the card's list and the tile's badge, while
// the other invite stays in both.
TEST_F(SettingsViewsTest, AnAcceptedInviteLeavesTheCardAndTheBadge)
{
    fixture.account->user->username = QStringLiteral("ada");
    // The two invites differ on purpose: 7 has a workspace name and an inviter, while 8 has
    // neither and shows the fallbacks.
    organisation::OrganisationInvite docks = inviteWithId(7, QStringLiteral("org-2"), QStringLiteral("Docks"));
    docks.inviterName = QStringLiteral("Grace");
    fixture.workspaces->inviteList = {docks, inviteWithId(8, QStringLiteral("org-3"))};
    const auto shown = opened(QStringLiteral("account"));
    QQuickItem* content = shown->content();
    EXPECT_EQ(rowValue(content, QStringLiteral("accountUserName")), QStringLiteral("@ada"));
    QQuickItem* card = findVisibleItem(content, QStringLiteral("pendingInvitesCard"));
    ASSERT_NE(card, nullptr);
    // Rows are numbered by position and not by invite id: row 0 is invite 7, row 1 is invite 8.
    QQuickItem* unknown = findItem(card, QStringLiteral("inviteRow_1"));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(findItem(unknown, QStringLiteral("inviteWorkspaceName"))->property("text").toString(),
              QStringLiteral("<settings.invites.unknown_workspace>"));
    // Without an inviter the line still exists but is hidden, so it is looked up with `findItem`,
    // which also returns items that don't show.
    EXPECT_FALSE(findItem(unknown, QStringLiteral("inviteInviter"))->isVisible());
    EXPECT_EQ(findItem(findItem(card, QStringLiteral("inviteRow_0")), QStringLiteral("inviteInviter"))
                  ->property("text")
                  .toString(),
              QStringLiteral("<auth.invitation.invited_by|Grace>"));

    saveShot(shown->window, "PELLUM_SETTINGS_SHOTS", QStringLiteral("settings-account"));
    QMetaObject::invokeMethod(findItem(findItem(card, QStringLiteral("inviteRow_0")), QStringLiteral("inviteAccept")),
                              "press");
    ASSERT_TRUE(spinUntil([&] { return bars.message() == QLatin1String("<settings.invites.accepted>"); }));
    // The port must receive the invite's id, 7, and not its row number, 0.
    EXPECT_EQ(fixture.workspaces->accepted, (std::vector<std::int64_t>{7}));
    // Invite 8 moves up from row 1 to row 0 once 7 is gone, so it is the last row number that
    // disappears, not the accepted one.
    ASSERT_TRUE(spinUntil([&] { return findItem(card, QStringLiteral("inviteRow_1")) == nullptr; }));
    QQuickItem* badge = findVisibleItem(findItem(content, QStringLiteral("settingsTile_account")),
                                        QStringLiteral("settingsTileBadge"));
    ASSERT_NE(badge, nullptr);
    // Down from two to one. The badge is counted from the same invites as the card, so both must
    // follow the acceptance.
    EXPECT_EQ(badge->property("count").toInt(), 1);
}

// Walks through three outcomes: an owner gets an explanation and no request is sent, a cancelled
// question sends none either, and a confirmed one sends a single request, which fails.
TEST_F(SettingsViewsTest, DeletingTheAccountExplainsOwnedWorkspacesFirstAndOtherwiseEndsInItsError)
{
    // `u1` is the signed-in user of the fixture, so this workspace counts as owned and blocks the
    // deletion.
    organisation::Organisation alpha = workspaceOwnedBy(QStringLiteral("u1"));
    alpha.name = QStringLiteral("Alpha");
    fixture.workspaces->memberOf = {alpha};
    fixture.workspaces->inviteList.clear();
    {
        const auto shown = opened(QStringLiteral("account"));
        // The row turns the stored country code into a flag and a name. The two code points are
        // the regional indicators D and E, which together draw the German flag.
        EXPECT_EQ(rowValue(shown->content(), QStringLiteral("accountCountry")), QStringLiteral("\U0001F1E9\U0001F1EA Germany"));
        clickCentre(shown->window, findVisibleItem(shown->content(), QStringLiteral("settingsDangerButton")));
        QQuickItem* explanation = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            return (explanation = cardTitled(shown->content(), QStringLiteral("<settings.account.delete_owner_title>")));
        }));
        // Compares the start of the text alone: the key for a single workspace and its quoted
        // name. The argument after the comma is left open.
        EXPECT_TRUE(findItem(explanation, QStringLiteral("confirmationMessage"))
                        ->property("text")
                        .toString()
                        .startsWith(QStringLiteral("<settings.account.delete_owner_one|\"Alpha\",")));
        EXPECT_EQ(fixture.account->deletions, 0) << "no request for an owner";
        // The blocked attempt is still tracked as a failure, with its own error type to tell it
        // from a request that went wrong.
        EXPECT_EQ(lastEvent().first, QStringLiteral("account_delete_failed"));
        EXPECT_EQ(lastEvent().second.value(QStringLiteral("error_type")), QStringLiteral("owns_workspace"));
    }

    // With no workspace left to own, the same button now leads to the real question. The failure
    // set next makes the request itself the part that goes wrong.
    fixture.workspaces->memberOf.clear();
    fixture.account->deletion = user::DeleteUserResult::failure;
    const auto shown = opened(QStringLiteral("account"));
    // Opens the question and returns its card, or null if it never appears. A lambda that returns
    // a value can't hold a fatal assertion, so each caller checks the pointer.
    const auto askDeletion = [&]() -> QQuickItem* {
        clickCentre(shown->window, findVisibleItem(shown->content(), QStringLiteral("settingsDangerButton")));
        QQuickItem* question = nullptr;
        spinUntil([&] {
            return (question = cardTitled(shown->content(), QStringLiteral("<settings.account.delete_account>")));
        });
        QTest::qWait(250); // the dialog's opening transition
        return question;
    };
    QQuickItem* question = askDeletion();
    ASSERT_NE(question, nullptr);
    QMetaObject::invokeMethod(findItem(question, QStringLiteral("cancelButton")), "press");
    ASSERT_TRUE(spinUntil([&] { return lastEvent().first == QLatin1String("account_delete_cancelled"); }));
    EXPECT_EQ(fixture.account->deletions, 0);
    // Without this wait the next `askDeletion` could find the old card by its title and press a
    // button in a dialog that is on its way out.
    ASSERT_TRUE(spinUntil([&] {
        return cardTitled(shown->content(), QStringLiteral("<settings.account.delete_account>")) == nullptr;
    })) << "the question closed";
    QTest::qWait(300); // and its closing transition ended

    question = askDeletion();
    ASSERT_NE(question, nullptr);
    QMetaObject::invokeMethod(findItem(question, QStringLiteral("confirmButton")), "press");
    ASSERT_TRUE(spinUntil([&] { return bars.message() == QLatin1String("<settings.account.delete_account_failed>"); }));
    // One request in total: the cancelled round before it added none.
    EXPECT_EQ(fixture.account->deletions, 1);
    // A failure without a known reason is tracked as `unknown`, in contrast to `owns_workspace`
    // above.
    EXPECT_EQ(lastEvent().second.value(QStringLiteral("error_type")), QStringLiteral("unknown"));
}

// Two inputs that must not reach the account port: a country equal to the stored one, and a
// picture in a format that isn't accepted.
TEST_F(SettingsViewsTest, TheStoredCountryIsNotSavedAgainAndAnUnsupportedPictureIsRefused)
{
    fixture.workspaces->inviteList.clear();
    const auto shown = opened(QStringLiteral("account"));
    QQuickItem* section = findVisibleItem(shown->content(), QStringLiteral("accountSection"));
    ASSERT_NE(section, nullptr);
    // Parameters of an untyped QML function are QVariants, and `invokeMethod` matches by type, so
    // the text has to be wrapped to find the function. The lower-case `de` shows that the
    // comparison with the stored country ignores case.
    QMetaObject::invokeMethod(section, "saveCountry", Q_ARG(QVariant, QStringLiteral("de")));
    // Gives a wrongly started save the time to show up; an immediate check for no update could
    // pass too early.
    settle();
    EXPECT_TRUE(fixture.account->updates.empty()) << "the stored country";
    EXPECT_TRUE(bars.message().isEmpty());
    // The same call with another country is saved, so the silence above comes from the comparison
    // and not from a call that never arrived.
    QMetaObject::invokeMethod(section, "saveCountry", Q_ARG(QVariant, QStringLiteral("FR")));
    ASSERT_TRUE(spinUntil([&] { return bars.message() == QLatin1String("<settings.account.country_updated>"); }));
    EXPECT_EQ(fixture.account->updates.back().country, QStringLiteral("FR"));

    // Removes the folder and the picture in it when the test ends.
    QTemporaryDir folder;
    const QString gif = folder.filePath(QStringLiteral("moving.gif"));
    QFile file(gif);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("GIF89a");
    // Closing writes out the buffered bytes, so the file is complete on disk before the window may
    // read it.
    file.close();
    // Replaces the file dialog with one that answers at once. The path is captured by value, and
    // the picked file says itself that it is a GIF.
    fixture.pickImage = [gif] {
        return Future<std::shared_ptr<files::AppFile>>::ready(std::make_shared<files::ImageFile>(
            gif, QStringLiteral("moving.gif"), files::ImageContainer::gif, 8, 8));
    };
    clickCentre(shown->window, findVisibleItem(section, QStringLiteral("accountPicture")));
    ASSERT_TRUE(spinUntil([&] { return bars.message() == QLatin1String("<settings.image.unsupported>"); }));
    // The refusal comes before any upload, so the port has recorded no picture.
    EXPECT_TRUE(fixture.account->pictures.empty());
}

TEST_F(SettingsViewsTest, HelpSaysWhereToTurnAndEachLegalCardOpensItsPageOrOnlyLogs)
{
    {
        const auto shown = opened(QStringLiteral("help"));
        QQuickItem* help = findVisibleItem(shown->content(), QStringLiteral("helpSection"));
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->property("title").toString(), QStringLiteral("<settings.help.title>"));
        EXPECT_EQ(help->property("subtitle").toString(), QStringLiteral("<settings.help.subtitle>"));
        EXPECT_EQ(findVisibleItem(help, QStringLiteral("helpComingSoon"))->property("text").toString(),
                  QStringLiteral("<settings.help.coming_soon>"));
    }

    // Gives the policy a real address and leaves the terms with the bare placeholder, so the two
    // cards take different paths when tapped.
    textOverrides[QStringLiteral("settings.privacy.policy_url")] = QStringLiteral("https://legal.example/privacy");
    const auto shown = opened(QStringLiteral("privacy"));
    QQuickItem* privacy = findVisibleItem(shown->content(), QStringLiteral("privacySection"));
    ASSERT_NE(privacy, nullptr);
    EXPECT_EQ(privacy->property("title").toString(), QStringLiteral("<settings.privacy.title>"));
    QQuickItem* policy = findVisibleItem(privacy, QStringLiteral("legalCard_privacy"));
    QQuickItem* terms = findVisibleItem(privacy, QStringLiteral("legalCard_terms"));
    ASSERT_NE(policy, nullptr);
    ASSERT_NE(terms, nullptr);
    // Both positions are mapped into the pane first, since each card's own y counts from its
    // parent.
    EXPECT_LT(policy->mapToItem(privacy, QPointF()).y(), terms->mapToItem(privacy, QPointF()).y());
    EXPECT_EQ(findVisibleItem(terms, QStringLiteral("legalCardAction"))->property("text").toString(),
              QStringLiteral("<settings.privacy.terms_action>"));
    saveShot(shown->window, "PELLUM_SETTINGS_SHOTS", QStringLiteral("settings-privacy"));

    fixture.events->clear();
    clickCentre(shown->window, findVisibleItem(policy, QStringLiteral("legalCardAction")));
    // The opener is a fake that keeps the addresses, so the test sees what would be opened without
    // starting a browser.
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(QStringLiteral("https://legal.example/privacy"))});
    // Compares the name and the full set of parameters, so an extra or missing parameter fails as
    // well.
    EXPECT_EQ(lastEvent(), (std::pair<QString, QVariantMap>(QStringLiteral("legal_document_opened"),
                                                             {{QStringLiteral("document"), QStringLiteral("privacy")},
                                                              {QStringLiteral("surface"), QStringLiteral("settings")}})));

    // The terms address left to the test's table is no address: the tap is tracked and
    // logged, and the screen stays as it was.
    LogCapture log;
    clickCentre(shown->window, findVisibleItem(terms, QStringLiteral("legalCardAction")));
    // Still the single address from the policy card: the tap on the terms added none.
    EXPECT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(lastEvent().second.value(QStringLiteral("document")), QStringLiteral("terms"));
    // The placeholder text itself stands where the address should be, which is why it turns up in
    // the log line.
    EXPECT_TRUE(log.contains(QStringLiteral("SETTINGS: could not open <settings.privacy.terms_url>")));
    EXPECT_EQ(bars.message(), QString());
    EXPECT_NE(findVisibleItem(shown->content(), QStringLiteral("privacySection")), nullptr);
}

TEST_F(SettingsViewsTest, ChatDeviceRowsKeepTheirLabelsInsideTheCardOnANarrowWindow)
{
    encryption.backend->notifier.setValue(true);
    // The device list and key belong to the unlocked state. The test for the locked pane leaves
    // this flag alone.
    encryption.backend->keysReady = true;
    encryption.backend->key = QStringLiteral("K0x9 K1x9");
    // The last two arguments mark the device as the current one and as verified. The first name is
    // long on purpose, to press against the labels beside it.
    encryption.backend->devices = {deviceOf("THISDEVICE", "Pellum on the office workstation (Linux)", true),
                                   deviceOf("PHONE", "Pixel 8 (Android)", false, true)};
    for (const int width : {1100, 560}) {
        // Adds the width to failure messages, which would otherwise look the same for both turns
        // of the loop.
        SCOPED_TRACE(width);
        const auto shown = opened(QStringLiteral("chat-security"), {}, width);
        QQuickItem* card = nullptr;
        // The devices arrive after the pane is drawn. Waiting for row 1, the second and last one,
        // means that both rows are there before anything is measured.
        ASSERT_TRUE(spinUntil([&] {
            card = findVisibleItem(shown->content(), QStringLiteral("chatDevicesCard"));
            return card && findItem(card, QStringLiteral("chatDeviceRow_1"));
        }));
        // The condition is never true, so this runs the event loop for the full 200 ms; its result
        // is of no interest.
        spinUntil([] { return false; }, std::chrono::milliseconds(200)); // the layouts settle
        for (int row = 0; row < 2; ++row)
            for (const char* part : {"chatDeviceName", "chatDeviceCurrent", "chatDeviceVerification"}) {
                QQuickItem* item = findItem(findItem(card, QStringLiteral("chatDeviceRow_%1").arg(row)), part);
                // Not each row shows each part; the mark for the current device, for example, is
                // hidden on the phone's row. Hidden parts have no place worth measuring.
                if (!item->isVisible())
                    continue;
                // The parts sit at different depths in the row, so their boxes are brought into
                // the card's coordinates before they are compared with its edges.
                const QRectF box = item->mapRectToItem(card, QRectF(0, 0, item->width(), item->height()));
                EXPECT_GT(box.width(), 0) << row << part;
                EXPECT_GE(box.left(), 0) << row << part;
                // Layouts may place items at fractions of a pixel; half a pixel over the edge is
                // rounding and not an overflow.
                EXPECT_LE(box.right(), card->width() + 0.5) << row << part << " ends past the card";
            }
    }
}

// Follows the key from masked to shown to copied, and checks what each kind of device shows in its
// row.
TEST_F(SettingsViewsTest, ChatSecurityMasksTheKeyUntilShownCopiesItAndListsTheDevices)
{
    QStringList groups;
    // Builds twelve groups of four characters, K0x9 to K9x9 and then K0x9 and K1x9 again. With
    // eleven spaces between them the key is 12 * 4 + 11 = 59 characters long.
    for (int i = 0; i < 12; ++i)
        groups << QStringLiteral("K%1x9").arg(i % 10);
    const QString key = groups.join(QLatin1Char(' '));
    encryption.backend->notifier.setValue(true);
    encryption.backend->keysReady = true;
    encryption.backend->key = key;
    // Three kinds of device: the current one, a verified one, and `OLD`, which has an id and
    // nothing else.
    encryption.backend->devices = {deviceOf("THISDEVICE", "Pellum (Linux)", true),
                                   deviceOf("PHONE", "Pixel 8 (Android)", false, true), deviceOf("OLD")};
    const auto shown = opened(QStringLiteral("chat-security"));
    QQuickItem* content = shown->content();
    QQuickItem* section = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        section = findVisibleItem(content, QStringLiteral("chatSecuritySection"));
        return section && findItem(section, QStringLiteral("chatDeviceRow_2"));
    }));
    QQuickItem* keyText = findVisibleItem(section, QStringLiteral("recoveryKeyText"));
    ASSERT_NE(keyText, nullptr);
    // The mask has one bullet for each character of the key, spaces included, hence 59.
    EXPECT_EQ(keyText->property("text").toString(), QString(59, QChar(0x2022)));
    QQuickItem* toggle = findVisibleItem(section, QStringLiteral("recoveryKeyToggle"));
    EXPECT_EQ(toggle->property("tooltip").toString(), QStringLiteral("<settings.chat_security.show_key>"));

    // Returns an empty text for a part that is missing or hidden, so a mark that doesn't apply can
    // be checked by comparing with an empty string.
    const auto rowText = [&](int index, const char* part) {
        QQuickItem* item = findItem(findItem(section, QStringLiteral("chatDeviceRow_%1").arg(index)), part);
        return item && item->isVisible() ? item->property("text").toString() : QString();
    };
    // The system in brackets is cut from the shown name: `Pellum (Linux)` becomes `Pellum`.
    EXPECT_EQ(rowText(0, "chatDeviceName"), QStringLiteral("Pellum"));
    EXPECT_EQ(rowText(0, "chatDeviceCurrent"), QStringLiteral("<settings.chat_security.current_device>"));
    EXPECT_EQ(rowText(1, "chatDeviceName"), QStringLiteral("Pixel 8"));
    EXPECT_EQ(rowText(1, "chatDeviceVerification"), QStringLiteral("<settings.chat_security.verified>"));
    EXPECT_EQ(rowText(1, "chatDeviceCurrent"), QString());
    // A device without a name falls back to its id, so the row is never blank.
    EXPECT_EQ(rowText(2, "chatDeviceName"), QStringLiteral("OLD"));
    EXPECT_EQ(rowText(2, "chatDeviceVerification"), QStringLiteral("<settings.chat_security.unverified>"));
    EXPECT_EQ(findItem(findItem(section, QStringLiteral("chatDeviceRow_1")), QStringLiteral("chatDeviceIcon"))
                  ->property("name")
                  .toString(),
              QStringLiteral("smartphone"));
    // Counted once the list is complete: three rows make one view and not three.
    EXPECT_EQ(encryption.named("chat_devices_viewed").size(), 1u);
    saveShot(shown->window, "PELLUM_SETTINGS_SHOTS", QStringLiteral("settings-chat-security"));

    QMetaObject::invokeMethod(toggle, "press");
    EXPECT_EQ(keyText->property("text").toString(), key);
    EXPECT_EQ(encryption.named("recovery_key_revealed").size(), 1u);
    QMetaObject::invokeMethod(findVisibleItem(section, QStringLiteral("recoveryKeyCopy")), "press");
    // The clipboard gets the key as it is, with its spaces, and never the mask.
    EXPECT_EQ(encryption.clipboard->content, key);
    // The copy is flagged as secret, and the snackbar below goes with it by telling the user that
    // the clipboard gets cleared.
    EXPECT_TRUE(encryption.clipboard->secret);
    EXPECT_EQ(bars.message(), QStringLiteral("<settings.chat_security.key_copied_cleared>"));
}

//! The key and its mask stay whole in their box: on one line in a wide pane, and wrapped
//! (the key between its groups) in the pane of a 560 px window, the box growing with them.
TEST_F(SettingsViewsTest, TheRecoveryKeyStaysWholeInItsBoxOnANarrowWindow)
{
    // Twelve groups of four and eleven spaces, 59 characters again, so the mask compared below has
    // 59 bullets.
    QStringList groups;
    for (int i = 0; i < 12; ++i)
        groups << QStringLiteral("Q%1w7").arg(i % 10);
    const QString key = groups.join(QLatin1Char(' '));
    encryption.backend->notifier.setValue(true);
    encryption.backend->keysReady = true;
    encryption.backend->key = key;
    for (const int width : {1100, 560}) {
        SCOPED_TRACE(width);
        const auto shown = opened(QStringLiteral("chat-security"), {}, width);
        QQuickItem* keyText = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (keyText = findVisibleItem(shown->content(), QStringLiteral("recoveryKeyText"))); }));
        // The text's direct parent is the frame that has to grow when the text wraps, so it is
        // what the text is measured against.
        QQuickItem* box = keyText->parentItem();
        // The order matters: the pane opens masked, and the one press in the second turn reveals
        // the key. Turned round, the press would come before the masked check.
        for (const bool masked : {true, false}) {
            SCOPED_TRACE(masked ? "masked" : "shown");
            if (!masked)
                QMetaObject::invokeMethod(findVisibleItem(shown->content(), QStringLiteral("recoveryKeyToggle")), "press");
            ASSERT_EQ(keyText->property("text").toString(), masked ? QString(59, QChar(0x2022)) : key);
            spinUntil([] { return false; }, std::chrono::milliseconds(100)); // the layouts settle
            // A shortened text could fit its box and still lose part of the key, so fitting alone
            // is not enough.
            EXPECT_FALSE(keyText->property("truncated").toBool());
            const QRectF text = keyText->mapRectToItem(box, QRectF(0, 0, keyText->width(), keyText->height()));
            EXPECT_GE(text.top(), 0);
            EXPECT_LE(text.bottom(), box->height() + 0.5) << "the text runs past its box";
            const int lines = keyText->property("lineCount").toInt();
            // Mask and key are held to the same rule, although the mask has no spaces to break at.
            if (width == 1100)
                EXPECT_EQ(lines, 1);
            else
                EXPECT_GT(lines, 1);
        }
        // Taken after the inner loop, so the picture has the key revealed and wrapped.
        if (width == 560)
            saveShot(shown->window, "PELLUM_SETTINGS_SHOTS", QStringLiteral("settings-chat-security-560"));
    }
}

// `keysReady`, the key and the devices keep the fixture's starting values, which makes this the
// locked state with an empty list.
TEST_F(SettingsViewsTest, ChatSecurityOffersTheRecoveryKeyWhileLockedAndSaysSoWhenNoDeviceIsListed)
{
    encryption.backend->notifier.setValue(true);
    const auto shown = opened(QStringLiteral("chat-security"));
    QQuickItem* section = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        section = findVisibleItem(shown->content(), QStringLiteral("chatSecuritySection"));
        return section && findVisibleItem(section, QStringLiteral("verifyRecoveryKey"));
    }));
    EXPECT_NE(findVisibleItem(section, QStringLiteral("recoveryKeyLocked")), nullptr);
    // The locked notice replaces the key's row; showing both would offer a key that can't be read
    // yet.
    EXPECT_EQ(findVisibleItem(section, QStringLiteral("recoveryKeyRow")), nullptr);
    EXPECT_NE(findVisibleItem(section, QStringLiteral("chatNoDevices")), nullptr);
}

// Tab goes round each section of the settings as it reads: the navigation down its column,
// then the open section from its header down, and stays inside the window.
TEST_F(SettingsViewsTest, TabFollowsTheReadingOrderOfEachSection)
{
    // The empty name opens no section, so that turn goes round the navigation beside the blank
    // pane.
    for (const char* section : {"", "account", "workspace", "team", "chat-networks", "chat-security", "privacy", "help"}) {
        SCOPED_TRACE(section);
        auto made = opened(QString::fromLatin1(section));
        // Key focus goes to the active window, so the Tab order can't be walked before the window
        // is active.
        made->window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(made->window));
        QQuickItem* panel = findItem(made->content(), QStringLiteral("settingsPanel"));
        ASSERT_NE(panel, nullptr);
        // The controls in the order Tab reaches them, for one full round. Their names are joined
        // below so that a failure prints the order found.
        const QList<QQuickItem*> cycle = tabCycle(made->window, made->screen);
        const std::string order = objectNames(cycle).join(u' ').toStdString();
        // With fewer stops an order would say little, and the focus call further down needs a
        // second entry.
        ASSERT_GE(cycle.size(), 3) << order;
        for (QQuickItem* control : cycle)
            EXPECT_TRUE(panel->isAncestorOf(control)) << "Tab left the window for " << control->objectName().toStdString();
        // A closed round must step back once, from its last control to its first. A second step
        // back means that some control is out of reading order.
        EXPECT_EQ(stepsAgainstReadingOrder(cycle), 1) << order;
        // Focus is given with the Tab reason, so controls that mark focus for keyboard users alone
        // draw it in the picture.
        cycle.value(1)->forceActiveFocus(Qt::TabFocusReason);
        saveShot(made->window, "PELLUM_SETTINGS_SHOTS", QStringLiteral("settings-tab-") + QString::fromLatin1(section));
    }
}

// A small window with the kit's parts and no ports behind them. Both handlers add to `saves` with
// a prefix naming their row and return `answer`, so the test reads what was sent and decides from
// outside whether a save is taken. The `elsewhere` rectangle is a place to tap outside the rows.
const char* kKitQml = R"(
import QtQuick
import QtQuick.Layouts
import Pellum.Ui
Window {
    width: 600
    height: 500
    visible: true
    property var saves: []
    property var answer: false
    SettingsPane {
        objectName: "pane"
        anchors.fill: parent
        showTitle: false
        SettingsCard {
            SettingsEditableRow {
                objectName: "emptyRow"
                label: "User name"
                value: ""
                saveHandler: function (text) { saves = saves.concat(["user:" + text]); return answer }
            }
            SettingsEditableRow {
                objectName: "nameRow"
                label: "Full name"
                value: "Ada"
                saveHandler: function (text) { saves = saves.concat(["name:" + text]); return answer }
            }
        }
        Rectangle { objectName: "elsewhere"; Layout.fillWidth: true; implicitHeight: 80; color: "transparent" }
    }
}
)";

// Takes one row through its whole cycle: unchanged text closes without a save, a refused save
// stays open, and a tap elsewhere submits again and closes.
TEST(SettingsKitTest, TheEditableRowSavesOnlyChangesAndStaysOpenOnARefusal)
{
    QQmlEngine engine;
    // Lets the engine find `Pellum.Ui` among the program's resources; without it the import fails
    // and no window is created.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(kKitQml, QUrl(QStringLiteral("qrc:/settings-kit-test.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    // Mouse clicks need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QQuickItem* content = window->contentItem();
    EXPECT_FALSE(findItem(content, QStringLiteral("settingsPaneHeader"))->isVisible())
        << "no title shown, no subtitle, no action: no header";

    QQuickItem* empty = findItem(content, QStringLiteral("emptyRow"));
    QQuickItem* shown = findItem(empty, QStringLiteral("settingsEditableRowShown"));
    // The kit's own placeholder in plain words, as this test has no table of text keys behind it.
    EXPECT_EQ(findItem(shown, QStringLiteral("settingsRowValue"))->property("text").toString(),
              QStringLiteral("Not set"));
    clickCentre(window, shown);
    ASSERT_TRUE(empty->property("editing").toBool());
    QQuickItem* emptyField = findItem(empty, QStringLiteral("settingsEditableRowField"));
    // The placeholder belongs to the display; copied into the field, it could be saved as the
    // user's name.
    EXPECT_EQ(emptyField->property("text").toString(), QString()) << "an empty value opens an empty field";

    // The same text with spaces around it closes without a save.
    QQuickItem* name = findItem(content, QStringLiteral("nameRow"));
    QMetaObject::invokeMethod(name, "startEditing");
    QQuickItem* field = findItem(name, QStringLiteral("settingsEditableRowField"));
    // Trimmed, this is `Ada`, the value the row already has, so there is nothing to save.
    field->setProperty("text", QStringLiteral("  Ada "));
    QMetaObject::invokeMethod(name, "submit");
    EXPECT_FALSE(name->property("editing").toBool());
    EXPECT_TRUE(root->property("saves").toStringList().isEmpty());

    // A refused save keeps the field open, enabled and holding the typed text.
    QMetaObject::invokeMethod(name, "startEditing");
    field->setProperty("text", QStringLiteral(" Grace "));
    QMetaObject::invokeMethod(name, "submit");
    // The handler gets the trimmed `Grace`, while the field below keeps the spaces as typed.
    EXPECT_EQ(root->property("saves").toStringList(), QStringList{"name:Grace"});
    EXPECT_TRUE(name->property("editing").toBool());
    // The refusal has to end the saving state too, or the field would stay locked and the user
    // could not try again.
    EXPECT_FALSE(name->property("saving").toBool());
    EXPECT_TRUE(field->property("enabled").toBool());
    EXPECT_EQ(field->property("text").toString(), QStringLiteral(" Grace "));

    // A tap outside the open field submits it; this time the save is taken.
    root->setProperty("answer", true);
    clickCentre(window, findItem(content, QStringLiteral("elsewhere")));
    // The same text goes out twice, because the refused save left the row's value at `Ada` and
    // `Grace` still counts as a change. No `user:` entry appears, as the text of the empty row
    // never changed.
    EXPECT_EQ(root->property("saves").toStringList(), (QStringList{"name:Grace", "name:Grace"}));
    EXPECT_FALSE(name->property("editing").toBool());
}

} // namespace settings_views_test
} // namespace pellum::test
