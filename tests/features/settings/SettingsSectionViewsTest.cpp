// The settings sections of the chat networks, the workspace and its team as QML draws them
// inside the window, over fake ports.
#include "features/chat/configuration/ChatNetworkList.h"
#include "features/onboarding/OrganisationController.h"
#include "tests/features/settings/SettingsViewRig.h"

#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

namespace pellum::test {
namespace settings_views_test {

TEST_F(SettingsViewsTest, ChatNetworksShowsItsOwnListForTheSettingsOnlyOnceTheKeysAreHere)
{
    // Both flags are needed for the list to show. With the notifier alone, as in the next test,
    // the recovery card takes the section's place.
    encryption.backend->notifier.setValue(true);
    encryption.backend->keysReady = true;
    auto shown = opened(QStringLiteral("chat-networks"));
    QQuickItem* section = nullptr;
    // opened() waits for the settings controller but not for the chat gate, so the section may not
    // exist yet. It is looked up afresh on each pass.
    ASSERT_TRUE(spinUntil([&] {
        section = findVisibleItem(shown->content(), QStringLiteral("chatNetworksSection"));
        return section && findVisibleItem(section, QStringLiteral("chatNetworkConnect"));
    })) << "no linked account: the connect row";
    // The text port of the fakes answers with the key in angle brackets, followed by a bar and the
    // arguments where there are some. The expectations therefore check which key is used, whatever
    // the translation says.
    EXPECT_EQ(section->property("title").toString(), QStringLiteral("<settings.chat_networks.title>"));
    EXPECT_EQ(section->property("subtitle").toString(), QStringLiteral("<settings.chat_networks.subtitle>"));
    // QPointer turns null when its object is destroyed, which is how the end of this test sees
    // that the list is gone. A raw pointer would be left dangling.
    QPointer<chat::ChatNetworkList> list = section->property("list").value<chat::ChatNetworkList*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->surface(), QStringLiteral("settings"));
    EXPECT_TRUE(list->loaded());
    saveShot(shown->window, "PELLUM_SETTINGS_SHOTS", QStringLiteral("settings-chat-networks"));

    // The request is made on the list itself, not through a click. The surface in the recorded
    // event shows that the list was created for the settings.
    list->request(QStringLiteral("telegram"));
    const auto requested = encryption.named("chat_network_requested");
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0].second, (EncryptionRig::Properties{{"network", "telegram"}, {"surface", "settings"}}));

    // Another section ends the list with the section.
    navigationOf(shown->screen)->select(QStringLiteral("help"));
    // An object released with deleteLater() goes away only when its DeferredDelete event is
    // delivered, and processing events by hand does not ensure that. Each pass therefore sends
    // those events itself.
    EXPECT_TRUE(spinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return list.isNull();
    }));
}

TEST_F(SettingsViewsTest, ChatNetworksAsksForTheRecoveryKeyWhileTheChatsAreLocked)
{
    encryption.backend->notifier.setValue(true);
    const auto shown = opened(QStringLiteral("chat-networks"));
    ASSERT_TRUE(spinUntil([&] { return findVisibleItem(shown->content(), QStringLiteral("chatEncryptionGateCard")); }));
    // findItem() also returns hidden items, so this fails for a section that was created behind
    // the card and merely hidden.
    EXPECT_EQ(findItem(shown->content(), QStringLiteral("chatNetworksSection")), nullptr);
    // The card keeps a pane's inset from the edges of the window's content column.
    QQuickItem* content = findVisibleItem(shown->content(), QStringLiteral("settingsContent"));
    ASSERT_NE(content, nullptr);
    QQuickItem* card = findVisibleItem(content, QStringLiteral("chatEncryptionGateCard"));
    // The card can be found before layout has given it a size, and the edges measured below would
    // mean nothing at a width of zero.
    ASSERT_TRUE(spinUntil([&] { return card->width() > 0; }));
    // The card's own rectangle is mapped into the content column so that both are measured from
    // the same corner. In a column 600 wide the card would have to lie between 24 and 576.
    const QRectF box = card->mapRectToItem(content, QRectF(0, 0, card->width(), card->height()));
    EXPECT_GE(box.left(), 24);
    EXPECT_LE(box.right(), content->width() - 24);
    EXPECT_GE(box.top(), 24);
}

