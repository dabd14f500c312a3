// The settings controller over fake account services: its snapshot, its
// callbacks, each operation's result and event, and nothing after it is
// disposed.
#include "features/settings/SettingsController.h"
#include "tests/features/settings/SettingsFakes.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace pellum::test {
namespace settings_controller_test {

using settingsui::SettingsController;

// Every test here starts with user u1 signed in and workspace org-1 owned by that same user, so
// the controller counts as admin unless a test swaps the workspace. A test arranges the fakes,
// builds the controller with started(), acts through it, and then reads what the fakes recorded.
class SettingsControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture.account->user = signedInUser();
        fixture.workspaces->current = workspaceOwnedBy(QStringLiteral("u1"));
    }

    // The start-up snapshot is read from the fakes during this call, so anything it should contain
    // must be set beforehand. Later changes to the fakes reach the controller only through a
    // registered callback or through an operation that reloads.
    std::unique_ptr<SettingsController> started()
    {
        auto controller = std::make_unique<SettingsController>(fixture.ports());
        await(controller->initialize());
        return controller;
    }

    //! A file of a few bytes in the test's folder (the picked files must exist).
    QString file(const QString& name)
    {
        // The path lies in the temporary folder, so the file goes away with the fixture and the
        // same name can be used by several tests.
        const QString path = folder.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("image");
        return path;
    }

    // Searches from the newest event backwards, so after two events of one name the second is
    // returned. When there is none the test is marked failed but goes on with an empty map, and
    // the checks on its values then fail as well.
    QVariantMap lastEventOf(const QString& name) const
    {
        for (auto it = fixture.events->rbegin(); it != fixture.events->rend(); ++it)
            if (it->first == name)
                return it->second;
        ADD_FAILURE() << "no event " << name.toStdString();
        return {};
    }

    // The port functions made by this object point back to it, so it has to outlive the
    // controllers. It does, because controllers are locals of a test body and are destroyed before
    // the fixture's members.
    SettingsFixturePorts fixture;
    QTemporaryDir folder;
};

