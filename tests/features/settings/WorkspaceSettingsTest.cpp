// What the workspace and team sections read of the controller and the changes they make
// through it: the invite address rule, the member pill, the location, the creator and the
// creation day, the invite's trimmed values, and the deletion that lets the data go.
#include "core/utils/CountriesUtil.h"
#include "features/settings/SettingsController.h"
#include "features/settings/WorkspaceSettings.h"
#include "tests/features/settings/SettingsFakes.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtQml/QJSEngine>

#include <gtest/gtest.h>

namespace pellum::test {
namespace workspace_settings_test {

using settingsui::SettingsController;
using settingsui::WorkspaceSettings;

// Each case pairs a typed address with the translation key of the error it gives, and an empty key
// means that the address passes. Blank input is judged after trimming, so three spaces ask for an
// address instead of calling it invalid. The dotted domain needs text on both sides of its dot:
// "bob@.com" and "bob@example." both fail, and the dot in "bob.smith@example" does not count, as
// it stands before the at sign.
TEST(InviteAddressTest, OnlyOneAtSignWithADottedDomainPassesAfterTrimming)
{
    const struct
    {
        const char* typed;
        const char* error;
    } cases[] = {
        {"", "user_invites.email_required"},
        {"   ", "user_invites.email_required"},
        {"bob@example.com", ""},
        {"  Bob@Example.COM ", ""},
        {"bob@example", "user_invites.invalid_email"},
        {"bob.smith@example", "user_invites.invalid_email"},
        {"bob@@example.com", "user_invites.invalid_email"},
        {"bob@ex@ample.com", "user_invites.invalid_email"},
        {"@example.com", "user_invites.invalid_email"},
        {"bob@.com", "user_invites.invalid_email"},
        {"bob@example.", "user_invites.invalid_email"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settingsui::inviteEmailError(QString::fromUtf8(c.typed)), QString::fromUtf8(c.error)) << c.typed;
}

// The two labels are handed in by the caller, so plain words serve here in place of translated
// ones. A designation of nothing but spaces counts as none: "  " gives "Member", just as a missing
// one does.
TEST(MemberPillTest, TheSuperadminIsAdminWhateverTheDesignationThenTheDesignationThenMember)
{
    const struct
    {
        bool superadmin;
        std::optional<QString> designation;
        QString pill;
    } cases[] = {
        {true, QStringLiteral("Buyer"), QStringLiteral("Admin")},
        {true, std::nullopt, QStringLiteral("Admin")},
        {false, QStringLiteral("Buyer"), QStringLiteral("Buyer")},
        {false, QStringLiteral("  "), QStringLiteral("Member")},
        {false, std::nullopt, QStringLiteral("Member")},
    };
    for (const auto& c : cases) {
        user::OrganisationUser member;
        member.superadmin = c.superadmin;
        member.designation = c.designation;
        // A missing designation is printed as "-", so that a failing case can be told from the one
        // whose designation is blank.
        EXPECT_EQ(settingsui::memberPill(member, QStringLiteral("Admin"), QStringLiteral("Member")), c.pill)
            << c.superadmin << " " << c.designation.value_or(QStringLiteral("-")).toStdString();
    }
}

// The fakes in the fixture hold the account and the workspace. A test changes them first and then
// calls started(), because the controller takes its data from them in initialize(). A change made
// later needs another initialize() or a new controller.
class WorkspaceSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The country table loads asynchronously, so it is awaited before a test body compares a
        // country's name with a code.
        await(utils::CountriesUtil::load());
        fixture.account->user = signedInUser();
        fixture.workspaces->current = workspaceOwnedBy(QStringLiteral("u1"));
        fixture.workspaces->current->country = QStringLiteral("DE");
        fixture.workspaces->current->createdBy = QStringLiteral("u1");
        // No time zone is given, so this is local time. Noon keeps well away from both ends of the
        // day, and createdOn() is compared by its day alone.
        fixture.workspaces->current->createdAt = QDateTime(QDate(2025, 3, 7), QTime(12, 0));
    }