TEST_F(SettingsViewsTest, TheWorkspaceSectionShowsItsRowsRefusesAnEmptyNameAndSavesAnother)
{
    // These values are set before opened() so that they are in place when the section loads. The
    // country code has no name to show, which makes the row fall back to the code itself.
    fixture.workspaces->current->country = QStringLiteral("XQ");
    fixture.workspaces->current->createdBy = QStringLiteral("u1");
    // Noon keeps the expected day stable: a shift of up to eleven hours between time zones still
    // leaves it at 7 March.
    fixture.workspaces->current->createdAt = QDateTime(QDate(2025, 3, 7), QTime(12, 0));
    const auto shown = opened(QStringLiteral("workspace"));
    QQuickItem* content = shown->content();
    QQuickItem* section = findVisibleItem(content, QStringLiteral("workspaceSection"));
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->property("title").toString(), QStringLiteral("<settings.workspace.title>"));
    EXPECT_EQ(rowValue(section, QStringLiteral("workspaceLocation")), QStringLiteral("XQ")) << "no such country";
    // The creator is the signed-in user, so the name is wrapped in the text for "you" instead of
    // standing alone.
    EXPECT_EQ(findItem(section, QStringLiteral("workspaceCreatorName"))->property("text").toString(),
              QStringLiteral("<settings.workspace.you|Ada Lovelace>"));
    EXPECT_EQ(rowValue(section, QStringLiteral("workspaceCreatedOn")), QStringLiteral("7 March 2025"));
    EXPECT_EQ(findItem(section, QStringLiteral("workspaceLogo"))->property("size").toReal(), 48);
    saveShot(shown->window, "PELLUM_SETTINGS_SHOTS", QStringLiteral("settings-workspace"));

    QQuickItem* name = findItem(section, QStringLiteral("workspaceName"));
    // The row is driven through its QML functions, called by name. They run before invokeMethod()
    // returns, so the refusal below can be checked without waiting.
    QMetaObject::invokeMethod(name, "startEditing");
    QQuickItem* field = findItem(name, QStringLiteral("settingsEditableRowField"));
    // Two spaces instead of an empty text show that the name is judged by what is left after
    // trimming.
    field->setProperty("text", QStringLiteral("  "));
    QMetaObject::invokeMethod(name, "submit");
    EXPECT_EQ(bars.message(), QStringLiteral("<settings.workspace.name_required>"));
    EXPECT_TRUE(name->property("editing").toBool()) << "the field stays open";
    EXPECT_TRUE(fixture.workspaces->saved.empty());

    field->setProperty("text", QStringLiteral("Docks North"));
    QMetaObject::invokeMethod(name, "submit");
    // Unlike the refusal, an accepted name goes through the workspace port, so the end of editing
    // is awaited before the message and the recorded call are read.
    ASSERT_TRUE(spinUntil([&] { return !name->property("editing").toBool(); }));
    EXPECT_EQ(bars.message(), QStringLiteral("<settings.workspace.name_updated>"));
    ASSERT_EQ(fixture.workspaces->saved.size(), 1u);
    EXPECT_EQ(fixture.workspaces->saved[0].first.name, QStringLiteral("Docks North"));
    EXPECT_EQ(fixture.workspaces->saved[0].second, std::nullopt);
}