TEST_F(SettingsControllerTest, StartingLoadsTheSnapshotRegistersCallbacksAndPullsInvites)
{
    // Three invites, the middle one without an id. The controller has to drop that one, which is
    // why two are expected further down.
    fixture.workspaces->inviteList
        = {inviteWithId(7, QStringLiteral("org-2")), inviteWithId(std::nullopt, QStringLiteral("org-3")),
           inviteWithId(8, QStringLiteral("org-4"))};
    fixture.workspaces->team = {inviteWithId(20, QStringLiteral("org-1"))};
    // Makes the invite pull answer that something changed, which is what must lead to a second
    // read of the team's invites.
    fixture.workspaces->inviteSyncChanged = true;
    auto controller = started();
    // The pull of invites need not be over when initialize() ends, so the counts below are read
    // only after the pending work has run.
    settle();

    EXPECT_EQ(fixture.starts, 1);
    ASSERT_TRUE(controller->user());
    EXPECT_EQ(controller->userFullName(), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(controller->preferredCountry(), QStringLiteral("DE"));
    EXPECT_EQ(controller->workspaceName(), QStringLiteral("Harbour Supplies"));
    ASSERT_EQ(controller->pendingInvites().size(), 2u) << "an invite without an id is never listed";
    EXPECT_EQ(controller->pendingInviteCount(), 2);
    ASSERT_EQ(controller->teamInvites().size(), 1u);
    EXPECT_EQ(fixture.workspaces->teamReads.front(), QStringLiteral("org-1"));
    // Admin follows from the owner's uid on the workspace being equal to the signed-in user's uid,
    // here u1 for both.
    EXPECT_TRUE(controller->isWorkspaceAdmin());
    // Both services must hold a callback under the same key, "settings". Other tests fetch the
    // callbacks by that key to play a change coming from the service.
    EXPECT_EQ(fixture.account->callbacks.count("settings"), 1u);
    EXPECT_EQ(fixture.workspaces->callbacks.count("settings"), 1u);
    EXPECT_EQ(fixture.account->syncs, 1);
    EXPECT_EQ(fixture.workspaces->inviteSyncs, 1);
    // One read belongs to the snapshot and at least one more to the reload after the pull. The
    // bound is a minimum, so extra reloads do not break the test.
    EXPECT_GE(fixture.workspaces->teamReads.size(), 2u) << "a pull that fetched invites reloads";
}

TEST_F(SettingsControllerTest, AFailedInvitePullIsLoggedAndSwallowed)
{
    LogCapture log;
    // The fake answers the pull with a failed future instead of a result. Start-up must still end
    // normally with the user loaded, and the failure may show only as a single log line.
    fixture.workspaces->inviteSyncFails = true;
    auto controller = started();
    settle();
    EXPECT_TRUE(controller->hasUser());
    EXPECT_EQ(log.countIn(QStringLiteral("features.settings"), QStringLiteral("SETTINGS: sync fresh invites failed")),
              1);
}

TEST_F(SettingsControllerTest, ACallbackFromAServiceReloadsAndNothingRunsAfterDispose)
{
    auto controller = started();
    settle();
    // The spy is attached after start-up has settled, so signals from the first load are not
    // counted.
    QSignalSpy changed(controller.get(), &SettingsController::changed);
    fixture.workspaces->current->name = QStringLiteral("Renamed elsewhere");
    // at() throws when nothing is registered under the key, so a missing registration ends the
    // test here instead of passing unnoticed.
    fixture.workspaces->callbacks.at("settings")();
    settle();
    EXPECT_EQ(controller->workspaceName(), QStringLiteral("Renamed elsewhere"));
    EXPECT_GE(changed.count(), 1);

    // A copy is taken because dispose() makes the fake erase its entry. Calling the copy later
    // plays a service that still holds the function and runs it too late.
    auto userCallback = fixture.account->callbacks.at("settings");
    controller->dispose();
    EXPECT_TRUE(fixture.account->callbacks.empty());
    EXPECT_TRUE(fixture.workspaces->callbacks.empty());
    // Clears the signals of the earlier reload, so the zero expected below covers only what
    // happens after dispose().
    changed.clear();
    // The stored user now differs from the snapshot, and the save below changes it once more to
    // the new name. A reload from either the late callback or the save would therefore show up in
    // userFullName().
    fixture.account->user->fullName = QStringLiteral("Not seen");
    userCallback();
    EXPECT_TRUE(await(controller->updateFullName(QStringLiteral("Grace")))) << "the save itself still runs";
    settle();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(controller->userFullName(), QStringLiteral("Ada Lovelace")) << "no reload after dispose";
}

TEST_F(SettingsControllerTest, ProfileEditsKeepTheOtherFieldsAndTrackTheirField)
{
    auto controller = started();
    ASSERT_TRUE(await(controller->updateFullName(QStringLiteral("Ada King"))));
    ASSERT_EQ(fixture.account->updates.size(), 1u);
    // This reference points into the fake's vector, and the next update may reallocate it. All
    // checks on the first update therefore come before the second one is sent.
    const auto& name = fixture.account->updates.back();
    EXPECT_EQ(name.email, QStringLiteral("ada@example.com"));
    EXPECT_EQ(name.fullName, QStringLiteral("Ada King"));
    EXPECT_EQ(name.username, QStringLiteral("ada"));
    EXPECT_FALSE(name.country) << "the country stays untouched";
    EXPECT_EQ(lastEventOf(QStringLiteral("profile_updated")).value(QStringLiteral("field")),
              QStringLiteral("full_name"));
    EXPECT_EQ(controller->userFullName(), QStringLiteral("Ada King")) << "reloaded";

    ASSERT_TRUE(await(controller->updateCountry(QStringLiteral("fr"))));
    const auto& country = fixture.account->updates.back();
    // The country edit must send the name from the first edit, not the one loaded at start. This
    // shows that the other fields are taken from the reloaded user.
    EXPECT_EQ(country.fullName, QStringLiteral("Ada King"));
    // The port receives the code as it was passed in, in lower case. The fake changes it to upper
    // case only in the user it stores.
    EXPECT_EQ(country.country, QStringLiteral("fr"));
    EXPECT_EQ(lastEventOf(QStringLiteral("profile_updated")).value(QStringLiteral("field")), QStringLiteral("country"));
}

TEST_F(SettingsControllerTest, FailuresAnswerFalseAndLogWithoutAnEvent)
{
    LogCapture log;
    auto controller = started();
    // Drops whatever start-up tracked, so the final check that no event exists speaks only about
    // the failed operations.
    fixture.events->clear();
    // The failures are switched on after start-up, so the controller has a user and a workspace.
    // Without them the edits would be turned down before reaching a fake, and no failure would be
    // logged.
    fixture.account->updateOutcome = Outcome::fail;
    fixture.account->pictureOutcome = Outcome::fail;
    fixture.workspaces->outcome = Outcome::fail;
    const organisation::OrganisationInvite invite = inviteWithId(5, QStringLiteral("org-2"), QStringLiteral("Docks"));

    struct Case
    {
        const char* line;
        std::function<Future<bool>()> run;
    };
    // Each entry pairs an operation with the log line its failure must leave. The functions
    // capture the test's locals by reference, so they may run only inside this test, and nothing
    // is sent until run() is called in the loop.
    const std::vector<Case> cases = {
        {"SETTINGS: update name failed", [&] { return controller->updateFullName(QStringLiteral("X")); }},
        {"SETTINGS: update country failed", [&] { return controller->updateCountry(QStringLiteral("FR")); }},
        {"SETTINGS: update profile picture failed",
         [&] {
             return controller->updateProfilePicture(files::ImageFile(
                 file(QStringLiteral("p.png")), QStringLiteral("p.png"), files::ImageContainer::png, 10, 10));
         }},
        {"SETTINGS: accept invite failed", [&] { return controller->acceptInvite(invite); }},
        {"SETTINGS: decline invite failed", [&] { return controller->declineInvite(invite); }},
        {"SETTINGS: invite team member failed",
         [&] { return controller->inviteTeamMember(QStringLiteral("a@b.co"), QString()); }},
        {"SETTINGS: revoke invite failed", [&] { return controller->revokeTeamInvite(invite); }},
        {"SETTINGS: update workspace failed",
         [&] { return controller->updateWorkspace(QStringLiteral("New"), std::nullopt); }},
        {"SETTINGS: delete workspace failed", [&] { return controller->deleteWorkspace(); }},
    };
    for (const Case& c : cases) {
        // Awaiting one operation before the next begins keeps them from overlapping. An error that
        // escaped as an exception instead of becoming false would end the test here.
        EXPECT_FALSE(await(c.run())) << c.line;
        // Exactly one line is asked for, so a failure that is logged twice on its way up is caught
        // too.
        EXPECT_EQ(log.countIn(QStringLiteral("features.settings"), QString::fromLatin1(c.line)), 1) << c.line;
    }
    EXPECT_TRUE(fixture.events->empty()) << fixture.eventNames().join(QLatin1Char(' ')).toStdString();
}

TEST_F(SettingsControllerTest, WithoutAUserOrAWorkspaceNothingIsSent)
{
    LogCapture log;
    // User and workspace are removed before start-up, so the snapshot itself is empty. Removing
    // them afterwards would leave the controller with the old values until a reload.
    fixture.account->user.reset();
    fixture.workspaces->current.reset();
    auto controller = started();
    EXPECT_FALSE(await(controller->updateFullName(QStringLiteral("X"))));
    EXPECT_FALSE(await(controller->updateCountry(QStringLiteral("FR"))));
    EXPECT_FALSE(await(controller->inviteTeamMember(QStringLiteral("a@b.co"), QString())));
    EXPECT_FALSE(await(controller->revokeTeamInvite(inviteWithId(1, QStringLiteral("org-1")))));
    EXPECT_FALSE(await(controller->updateWorkspace(QStringLiteral("N"), std::nullopt)));
    EXPECT_FALSE(await(controller->deleteWorkspace()));
    EXPECT_TRUE(fixture.account->updates.empty());
    EXPECT_TRUE(fixture.workspaces->created.empty());
    EXPECT_TRUE(fixture.workspaces->revoked.empty());
    EXPECT_TRUE(fixture.workspaces->saved.empty());
    EXPECT_TRUE(fixture.workspaces->deleted.empty());
    // A missing user or workspace is a quiet refusal, not a failure: the answer is false, yet no
    // line with the log prefix appears. That separates this case from the failing services in the
    // test before.
    EXPECT_EQ(log.countIn(QStringLiteral("features.settings"), QStringLiteral("SETTINGS:")), 0);
}

TEST_F(SettingsControllerTest, AnInviteIsSentLowerCasedAndExpiresInExactlyFourteenDays)
{
    auto controller = started();
    ASSERT_TRUE(
        await(controller->inviteTeamMember(QStringLiteral("Grace.Hopper@Example.COM"), QStringLiteral("Buyer"))));
    ASSERT_EQ(fixture.workspaces->created.size(), 1u);
    const organisation::OrganisationInvite& sent = fixture.workspaces->created.front();
    // Only the address is lower-cased; the designation on the next line keeps its capital.
    EXPECT_EQ(sent.email, QStringLiteral("grace.hopper@example.com"));
    EXPECT_EQ(sent.designation, QStringLiteral("Buyer"));
    EXPECT_EQ(sent.organisationUid, QStringLiteral("org-1"));
    EXPECT_EQ(sent.invitedByUid, QStringLiteral("u1"));
    EXPECT_EQ(sent.createdAt, fixture.now);
    EXPECT_EQ(sent.sentAt, fixture.now);
    // The fixture's clock stands at 1 March 2026, 10:00 UTC, so the invite must expire on 15 March
    // at 10:00.
    EXPECT_EQ(sent.expiresAt, fixture.now.addDays(14));
    // 14 days of 86,400 seconds make 1,209,600. In UTC no day is shorter or longer through a clock
    // change, so this agrees with the check by days.
    EXPECT_EQ(fixture.now.secsTo(*sent.expiresAt), 1'209'600);
    // Neither an id nor a role is filled in by the controller; both must reach the port unset.
    EXPECT_FALSE(sent.id);
    EXPECT_FALSE(sent.role);
    const QVariantMap event = lastEventOf(QStringLiteral("workspace_invite_sent"));
    EXPECT_EQ(event.value(QStringLiteral("org_uid")), QStringLiteral("org-1"));
    EXPECT_EQ(event.value(QStringLiteral("org_name")), QStringLiteral("Harbour Supplies"));
}

TEST_F(SettingsControllerTest, InvitesAreAnsweredByIdWithTheWorkspaceNameInTheirEvents)
{
    // Gives the service a name for invite 9 only. That invite is built below without a name of its
    // own, so its event can get one only from this lookup.
    fixture.workspaces->pendingNames[9] = QStringLiteral("Looked up");
    auto controller = started();
    ASSERT_TRUE(await(controller->acceptInvite(inviteWithId(5, QStringLiteral("org-2"), QStringLiteral("Docks")))));
    EXPECT_EQ(fixture.workspaces->accepted, (std::vector<std::int64_t>{5}));
    // Accepting must also refresh the current user, and do so once.
    EXPECT_EQ(fixture.account->currentUserSyncs, 1);
    QVariantMap event = lastEventOf(QStringLiteral("workspace_invite_accepted"));
    // This invite carries its own workspace name, so the event uses it and the lookup is not
    // needed.
    EXPECT_EQ(event.value(QStringLiteral("org_name")), QStringLiteral("Docks"));
    EXPECT_EQ(event.value(QStringLiteral("surface")), QStringLiteral("settings"));

    ASSERT_TRUE(await(controller->declineInvite(inviteWithId(9, QStringLiteral("org-3")))));
    event = lastEventOf(QStringLiteral("workspace_invite_declined"));
    EXPECT_EQ(event.value(QStringLiteral("org_name")), QStringLiteral("Looked up")) << "the service's name for it";
    EXPECT_EQ(event.value(QStringLiteral("org_uid")), QStringLiteral("org-3"));

    // Both answers are sent by the invite's id, so without one there is nothing to send and the
    // result is false. The name lookup goes by id as well and finds nothing.
    EXPECT_FALSE(await(controller->acceptInvite(inviteWithId(std::nullopt, QStringLiteral("org-4")))))
        << "an invite without an id fails";
    EXPECT_EQ(controller->workspaceNameForInvite(inviteWithId(std::nullopt, QStringLiteral("org-4"))), std::nullopt);

    ASSERT_TRUE(await(controller->revokeTeamInvite(inviteWithId(11, QStringLiteral("org-1")))));
    // A revocation passes the workspace's uid along with the invite's id, and the recorded pair
    // checks both.
    EXPECT_EQ(fixture.workspaces->revoked.back(), std::make_pair(std::int64_t(11), QStringLiteral("org-1")));
    EXPECT_TRUE(fixture.eventNames().contains(QStringLiteral("workspace_invite_revoked")));
}

TEST_F(SettingsControllerTest, WorkspaceEditsNameTheirFieldAndOnlyTheSuperadminDeletes)
{
    auto controller = started();
    ASSERT_TRUE(await(controller->updateWorkspace(QStringLiteral("Harbour & Co"), QStringLiteral("/tmp/logo.jpg"))));
    ASSERT_EQ(fixture.workspaces->saved.size(), 1u);
    EXPECT_EQ(fixture.workspaces->saved.back().first.name, QStringLiteral("Harbour & Co"));
    EXPECT_EQ(fixture.workspaces->saved.back().second, QStringLiteral("/tmp/logo.jpg"));
    QVariantMap event = lastEventOf(QStringLiteral("workspace_updated"));
    EXPECT_EQ(event.value(QStringLiteral("field")), QStringLiteral("name")) << "name and logo together report the name";
    EXPECT_EQ(event.value(QStringLiteral("org_name")), QStringLiteral("Harbour & Co"));

    // With no name given, the event reports the logo. Together with the edit above this fixes the
    // precedence: a name wins whenever there is one.
    ASSERT_TRUE(await(controller->updateWorkspace(std::nullopt, QStringLiteral("/tmp/logo.png"))));
    EXPECT_EQ(lastEventOf(QStringLiteral("workspace_updated")).value(QStringLiteral("field")), QStringLiteral("logo"));

    // Replacing the fake's workspace alone changes nothing in the controller. The callback on the
    // next line triggers the reload, and settle() lets it finish before the owner is checked.
    fixture.workspaces->current = workspaceOwnedBy(QStringLiteral("someone-else"));
    fixture.workspaces->callbacks.at("settings")();
    settle();
    EXPECT_FALSE(controller->isWorkspaceAdmin());
    EXPECT_FALSE(await(controller->deleteWorkspace())) << "a member deletes nothing";
    // The refusal must happen in the controller. Had the request been sent, the fake would have
    // recorded the uid even when answering with a failure.
    EXPECT_TRUE(fixture.workspaces->deleted.empty());

    fixture.workspaces->current = workspaceOwnedBy(QStringLiteral("u1"));
    fixture.workspaces->callbacks.at("settings")();
    settle();
    ASSERT_TRUE(await(controller->deleteWorkspace()));
    EXPECT_EQ(fixture.workspaces->deleted, (std::vector<QString>{QStringLiteral("org-1")}));
    EXPECT_TRUE(fixture.eventNames().contains(QStringLiteral("workspace_deleted")));
}

TEST_F(SettingsControllerTest, AccountDeletionReportsItsResult)
{
    struct Case
    {
        user::DeleteUserResult answer;
        bool throws;
        user::DeleteUserResult expected;
        const char* event;
        const char* errorType;
    };
    using R = user::DeleteUserResult;
    // The last row sets the answer to success and also makes the call fail, which proves that an
    // error ends as failure whatever the answer would have been. For the successful row the empty
    // error type matches an event that lacks the property, since a missing value reads as an empty
    // string.
    const Case cases[] = {
        {R::failure, false, R::failure, "account_delete_failed", "unknown"},
        {R::isSuperAdmin, false, R::isSuperAdmin, "account_delete_failed", "owns_workspace"},
        {R::success, false, R::success, "account_deleted", ""},
        {R::success, true, R::failure, "account_delete_failed", "unknown"},
    };
    auto controller = started();
    for (const Case& c : cases) {
        fixture.account->deletion = c.answer;
        fixture.account->deletionThrows = c.throws;
        // One controller serves all rows, so the list is emptied each time and the single event
        // found afterwards belongs to this row.
        fixture.events->clear();
        EXPECT_EQ(await(controller->deleteAccount()), c.expected);
        ASSERT_EQ(fixture.events->size(), 1u);
        EXPECT_EQ(fixture.events->front().first, QString::fromLatin1(c.event));
        EXPECT_EQ(fixture.events->front().second.value(QStringLiteral("error_type")).toString(),
                  QString::fromLatin1(c.errorType));
    }
}

// Inherits the image constructors, so a row of the table below can make a picked file of any
// container through the base type that the picker port returns.
class FakeImage : public files::ImageFile
{
public:
    using files::ImageFile::ImageFile;
};

// A picked file that is not an image at all. It lets the test tell a refusal because of the file's
// kind from one because of the image container.
class FakeDocument : public files::AppFile
{
public:
    explicit FakeDocument(const QString& path) : files::AppFile(path, QStringLiteral("a.pdf")) {}
    files::FileType kind() const override { return files::FileType::document; }
    QString extension() const override { return QStringLiteral("pdf"); }
    QString mimeType() const override { return QStringLiteral("application/pdf"); }
};

TEST_F(SettingsControllerTest, PickingAnImageTellsSupportedKindsFromTheRest)
{
    auto controller = started();
    struct Case
    {
        std::shared_ptr<files::AppFile> chosen;
        bool image;
        bool unsupported;
    };
    // One real file stands behind all rows. Its content is the same few bytes each time, so the
    // expected results rest on the object's kind and container, not on the data.
    const QString path = file(QStringLiteral("picked"));
    const auto image = [&](files::ImageContainer container) {
        return std::make_shared<FakeImage>(path, QStringLiteral("picked"), container, 10, 10);
    };
    // Three outcomes are kept apart. A null file, meaning nothing was chosen, is neither an image
    // nor unsupported; png, jpg and heic are handed back; gif and svg are images too, yet count as
    // unsupported just like the document.
    const Case cases[] = {
        {nullptr, false, false},
        {image(files::ImageContainer::png), true, false},
        {image(files::ImageContainer::jpg), true, false},
        {image(files::ImageContainer::heic), true, false},
        {image(files::ImageContainer::gif), false, true},
        {image(files::ImageContainer::svg), false, true},
        {std::make_shared<FakeDocument>(path), false, true},
    };
    for (const Case& c : cases) {
        // The chosen file is copied into the function, so it stays valid for as long as the
        // fixture keeps the function. The controller needs no rebuilding, because the port looks
        // up the current function on each call.
        fixture.pickImage = [chosen = c.chosen] { return Future<std::shared_ptr<files::AppFile>>::ready(chosen); };
        const SettingsController::PickedImage picked = await(controller->pickImage());
        EXPECT_EQ(picked.image != nullptr, c.image);
        EXPECT_EQ(picked.unsupported, c.unsupported);
    }
    fixture.pickImage = [] {
        return Future<std::shared_ptr<files::AppFile>>::failed(std::make_exception_ptr(RecoverableError("no dialog")));
    };
    // A picker that fails is reported as unsupported and does not throw, so a caller can handle it
    // the same way as a wrong file.
    const SettingsController::PickedImage failed = await(controller->pickImage());
    EXPECT_FALSE(failed.image);
    EXPECT_TRUE(failed.unsupported);
}

TEST_F(SettingsControllerTest, LogoutTracksThenAsksTheAppServiceAndPassesItsFailureOn)
{
    auto controller = started();
    // No logout function is set yet, so the port answers true at once without asking about unsent
    // changes.
    EXPECT_TRUE(await(controller->logout()));
    const QVariantMap event = lastEventOf(QStringLiteral("user_signed_out"));
    EXPECT_EQ(event.value(QStringLiteral("surface")), QStringLiteral("settings"));
    EXPECT_EQ(event.value(QStringLiteral("reason")), QStringLiteral("user"));

    // Unsent changes: the question is open until answered; staying keeps the user
    // in.
    fixture.logout = [](std::function<Future<bool>(int)> confirm) { return confirm(3); };
    QSignalSpy unsent(controller.get(), &SettingsController::unsentChanged);
    // Not awaited here: the logout now waits for answerUnsent(), and awaiting it first would leave
    // nobody to give the answer.
    Future<bool> asking = controller->logout();
    // The count of 3 passed by the service is readable while the question is open, and it must go
    // back to 0 once answered.
    EXPECT_EQ(controller->unsentCount(), 3);
    controller->answerUnsent(false);
    EXPECT_FALSE(await(asking));
    EXPECT_EQ(controller->unsentCount(), 0);

    fixture.logout = [](std::function<Future<bool>(int)>) {
        return Future<bool>::failed(std::make_exception_ptr(BackendError("sign-out refused")));
    };
    // Unlike the edits, which turn errors into false, a refused sign-out reaches the caller as the
    // original exception.
    EXPECT_THROW(await(controller->logout()), BackendError);
}

TEST_F(SettingsControllerTest, ALogoPickedWhileANewNameIsSavedKeepsTheNewName)
{
    auto controller = started();
    // From here a save ends only when the test completes it, which leaves the first one open while
    // the second is requested.
    fixture.workspaces->holdSaves = true;
    Future<bool> renamed = controller->updateWorkspace(QStringLiteral("Harbour Renamed"), std::nullopt);
    // Requested before the rename has ended. If both saves were built at once, this one would
    // still carry the old name and would undo the rename when stored.
    Future<bool> relogoed = controller->updateWorkspace(std::nullopt, QStringLiteral("/tmp/logo.png"));
    settle();
    ASSERT_EQ(fixture.workspaces->saved.size(), 1u) << "the logo waits for the name's save";
    // Ending the first save makes the fake store the renamed workspace as the current one. Only
    // then may the save of the logo be built from it.
    fixture.workspaces->held[0].complete();
    ASSERT_TRUE(await(renamed));
    settle();
    ASSERT_EQ(fixture.workspaces->saved.size(), 2u);
    EXPECT_EQ(fixture.workspaces->saved[1].first.name, QStringLiteral("Harbour Renamed"));
    EXPECT_EQ(fixture.workspaces->saved[1].second, QStringLiteral("/tmp/logo.png"));
    fixture.workspaces->held[1].complete();
    EXPECT_TRUE(await(relogoed));
}

TEST_F(SettingsControllerTest, TheOwnedWorkspacesExplanationNamesNoneOneOrMany)
{
    // Derives the uid from the name, so that the workspaces of one row differ in uid as well as in
    // name and owner.
    auto workspace = [](const QString& name, const QString& owner) {
        organisation::Organisation o = workspaceOwnedBy(owner);
        o.uid = name.toLower();
        o.name = name;
        return o;
    };
    struct Case
    {
        std::vector<organisation::Organisation> memberOf;
        QString expected;
    };
    // The fake texts wrap a key in angle brackets, so this is how the path to the workspace
    // settings reads. It is passed as the last argument of all three messages.
    const QString place = QStringLiteral("<settings.title> \u203A <settings.nav.workspace_settings>");
    // Only workspaces owned by u1 are named, so Gamma never appears. With two owned ones the
    // quoted names are joined by a comma and a space into one argument, and the plain comma after
    // them separates the place.
    const Case cases[] = {
        {{workspace(QStringLiteral("Gamma"), QStringLiteral("other"))},
         QStringLiteral("<settings.account.delete_owner_unknown|%1>").arg(place)},
        {{workspace(QStringLiteral("Alpha"), QStringLiteral("u1")), workspace(QStringLiteral("Gamma"), QStringLiteral("other"))},
         QStringLiteral("<settings.account.delete_owner_one|\"Alpha\",%1>").arg(place)},
        {{workspace(QStringLiteral("Alpha"), QStringLiteral("u1")), workspace(QStringLiteral("Beta"), QStringLiteral("u1"))},
         QStringLiteral("<settings.account.delete_owner_many|\"Alpha\", \"Beta\",%1>").arg(place)},
    };
    for (const Case& c : cases) {
        // The memberships are set before a new controller is started for each row, so its first
        // load already sees them.
        fixture.workspaces->memberOf = c.memberOf;
        auto controller = started();
        EXPECT_EQ(controller->ownedWorkspacesExplanation(), c.expected);
    }
}

TEST_F(SettingsControllerTest, InviteRowsNameTheirWorkspaceAndInviter)
{
    organisation::OrganisationInvite named = inviteWithId(1, QStringLiteral("org-2"), QStringLiteral("Docks"));
    named.inviterName = QStringLiteral("Grace");
    // Invite 2 has a workspace name that is set but empty, and invite 3 has none. The empty one
    // must not be shown as it is: the service's name replaces it, while invite 3 falls through to
    // the placeholder text and a question mark for the avatar.
    fixture.workspaces->pendingNames[2] = QStringLiteral("From the service");
    fixture.workspaces->inviteList = {named, inviteWithId(2, QStringLiteral("org-3"), QString()),
                                      inviteWithId(3, QStringLiteral("org-4"))};
    auto controller = started();
    const QList<settingsui::SettingsInviteRow> rows = controller->inviteRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].workspaceName, QStringLiteral("Docks"));
    EXPECT_EQ(rows[0].inviterName, QStringLiteral("Grace"));
    EXPECT_EQ(rows[1].workspaceName, QStringLiteral("From the service"));
    EXPECT_EQ(rows[1].inviterName, QString());
    EXPECT_EQ(rows[2].workspaceName, QStringLiteral("<settings.invites.unknown_workspace>"));
    EXPECT_EQ(rows[2].avatarName, QStringLiteral("?"));
    // Rows are numbered from zero in the order of the list, so the third has index 2.
    EXPECT_EQ(rows[2].index, 2);
}