    // Gives a controller that has already read the fakes, so a test can attach a section and check
    // its values at once.
    std::unique_ptr<SettingsController> started()
    {
        settingsui::SettingsPorts ports = fixture.ports();
        // This port is replaced by one that counts its calls and is done at once, which lets a
        // test see whether the data services were let go. It captures the fixture, so the
        // controller must not outlive the test body.
        ports.resetDataServices = [this] {
            ++resets;
            return Future<void>::ready();
        };
        auto controller = std::make_unique<SettingsController>(ports);
        await(controller->initialize());
        return controller;
    }

    // The id goes both into the membership and into the user record nested in it. Without a name
    // the member stays nameless, which the team row test uses.
    static user::OrganisationUser memberNamed(const QString& uid, std::optional<QString> name)
    {
        user::OrganisationUser member;
        member.user = uid;
        member.users.uid = uid;
        member.users.fullName = std::move(name);
        return member;
    }

    //! A QML callback that keeps what it was called with.
    QJSValue callback()
    {
        // Every callback gets a new array. An answer to an earlier call therefore cannot end the
        // wait for the next one, and answered() holds just what the latest callback was given.
        answers = engine.newArray();
        // The outer function is called with the array and returns the inner one, which keeps hold
        // of that same array. What the callback pushes is thus visible through the member
        // `answers`.
        return engine.evaluate(QStringLiteral("(function (list) { return function (v) { list.push(v) } })"))
            .call({answers});
    }
    QVariantList answered() const { return answers.toVariant().toList(); }