// The question is answered three times: cancelled, confirmed with a failing backend, and confirmed
// with a working one. The fake records the attempt even when it fails, so the count of deletions
// goes 0, 1, 2, and it is the router that tells success from failure.
TEST_F(SettingsViewsTest, DeletingTheWorkspaceAsksFirstAndOnlyADeletionLeavesForTheSplash)
{
    const auto shown = opened(QStringLiteral("workspace"));
    QQuickItem* content = shown->content();
    const QString title = QStringLiteral("<settings.workspace.delete>");
    // Opens the question through the button and returns its card, or null if none appears in time.
    // Fatal assertions cannot be used in a lambda that returns a value, so each caller asserts on
    // the result itself.
    const auto ask = [&]() -> QQuickItem* {
        clickCentre(shown->window, findVisibleItem(findItem(content, QStringLiteral("workspaceDangerZone")),
                                                   QStringLiteral("settingsDangerButton")));
        QQuickItem* question = nullptr;
        // The assignment inside the condition is intended: it keeps the card that ended the wait.
        // A timeout leaves the pointer null.
        spinUntil([&] { return (question = cardTitled(content, title)); });
        QTest::qWait(250); // the dialog's opening transition
        return question;
    };
    // Must run between two questions. They share one title, so the next ask() could otherwise find
    // the card that is still closing and press a button on it.
    const auto closed = [&] {
        EXPECT_TRUE(spinUntil([&] { return cardTitled(content, title) == nullptr; }));
        QTest::qWait(300); // and its closing transition
    };

    QQuickItem* question = ask();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(findItem(question, QStringLiteral("confirmationMessage"))->property("text").toString(),
              QStringLiteral("<settings.workspace.delete_message|Harbour Supplies>"));
    QMetaObject::invokeMethod(findItem(question, QStringLiteral("cancelButton")), "press");
    // The event is the sign that the cancellation has been handled. Checking the deletions before
    // it arrives would prove nothing.
    ASSERT_TRUE(spinUntil([&] { return lastEvent().first == QLatin1String("workspace_delete_cancelled"); }));
    EXPECT_EQ(lastEvent().second, (QVariantMap{{QStringLiteral("org_uid"), QStringLiteral("org-1")},
                                               {QStringLiteral("org_name"), QStringLiteral("Harbour Supplies")}}));
    EXPECT_TRUE(fixture.workspaces->deleted.empty());
    closed();

    // The outcome is switched while the window is open, and it decides how the fake answers the
    // next confirmation.
    fixture.workspaces->outcome = Outcome::fail;
    question = ask();
    ASSERT_NE(question, nullptr);
    QMetaObject::invokeMethod(findItem(question, QStringLiteral("confirmButton")), "press");
    ASSERT_TRUE(spinUntil([&] { return bars.message() == QLatin1String("<settings.workspace.delete_failed>"); }));
    EXPECT_EQ(fixture.workspaces->deleted.size(), 1u);
    // A failed deletion must leave the user in the settings, so no navigation may have been asked
    // for.
    EXPECT_TRUE(shown->router()->property("calls").toStringList().isEmpty());
    closed();

    fixture.workspaces->outcome = Outcome::succeed;
    question = ask();
    ASSERT_NE(question, nullptr);
    QMetaObject::invokeMethod(findItem(question, QStringLiteral("confirmButton")), "press");
    ASSERT_TRUE(spinUntil([&] { return !shown->router()->property("calls").toStringList().isEmpty(); }));
    // Comparing the whole list also shows that neither the cancelled nor the failed attempt
    // navigated, and that the successful one did so once.
    EXPECT_EQ(shown->router()->property("calls").toStringList(), QStringList{"go /splash"});
    EXPECT_EQ(fixture.workspaces->deleted.size(), 2u);
}