TEST_F(SettingsControllerTest, ALegalPageIsTrackedThenOpenedAndOneThatCannotBeOpenedIsOnlyLogged)
{
    QString termsAddress = QStringLiteral("https://legal.example/terms");
    // Keeps the fixture's own function as the fallback for every key except the two addresses.
    const auto texts = fixture.ports().texts;
    settingsui::SettingsPorts ports = fixture.ports();
    // termsAddress is captured by reference, so the loop can give the same controller another
    // address for each case.
    ports.texts = [&](const QString& key, const QStringList& args) {
        if (key == QLatin1String("settings.privacy.policy_url"))
            return QStringLiteral("https://legal.example/privacy");
        if (key == QLatin1String("settings.privacy.terms_url"))
            return termsAddress;
        return texts(key, args);
    };
    // Used without initialize(), since opening a legal page needs no loaded user or workspace.
    SettingsController controller(ports);
    struct Case
    {
        const char* name;
        QString document;
        QString address;
        bool withOpener;
        bool accepts;
        bool opened;
    };
    const Case cases[] = {
        {"privacy opens", QStringLiteral("privacy"), QStringLiteral("https://legal.example/privacy"), true, true, true},
        {"terms opens", QStringLiteral("terms"), QStringLiteral("https://legal.example/terms"), true, true, true},
        {"the system refuses", QStringLiteral("terms"), QStringLiteral("https://legal.example/terms"), true, false,
         false},
        {"no opener", QStringLiteral("privacy"), QStringLiteral("https://legal.example/privacy"), false, true, false},
        {"an address that does not parse", QStringLiteral("terms"), QStringLiteral("https://legal example/%%"), true,
         true, false},
    };
    for (const Case& c : cases) {
        // Only the terms address varies. For a privacy row it is set back to a valid value, so a
        // broken address cannot carry over from an earlier row.
        termsAddress = c.document == QLatin1String("terms") ? c.address : QStringLiteral("https://legal.example/terms");
        fixture.events->clear();
        // A new capture and a new opener per row keep log lines and opened addresses of earlier
        // rows out of the checks.
        LogCapture log;
        RecordingUrlOpener opener;
        opener.accepts = c.accepts;
        EXPECT_EQ(controller.openLegalDocument(c.document, c.withOpener ? &opener : nullptr), c.opened) << c.name;
        ASSERT_EQ(fixture.events->size(), 1u) << c.name << ": tracked before the page opens, whatever follows";
        EXPECT_EQ(fixture.events->front().first, QStringLiteral("legal_document_opened")) << c.name;
        EXPECT_EQ(fixture.events->front().second,
                  (QVariantMap{{QStringLiteral("document"), c.document}, {QStringLiteral("surface"), "settings"}}))
            << c.name;
        if (c.withOpener && c.accepts && c.opened) {
            EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(c.address)}) << c.name;
        }
        // The log line and success exclude each other: it must be there with the address when the
        // page did not open, and must be missing when it did.
        EXPECT_EQ(log.contains(QStringLiteral("SETTINGS: could not open ") + c.address), !c.opened) << c.name;
    }
}