    SettingsFixturePorts fixture;
    int resets = 0;
    // The engine stands before `answers` because members are destroyed in reverse order, and a
    // script value should go before the engine it belongs to.
    QJSEngine engine;
    QJSValue answers;
};

// A known code such as DE shows its country's name. The unknown code XQ and the empty code are
// shown just as they are stored.
TEST_F(WorkspaceSettingsTest, TheLocationIsTheCountrysNameOrElseTheCodeAsStored)
{
    const auto controller = started();
    WorkspaceSettings workspace;
    workspace.setController(controller.get());
    EXPECT_EQ(workspace.location(), QStringLiteral("Germany"));
    for (const QString& code : {QStringLiteral("XQ"), QStringLiteral("")}) {
        fixture.workspaces->current->country = code;
        await(controller->initialize());
        // The callback kept under "settings" is called by hand after the controller has read the
        // new code. The value is then polled, and as each code differs from the one before, an old
        // location cannot end the wait.
        fixture.workspaces->callbacks.at("settings")();
        ASSERT_TRUE(spinUntil([&] { return workspace.location() == code; })) << code.toStdString();
    }
}

TEST_F(WorkspaceSettingsTest, TheCreatorIsTheMemberWhoMadeItElseTheUserAndYouAreSaidSo)
{
    // The creator u1 stands second in the list, so taking the first member would give the wrong
    // name.
    fixture.account->memberList = {memberNamed(QStringLiteral("u2"), QStringLiteral("Grace Hopper")),
                                   memberNamed(QStringLiteral("u1"), QStringLiteral("Ada L."))};
    auto controller = started();
    WorkspaceSettings workspace;
    workspace.setController(controller.get());
    // The member is called "Ada L." and the signed-in user "Ada Lovelace", so the two possible
    // sources of the name can be told apart.
    EXPECT_EQ(workspace.creatorName(), QStringLiteral("Ada L."));
    EXPECT_EQ(workspace.creatorLabel(), QStringLiteral("<settings.workspace.you|Ada L.>"));
    EXPECT_EQ(workspace.createdOn(), QStringLiteral("7 March 2025"));

    // Made by another member: that member's name, without "(you)".
    fixture.workspaces->current->createdBy = QStringLiteral("u2");
    // The assignment destroys the earlier controller, so the section is given the new one before
    // it is read again.
    controller = started();
    workspace.setController(controller.get());
    EXPECT_EQ(workspace.creatorLabel(), QStringLiteral("Grace Hopper"));

    // A creator who is not a member any more: the signed-in user's name stands in.
    fixture.workspaces->current->createdBy = QStringLiteral("gone");
    controller = started();
    workspace.setController(controller.get());
    EXPECT_EQ(workspace.creatorLabel(), QStringLiteral("Ada Lovelace"));
}

TEST_F(WorkspaceSettingsTest, TheTeamRowsCarryTheirPillsAndTheInvitesTheirDesignations)
{
    user::OrganisationUser owner = memberNamed(QStringLiteral("u1"), QStringLiteral("Ada"));
    owner.superadmin = true;
    // The owner has a designation as well, so the "admin" pill below also shows that the
    // superadmin flag wins in the rows.
    owner.designation = QStringLiteral("Founder");
    user::OrganisationUser nameless = memberNamed(QStringLiteral("u2"), std::nullopt);
    fixture.account->memberList = {owner, nameless};
    organisation::OrganisationInvite open = inviteWithId(5, QStringLiteral("org-1"));
    open.email = QStringLiteral("bob@example.com");
    open.designation = QStringLiteral("Buyer");
    organisation::OrganisationInvite expired = inviteWithId(6, QStringLiteral("org-1"));
    expired.email = QStringLiteral("eve@example.com");
    expired.expiresAt = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    fixture.workspaces->team = {open, expired};
    const auto controller = started();
    WorkspaceSettings workspace;
    workspace.setController(controller.get());

    const QList<settingsui::SettingsMemberRow> members = workspace.memberRows();
    // The sizes are asserted before the rows are indexed, since an index past the end would stop
    // the whole run.
    ASSERT_EQ(members.size(), 2);
    EXPECT_EQ(members[0].pill, QStringLiteral("<settings.team.admin>"));
    EXPECT_EQ(members[1].pill, QStringLiteral("<settings.team.member>"));
    EXPECT_EQ(members[1].avatarName, QStringLiteral("?"));
    const QList<settingsui::SettingsTeamInviteRow> invites = workspace.inviteRows();
    ASSERT_EQ(invites.size(), 2) << "an expired invite is listed too";
    EXPECT_EQ(invites[0].designation, QStringLiteral("Buyer"));
    EXPECT_EQ(invites[1].designation, QString());
    EXPECT_EQ(invites[1].email, QStringLiteral("eve@example.com"));

    // The argument is the row's position and not the invite's id. Row 1 holds the invite with id
    // 6, and that id is what reaches the fake together with the workspace "org-1".
    workspace.revokeInvite(1, callback());
    ASSERT_TRUE(spinUntil([&] { return !answered().isEmpty(); }));
    EXPECT_EQ(answered(), QVariantList{true});
    ASSERT_EQ(fixture.workspaces->revoked.size(), 1u);
    EXPECT_EQ(fixture.workspaces->revoked[0], std::make_pair(std::int64_t(6), QStringLiteral("org-1")));
}

TEST_F(WorkspaceSettingsTest, AnInviteIsSentTrimmedAndLowerCasedAndAFailureAnswersFalse)
{
    const auto controller = started();
    WorkspaceSettings workspace;
    workspace.setController(controller.get());
    workspace.sendInvite(QStringLiteral("  Bob@Example.COM "), QStringLiteral("  "), callback());
    ASSERT_TRUE(spinUntil([&] { return !answered().isEmpty(); }));
    EXPECT_EQ(answered(), QVariantList{true});
    ASSERT_EQ(fixture.workspaces->created.size(), 1u);
    EXPECT_EQ(fixture.workspaces->created[0].email, QStringLiteral("bob@example.com"));
    EXPECT_EQ(fixture.workspaces->created[0].designation, QString());

    // The outcome is switched only after the first invite has been answered, so that just the
    // second one fails. The failure reaches the callback as false.
    fixture.workspaces->outcome = Outcome::fail;
    workspace.sendInvite(QStringLiteral("eve@example.com"), QStringLiteral("Buyer"), callback());
    ASSERT_TRUE(spinUntil([&] { return !answered().isEmpty(); }));
    EXPECT_EQ(answered(), QVariantList{false});
}

TEST_F(WorkspaceSettingsTest, ADeletionLetsTheDataServicesGoOnlyOnceTheWorkspaceIsGone)
{
    const auto controller = started();
    WorkspaceSettings workspace;
    workspace.setController(controller.get());
    fixture.workspaces->outcome = Outcome::fail;
    workspace.deleteWorkspace(callback());
    ASSERT_TRUE(spinUntil([&] { return !answered().isEmpty(); }));
    EXPECT_EQ(answered(), QVariantList{false});
    EXPECT_EQ(resets, 0);

    fixture.workspaces->outcome = Outcome::succeed;
    workspace.deleteWorkspace(callback());
    ASSERT_TRUE(spinUntil([&] { return !answered().isEmpty(); }));
    EXPECT_EQ(answered(), QVariantList{true});
    // The fake notes the id on the failed attempt too, so two entries stand against a single
    // reset.
    EXPECT_EQ(fixture.workspaces->deleted, (std::vector<QString>{QStringLiteral("org-1"), QStringLiteral("org-1")}));
    EXPECT_EQ(resets, 1);
}

TEST_F(WorkspaceSettingsTest, ALogoIsSavedFromAnImageTheKitAcceptsAndNothingElseIsSent)
{
    QTemporaryDir folder;
    // Writes a real file holding a few bytes of text. The kind of image comes from the ImageFile
    // built below, not from this content. EXPECT is used because ASSERT cannot stand in a function
    // that returns a value.
    const auto fileOf = [&folder](const QString& name) {
        const QString path = folder.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("image");
        return path;
    };
    const struct
    {
        const char* name;
        std::optional<files::ImageContainer> kind;
        const char* outcome;
    } cases[] = {
        {"logo.png", files::ImageContainer::png, "saved"},
        {"moving.gif", files::ImageContainer::gif, "unsupported"},
        {"nothing", std::nullopt, "none"},
    };
    const auto controller = started();
    WorkspaceSettings workspace;
    workspace.setController(controller.get());
    std::vector<std::optional<QString>> sentLogos;
    for (const auto& c : cases) {
        const QString path = fileOf(QString::fromLatin1(c.name));
        const std::optional<files::ImageContainer> kind = c.kind;
        // The picker is replaced for each case while the same controller stays in use. It captures
        // copies, so it does not depend on the loop's variables. A case without a kind yields a
        // null file, which is answered with "none".
        fixture.pickImage = [path, kind, name = QString::fromLatin1(c.name)] {
            return Future<std::shared_ptr<files::AppFile>>::ready(
                kind ? std::make_shared<files::ImageFile>(path, name, *kind, 8, 8) : nullptr);
        };
        workspace.chooseLogo(callback());
        ASSERT_TRUE(spinUntil([&] { return !answered().isEmpty(); })) << c.name;
        EXPECT_EQ(answered(), QVariantList{QString::fromLatin1(c.outcome)}) << c.name;
    }
    ASSERT_EQ(fixture.workspaces->saved.size(), 1u) << "only the usable image is sent";
    EXPECT_EQ(fixture.workspaces->saved[0].second, folder.filePath(QStringLiteral("logo.png")));
    // Saving a logo sends the workspace's name along with it, so the name it already had must come
    // through unchanged.
    EXPECT_EQ(fixture.workspaces->saved[0].first.name, QStringLiteral("Harbour Supplies")) << "the name is kept";
}

} // namespace workspace_settings_test
} // namespace pellum::test