TEST_F(SettingsViewsTest, TheTeamListsMembersWithTheirPillsAndInvitesAndRevokesWithoutAsking)
{
    const auto memberOf = [](const QString& uid, const QString& name, bool superadmin, std::optional<QString> role) {
        user::OrganisationUser member;
        member.user = uid;
        member.users.uid = uid;
        member.users.fullName = name;
        member.users.email = uid + QStringLiteral("@example.com");
        member.superadmin = superadmin;
        member.designation = std::move(role);
        return member;
    };
    // The three members cover the choice of the pill. The first has a designation but shows as
    // admin, because superadmin outranks it; the second shows the designation; the third has
    // neither and falls back to the plain member text. The second one's name is 80 letters without
    // a space, for the line count below.
    fixture.account->memberList = {memberOf(QStringLiteral("u1"), QStringLiteral("Ada Lovelace"), true, QStringLiteral("Founder")),
                                   memberOf(QStringLiteral("u2"), QString(80, QLatin1Char('G')), false, QStringLiteral("Buyer")),
                                   memberOf(QStringLiteral("u3"), QStringLiteral("Alan"), false, std::nullopt)};
    organisation::OrganisationInvite buyer = inviteWithId(11, QStringLiteral("org-1"));
    buyer.email = QStringLiteral("bob@example.com");
    buyer.designation = QStringLiteral("Buyer");
    organisation::OrganisationInvite plain = inviteWithId(12, QStringLiteral("org-1"));
    plain.email = QStringLiteral("eve@example.com");
    fixture.workspaces->team = {buyer, plain};
    const auto shown = opened(QStringLiteral("team"));
    QQuickItem* section = findVisibleItem(shown->content(), QStringLiteral("teamSection"));
    ASSERT_NE(section, nullptr);
    EXPECT_NE(findVisibleItem(section, QStringLiteral("teamInvite")), nullptr) << "the invite action";
    EXPECT_EQ(findVisibleItem(section, QStringLiteral("teamEmpty")), nullptr);
    // Reads one part of a numbered row. A missing part and a hidden one both give an empty string,
    // so expecting QString() means that nothing is displayed there, however the row achieves it.
    const auto text = [&](const QString& row, const char* part) {
        QQuickItem* item = findItem(findItem(section, row), part);
        return item && item->isVisible() ? item->property("text").toString() : QString();
    };
    EXPECT_EQ(text(QStringLiteral("teamMember_0"), "teamMemberPill"), QStringLiteral("<settings.team.admin>"));
    EXPECT_EQ(text(QStringLiteral("teamMember_1"), "teamMemberPill"), QStringLiteral("Buyer"));
    EXPECT_EQ(text(QStringLiteral("teamMember_2"), "teamMemberPill"), QStringLiteral("<settings.team.member>"));
    EXPECT_EQ(text(QStringLiteral("teamMember_1"), "teamMemberEmail"), QStringLiteral("u2@example.com"));
    // The long name has to be cut to fit, since wrapping it would make the row taller than its
    // neighbours.
    EXPECT_EQ(findItem(findItem(section, QStringLiteral("teamMember_1")), QStringLiteral("teamMemberName"))
                  ->property("lineCount")
                  .toInt(),
              1);
    EXPECT_EQ(text(QStringLiteral("teamInvite_0"), "teamInviteDesignation"), QStringLiteral("Buyer"));
    EXPECT_EQ(text(QStringLiteral("teamInvite_1"), "teamInviteDesignation"), QString()) << "no designation line";
    saveShot(shown->window, "PELLUM_SETTINGS_SHOTS", QStringLiteral("settings-team"));

    // Rows are numbered from zero, so this is the second invite, the one with id 12. Using the
    // second shows that the button passes on its own row's id and not simply the first.
    QMetaObject::invokeMethod(findItem(findItem(section, QStringLiteral("teamInvite_1")), QStringLiteral("teamRevoke")),
                              "press");
    ASSERT_TRUE(spinUntil([&] { return bars.message() == QLatin1String("<settings.team.revoked>"); }));
    ASSERT_EQ(fixture.workspaces->revoked.size(), 1u);
    EXPECT_EQ(fixture.workspaces->revoked[0].first, 12);
    // Checked after the revocation has been reported, when a question would already have had its
    // chance to appear.
    EXPECT_EQ(cardTitled(shown->content(), QStringLiteral("<settings.team.revoke>")), nullptr) << "nothing asked";
}