TEST_F(SettingsControllerTest, EventsGoOutAsCatalogueMembersWithTypedPropertiesInTheOrderSet)
{
    using analytics::AnalyticsEvent;
    using analytics::AnalyticsProperties;
    auto controller = started();
    // Start-up may have sent events of its own, and the checks below read the first entry of the
    // list.
    fixture.sent->clear();
    // An invite whose workspace has no name anywhere: the empty name is left out, the
    // other properties keep their order.
    ASSERT_TRUE(await(controller->acceptInvite(inviteWithId(5, QStringLiteral("org-2")))));
    ASSERT_FALSE(fixture.sent->empty());
    EXPECT_EQ(fixture.sent->front().first, AnalyticsEvent::workspaceInviteAccepted);
    EXPECT_EQ(fixture.sent->front().second,
              (AnalyticsProperties{{"org_uid", "org-2"}, {"surface", "settings"}}));
    EXPECT_EQ(fixture.sent->front().second.keys(), (std::vector<QString>{"org_uid", "surface"}));
}

TEST_F(SettingsControllerTest, TheViewsEventsAreMembersOfTheCatalogue)
{
    using analytics::AnalyticsEvent;
    using analytics::AnalyticsProperties;
    struct Case
    {
        const char* name;
        std::function<void(const SettingsController&)> send;
        AnalyticsEvent event;
        AnalyticsProperties properties;
    };
    // The second workspace row has no name, and its expected properties hold only the uid: an
    // empty name is left out, not sent as an empty value.
    const Case cases[] = {
        {"deletion refused for an owner", [](const SettingsController& c) { c.trackAccountDeleteRefused(); },
         AnalyticsEvent::accountDeleteFailed, {{"error_type", "owns_workspace"}}},
        {"deletion question cancelled", [](const SettingsController& c) { c.trackAccountDeleteCancelled(); },
         AnalyticsEvent::accountDeleteCancelled, {}},
        {"workspace deletion cancelled",
         [](const SettingsController& c) { c.trackWorkspaceDeleteCancelled("org-1", "Harbour Supplies"); },
         AnalyticsEvent::workspaceDeleteCancelled, {{"org_uid", "org-1"}, {"org_name", "Harbour Supplies"}}},
        {"a workspace without a name",
         [](const SettingsController& c) { c.trackWorkspaceDeleteCancelled("org-1", QString()); },
         AnalyticsEvent::workspaceDeleteCancelled, {{"org_uid", "org-1"}}},
    };
    auto controller = started();
    for (const Case& c : cases) {
        fixture.sent->clear();
        // The function receives the controller as const, so sending these events may not change
        // its state.
        c.send(*controller);
        ASSERT_EQ(fixture.sent->size(), 1u) << c.name;
        EXPECT_EQ(fixture.sent->front().first, c.event) << c.name;
        EXPECT_EQ(fixture.sent->front().second, c.properties) << c.name;
        EXPECT_EQ(fixture.sent->front().second.keys(), c.properties.keys()) << c.name << ": in order";
    }
}

TEST(SettingsControllerPortsTest, ARequiredPortLeftUnsetFailsTheConstruction)
{
    SettingsFixturePorts fixture;
    settingsui::SettingsPorts ports = fixture.ports();
    // Every other port stays set, so the error can only come from this one. It must be raised by
    // the constructor, not later when the first event is due.
    ports.track = nullptr;
    EXPECT_THROW(SettingsController controller(ports), ArgumentError);
}

} // namespace settings_controller_test
} // namespace pellum::test