// Nothing is prepared here on purpose. SetUp() fills inviteList with invites of other workspaces,
// and those must not count as this team's.
TEST_F(SettingsViewsTest, AnEmptyTeamSaysSo)
{
    const auto shown = opened(QStringLiteral("team"));
    QQuickItem* empty = findVisibleItem(shown->content(), QStringLiteral("teamEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->property("text").toString(), QStringLiteral("<settings.team.empty>"));
}

TEST_F(SettingsViewsTest, TheInviteDialogChecksTheAddressOnSubmitAndKeepsWhatWasTypedWhenTheSendFails)
{
    const auto shown = opened(QStringLiteral("team"));
    QQuickItem* content = shown->content();
    clickCentre(shown->window, findVisibleItem(content, QStringLiteral("teamInvite")));
    QQuickItem* form = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (form = findVisibleItem(content, QStringLiteral("teamInviteForm"))); }));
    EXPECT_LE(form->width(), 420 - 48);
    QQuickItem* email = findItem(form, QStringLiteral("inviteEmail"));
    QQuickItem* designation = findItem(form, QStringLiteral("inviteDesignation"));
    QQuickItem* submit = findItem(form, QStringLiteral("inviteSubmit"));
    EXPECT_EQ(email->property("errorText").toString(), QString()) << "nothing is checked before a submit";
    // The button ignores presses closer than half a second to the last one.
    const auto press = [&] {
        // The wait of 520 ms comes before the press, so it clears the half second counted from
        // whichever press went before, including one from an earlier step.
        QTest::qWait(520);
        QMetaObject::invokeMethod(submit, "press");
    };

    // The address has an @ but no dot in its domain, which is enough for the form to refuse it
    // without calling the port.
    email->setProperty("text", QStringLiteral("bob@example"));
    press();
    EXPECT_EQ(email->property("errorText").toString(), QStringLiteral("<user_invites.invalid_email>"));
    EXPECT_TRUE(fixture.workspaces->created.empty());

    // This round sends a valid address and lets the backend fail. It shows that the earlier error
    // text is cleared and that the form survives with its contents.
    fixture.workspaces->outcome = Outcome::fail;
    email->setProperty("text", QStringLiteral("  Bob@Example.COM "));
    designation->setProperty("text", QStringLiteral("Buyer"));
    press();
    ASSERT_TRUE(spinUntil([&] { return bars.message() == QLatin1String("<user_invites.create_failed>"); }));
    EXPECT_EQ(email->property("errorText").toString(), QString());
    EXPECT_NE(findVisibleItem(content, QStringLiteral("teamInviteForm")), nullptr) << "the dialog stays";
    EXPECT_EQ(email->property("text").toString(), QStringLiteral("  Bob@Example.COM "));
    EXPECT_EQ(designation->property("text").toString(), QStringLiteral("Buyer"));

    // Neither field is touched before this press, so it succeeds only if the form really kept its
    // contents.
    fixture.workspaces->outcome = Outcome::succeed;
    press();
    ASSERT_TRUE(spinUntil([&] { return bars.message() == QLatin1String("<user_invites.create_success>"); }));
    EXPECT_TRUE(spinUntil([&] { return findVisibleItem(content, QStringLiteral("teamInviteForm")) == nullptr; }));
    // One entry is the failed attempt and the other the successful one. The refused address added
    // none.
    ASSERT_EQ(fixture.workspaces->created.size(), 2u);
    EXPECT_EQ(fixture.workspaces->created.back().email, QStringLiteral("bob@example.com"));
    EXPECT_EQ(fixture.workspaces->created.back().designation, QStringLiteral("Buyer"));
}

TEST_F(SettingsViewsTest, ANewWorkspaceFromTheWorkspaceMenuIsMadeWithItsLogoAndRestartsAtTheSplash)
{
    workspaceCreation.state.get().reset();
    // The directory and the picture in it are deleted when this object goes out of scope, so it
    // has to last for the whole test.
    QTemporaryDir folder;
    const QString logo = folder.filePath(QStringLiteral("logo.png"));
    QImage square(8, 8, QImage::Format_RGB32);
    square.fill(Qt::darkCyan);
    ASSERT_TRUE(square.save(logo, "PNG"));
    // Stands in for the system's file dialog and answers at once with the picture written above.
    // The path is captured by value, so the lambda does not depend on the local variable.
    fixture.pickImage = [logo] {
        return Future<std::shared_ptr<files::AppFile>>::ready(
            std::make_shared<files::ImageFile>(logo, QStringLiteral("logo.png"), files::ImageContainer::png, 64, 64));
    };
    const auto shown = opened();
    QQuickItem* content = shown->content();
    QVariant made;
    // An untyped QML function returns a QVariant, and invokeMethod() needs a return argument of
    // that type to match it. The value itself is not used.
    QMetaObject::invokeMethod(shown->screen, "openCreateWorkspace", Q_RETURN_ARG(QVariant, made));
    QQuickItem* form = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (form = findVisibleItem(content, QStringLiteral("createWorkspaceForm"))); }));
    EXPECT_LE(form->width(), 440 - 48);
    auto* organisation = form->property("organisation").value<onboarding::OrganisationController*>();
    ASSERT_NE(organisation, nullptr);
    EXPECT_FALSE(organisation->suggestName());

    // An empty name is refused by the form before anything is sent.
    QQuickItem* submit = findItem(form, QStringLiteral("createWorkspaceSubmit"));
    QMetaObject::invokeMethod(submit, "press");
    // Nothing is expected to happen, so there is no condition to wait for. Pending events are run
    // first, so that a request on its way would show up in the check.
    settle();
    EXPECT_TRUE(workspaceCreation.accounts->created.empty());

    clickCentre(shown->window, findVisibleItem(form, QStringLiteral("createWorkspaceLogo")));
    // The chosen file reaches the controller through a future, so the path is awaited instead of
    // read straight after the click.
    ASSERT_TRUE(spinUntil([&] { return organisation->logoPath() == logo; }));
    findItem(form, QStringLiteral("workspaceNameField"))->setProperty("text", QStringLiteral("Second"));
    // Setting the text from code is not the same as typing, so the controller is told of the name
    // directly and does not depend on which signal of the field carries it.
    organisation->nameChanged(QStringLiteral("Second"));

    // A refusal of the backend keeps the form with the error it gave.
    workspaceCreation.accounts->createFailure = "the name is taken";
    QTest::qWait(520); // past the button's guard against double presses
    QMetaObject::invokeMethod(submit, "press");
    ASSERT_TRUE(spinUntil([&] { return bars.message() == QLatin1String("the name is taken"); }));
    EXPECT_NE(findVisibleItem(content, QStringLiteral("createWorkspaceForm")), nullptr);
    EXPECT_TRUE(shown->router()->property("calls").toStringList().isEmpty());

    workspaceCreation.accounts->createFailure.reset();
    QTest::qWait(520);
    QMetaObject::invokeMethod(submit, "press");
    // Navigation is the last sign awaited: once it has been asked for, the creation has been
    // recorded and the checks below can read it.
    ASSERT_TRUE(spinUntil([&] { return !shown->router()->property("calls").toStringList().isEmpty(); }));
    EXPECT_EQ(shown->router()->property("calls").toStringList(), QStringList{"go /splash"});
    // The refused attempt and the accepted one are both recorded. The press with an empty name did
    // not get this far, or there would be three.
    ASSERT_EQ(workspaceCreation.accounts->created.size(), 2u);
    EXPECT_EQ(workspaceCreation.accounts->created.back().name, QStringLiteral("Second"));
    // The test does not enter a country, so this value reaches the request without the user's
    // help.
    EXPECT_EQ(workspaceCreation.accounts->created.back().country, QStringLiteral("DE"));
    EXPECT_EQ(workspaceCreation.accounts->created.back().logoPath, logo);
    const analytics::AnalyticsProperties* event = workspaceCreation.event(QStringLiteral("workspace_created"));
    ASSERT_NE(event, nullptr);
    // The surface tells this workspace apart from one made during onboarding, which uses the same
    // controller.
    EXPECT_EQ(event->value(QStringLiteral("surface")), QStringLiteral("settings"));
    EXPECT_TRUE(spinUntil([&] { return findVisibleItem(content, QStringLiteral("createWorkspaceForm")) == nullptr; }));
}

} // namespace settings_views_test
} // namespace pellum::test
