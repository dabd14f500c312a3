// Creating, changing and deleting workspaces, and accepting and declining invites,
// against the stand-in backend.
#include "core/errors/Errors.h"
#include "services/organisation/data/repository/LocalOrganisationRepository.h"
#include "services/supabase/StorageClient.h"
#include "services/supabase/SupabaseErrors.h"
#include "services/user/data/repository/UserRepository.h"
#include "tests/services/accounts/WorkspaceFixture.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>
#include <QtGui/QImage>

#include <memory>

namespace pellum::test {
namespace {

using organisation::Organisation;

// Builds an unsaved workspace under a fresh uid. The owner goes into both the superadmin and the
// creator field, and a caller may pass someone other than the signed-in user to see what the
// service does with it.
Organisation draft(const QString& name, const std::string& owner)
{
    Organisation o;
    o.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    o.name = name;
    o.country = QStringLiteral("KE");
    o.superadminUid = QString::fromStdString(owner);
    o.createdBy = QString::fromStdString(owner);
    o.createdAt = QDateTime::currentDateTimeUtc();
    return o;
}

// One picked image and what storage must hold after the workspace is created from it. The name
// becomes the suffix of the generated test's name, so it must be unique in the list and made of
// letters and digits.
struct LogoCase
{
    const char* name;
    const char* format;
    int width;
    int height;
    // False means the picked file is stored byte for byte under its own name; true means it is
    // stored under another name. The stored size is checked either way.
    bool converted;
    int storedWidth;
    int storedHeight;
};

// Adds the case parameter to the fixture. The TEST_F tests stay on WorkspaceTest itself, because
// googletest wants a single fixture class per suite name.
class LogoTest : public WorkspaceTest, public ::testing::WithParamInterface<LogoCase>
{
};

// Follows one logo from the picked file through creation to three places: the current workspace's
// logo entry, the local copy and the object in the bucket.
TEST_P(LogoTest, CreateStoresTheLogoConvertedOnlyWhenItMustBe)
{
    const LogoCase& c = GetParam();
    await(service().initialize());
    Organisation o = draft(QStringLiteral("Acme"), m_userId);
    const QString picked = writeImage(c.format, c.width, c.height);
    // The bytes are read before creation because an unconverted file is no longer at its picked
    // path afterwards, so there would be nothing left to compare with.
    QFile original(picked);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray originalBytes = original.readAll();
    original.close();
    o.setLogo(picked);
    // Taken from the draft before the service sees it, so a later difference in the name can only
    // come from creation.
    const QString pickedName = o.logo->name;

    const Organisation created = await(service().createOrganisation(o));
    EXPECT_FALSE(created.logo); // the row as inserted

    // createOrganisation returns the row without a logo, so the logo has to be read from the
    // current workspace, which must first be shown to be the new one.
    ASSERT_EQ(service().currentOrganisation().uid, o.uid);
    const auto& logo = service().currentOrganisation().logo;
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->name == pickedName, !c.converted);
    EXPECT_TRUE(logo->path.startsWith(o.uid + QLatin1Char('/')));
    // Kept in local storage under the bucket path.
    const QString local = m_files.filePath(QStringLiteral("storage/organisations/") + logo->path);
    EXPECT_TRUE(QFileInfo::exists(local));
    // This only binds unconverted cases, where the picked file must be gone. For a converted case
    // the condition is false whatever happened to the file, so nothing is checked about it.
    EXPECT_FALSE(QFileInfo::exists(picked) && !c.converted);

    const QByteArray stored =
        await(m_backend->client().storage().from("organisations").download(logo->path.toStdString()));
    // Converted images are encoded anew, so their bytes cannot be expected to match; for them only
    // the format and size checks below apply.
    if (!c.converted) {
        EXPECT_EQ(stored, originalBytes);
    }
    QImage image;
    ASSERT_TRUE(image.loadFromData(stored, "PNG"));
    EXPECT_EQ(image.width(), c.storedWidth);
    EXPECT_EQ(image.height(), c.storedHeight);
}

// The cases sit around the 512 limit: a PNG of exactly 512 x 512 stays as it is, while 1024 x 300
// is scaled by 512 / 1024 = 0.5 to 512 x 150. The JPEG is within the limit and keeps 400 x 300, so
// its format alone causes the conversion.
INSTANTIATE_TEST_SUITE_P(Cases, LogoTest,
                         ::testing::Values(LogoCase{"SmallPngUnconverted", "PNG", 400, 300, false, 400, 300},
                                           LogoCase{"PngOfExactly512Unconverted", "PNG", 512, 512, false, 512, 512},
                                           LogoCase{"JpegConverted", "JPEG", 400, 300, true, 400, 300},
                                           LogoCase{"WidePngShrunk", "PNG", 1024, 300, true, 512, 150}),
                         [](const ::testing::TestParamInfo<LogoCase>& info) { return std::string(info.param.name); });

TEST_F(WorkspaceTest, CreateWithoutLogoMakesItCurrentAndTheOwnerIsTheSession)
{
    seedMemberOrganisation(1, "org-a", "2023-01-01T00:00:00+00:00");
    await(service().initialize());
    // The draft names a foreign owner on purpose: the created row must carry the signed-in user as
    // superadmin and creator instead.
    Organisation o = draft(QStringLiteral("Acme"), "someone-else");
    const Organisation created = await(service().createOrganisation(o));

    EXPECT_EQ(created.uid, o.uid);
    EXPECT_EQ(created.superadminUid, QString::fromStdString(m_userId));
    EXPECT_EQ(m_server->scalar("SELECT created_by FROM organisations WHERE uid = '" + o.uid.toStdString() + "'"),
              m_userId);
    EXPECT_EQ(m_server->scalar("SELECT logo FROM organisations WHERE uid = '" + o.uid.toStdString() + "'"),
              std::nullopt);
    EXPECT_EQ(service().currentOrganisation().uid, o.uid);
    // The flush is for the workspace being left, org-a, and not for the new one that takes its
    // place.
    EXPECT_EQ(m_flushed, std::vector<QString>{QStringLiteral("org-a")});
}

TEST_F(WorkspaceTest, RenameKeepsTheLogoAndUploadsNothing)
{
    await(service().initialize());
    Organisation o = draft(QStringLiteral("Acme"), m_userId);
    o.setLogo(writeImage("PNG", 64, 64));
    await(service().createOrganisation(o));
    const QString uid = o.uid;
    const auto logoBefore = m_server->scalar("SELECT logo FROM organisations WHERE uid = '" + uid.toStdString() + "'");
    // Without this check the comparison after the rename would also pass if the logo were null
    // both times.
    ASSERT_TRUE(logoBefore);
    const QString path = service().currentOrganisation().logo->path;
    // The stored object is removed while the row still points to it. If the rename uploaded the
    // logo again, the download below would succeed instead of throwing.
    await(m_backend->client().storage().from("organisations").remove({path.toStdString()}));

    await(service().updateOrganisation(service().currentOrganisation().copyWith(QStringLiteral("Acme Ltd"))));

    EXPECT_EQ(m_server->scalar("SELECT name FROM organisations WHERE uid = '" + uid.toStdString() + "'"), "Acme Ltd");
    EXPECT_EQ(m_server->scalar("SELECT logo FROM organisations WHERE uid = '" + uid.toStdString() + "'"), logoBefore);
    EXPECT_THROW(await(m_backend->client().storage().from("organisations").download(path.toStdString())),
                 std::exception); // not uploaded again
    EXPECT_EQ(service().currentOrganisation().name, QStringLiteral("Acme Ltd"));
}

// The file exists and can be read, so the error cannot come from a missing path. The logo column,
// null from the seeding, must still be null afterwards.
TEST_F(WorkspaceTest, UpdateWithAFileThatIsNoImageFailsBeforeAnyRequest)
{
    seedMemberOrganisation(1, "org-a", "2023-01-01T00:00:00+00:00");
    await(service().initialize());
    const QString notImage = m_files.filePath(QStringLiteral("notes.txt"));
    QFile f(notImage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain text");
    f.close();
    Organisation o = service().currentOrganisation();
    o.setLogo(notImage);
    EXPECT_THROW(await(service().updateOrganisation(o)), ArgumentError);
    EXPECT_EQ(m_server->scalar("SELECT logo FROM organisations WHERE uid = 'org-a'"), std::nullopt);
}

// Which of three workspaces is deleted, and which flushes and current workspace must follow.
struct DeleteCase
{
    const char* name;
    bool deleteCurrent;
    std::vector<QString> expectedFlushes;
    std::optional<QString> expectedCurrent;
};

class DeleteTest : public WorkspaceTest, public ::testing::WithParamInterface<DeleteCase>
{
};

// org-b is current and sits between an older and a newer workspace, so falling back to org-a can
// be told apart from merely taking the next one.
TEST_P(DeleteTest, DeleteFlushesOnlyTheCurrentWorkspaceAndRepairs)
{
    const DeleteCase& c = GetParam();
    seedMemberOrganisation(1, "org-a", "2023-01-01T00:00:00+00:00");
    seedMemberOrganisation(2, "org-b", "2024-01-01T00:00:00+00:00");
    seedMemberOrganisation(3, "org-c", "2025-01-01T00:00:00+00:00");
    // Set before the service starts, because the fixture's storedCurrent hook hands this value to
    // it.
    m_currentOrganisation = QStringLiteral("org-b");
    preloadLocal();
    await(service().initialize());
    auto awaited = std::make_shared<int>(0);
    // Registered after initialisation, so the count of 1 expected below belongs to the deletion
    // and not to the start.
    service().setCallback("awaited", std::function<void()>([awaited] { ++*awaited; }), true);
    // The indices rely on the list being org-a, org-b, org-c: index 1 is the current org-b, index
    // 2 is org-c.
    const Organisation target = c.deleteCurrent ? service().organisations().at(1) : service().organisations().at(2);

    await(service().deleteOrganisation(target));

    EXPECT_EQ(m_flushed, c.expectedFlushes);
    ASSERT_TRUE(service().hasCurrentOrganisation());
    EXPECT_EQ(service().currentOrganisation().uid, c.expectedCurrent);
    EXPECT_EQ(*awaited, 1);
    EXPECT_EQ(m_server->scalar("SELECT count(*) FROM organisations WHERE uid = '" + target.uid.toStdString() + "'"),
              "0");
    // The local row must go as well as the backend's, otherwise the deleted workspace could still
    // be read from the device.
    EXPECT_FALSE(await(service().repository().local().organisations().select(target.uid)));
}

// Deleting org-b flushes it once and leaves org-a current. Deleting org-c flushes nothing and
// leaves org-b current.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteTest,
    ::testing::Values(DeleteCase{"CurrentIsFlushedAndTheOldestRemainingTakesOver", true, {QStringLiteral("org-b")},
                                 QStringLiteral("org-a")},
                      DeleteCase{"OtherIsNotFlushed", false, {}, QStringLiteral("org-b")}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

// Sets up an invite whose workspace has no local row, then checks that accepting it brings the row
// in, makes the workspace visible and drops the invite.
TEST_F(WorkspaceTest, AcceptFetchesAWorkspaceThePullMisses)
{
    seedMemberOrganisation(1, "org-new", "2025-01-01T00:00:00+00:00");
    await(service().initialize());
    // An older workspace the user is invited to: the pull asks only for rows changed
    // after the newest one held, so it never brings this one.
    seedOrganisation("org-old", "2020-01-01T00:00:00+00:00");
    seedInvite(40, "org-old", "2030-01-01T00:00:00+00:00", "2030-01-01T00:00:00+00:00");
    EXPECT_TRUE(await(service().syncInvites()));
    EXPECT_FALSE(await(service().syncOrganisations()));
    ASSERT_TRUE(service().getInviteById(40));
    // The invite is known but its workspace is not held locally, so there is no name to give. This
    // also proves the gap that accepting has to close.
    EXPECT_EQ(service().getPendingInviteOrganisationName(40), std::nullopt);
    auto awaited = std::make_shared<int>(0);
    service().setCallback("awaited", std::function<void()>([awaited] { ++*awaited; }), true);

    const QJsonObject answer = await(service().acceptUserInvite(40));

    EXPECT_EQ(answer.value(QStringLiteral("organisation_uid")).toString(), QStringLiteral("org-old"));
    EXPECT_EQ(visibleUids(), (std::vector<QString>{QStringLiteral("org-new"), QStringLiteral("org-old")}));
    EXPECT_FALSE(service().getInviteById(40));
    EXPECT_EQ(*awaited, 1);
    // The invite must leave the local table too, not just the list the service holds in memory.
    EXPECT_EQ(localCount("SELECT count(*) FROM organisation_invites WHERE id = 40"), 0);
}

// Here nothing is held before the first pull, so org-x arrives although the user is no member. It
// stays out of the visible list but still supplies the invite's name; an unknown invite id gives
// no name.
TEST_F(WorkspaceTest, HiddenWorkspaceNamesItsPendingInvite)
{
    seedMemberOrganisation(1, "org-a", "2023-01-01T00:00:00+00:00");
    seedOrganisation("org-x", "2024-01-01T00:00:00+00:00");
    seedInvite(41, "org-x", "2024-01-02T00:00:00+00:00", "2024-01-02T00:00:00+00:00");
    await(service().initialize());
    EXPECT_EQ(visibleUids(), std::vector<QString>{QStringLiteral("org-a")});
    EXPECT_EQ(service().getPendingInviteOrganisationName(41), QStringLiteral("Workspace org-x"));
    EXPECT_EQ(service().getPendingInviteOrganisationName(99), std::nullopt);
}

// Both invites are seeded alike and then differ in one column each, so each missing result has a
// single cause: 42 was accepted, 43 has an expiry date in the past.
TEST_F(WorkspaceTest, AcceptedAndExpiredInvitesAreNotFound)
{
    seedMemberOrganisation(1, "org-a", "2023-01-01T00:00:00+00:00");
    seedOrganisation("org-x", "2024-01-01T00:00:00+00:00");
    seedInvite(42, "org-x", "2024-01-02T00:00:00+00:00", "2024-01-02T00:00:00+00:00");
    seedInvite(43, "org-x", "2024-01-02T00:00:00+00:00", "2024-01-02T00:00:00+00:00");
    m_server->seed("UPDATE user_invites SET accepted_at = '2024-01-03T00:00:00+00:00' WHERE id = 42");
    m_server->seed("UPDATE user_invites SET expires_at = '2024-01-03T00:00:00+00:00' WHERE id = 43");
    await(service().initialize());
    EXPECT_FALSE(service().getInviteById(42));
    EXPECT_FALSE(service().getInviteById(43));
}

// Whether the user already belongs to the inviting workspace, and whether its local row must
// survive the decline.
struct DeclineCase
{
    const char* name;
    bool member;
    bool workspaceRowKept;
};

class DeclineTest : public WorkspaceTest, public ::testing::WithParamInterface<DeclineCase>
{
};

TEST_P(DeclineTest, DeclineRemovesTheInviteAndTheWorkspaceOnlyForANonMember)
{
    const DeclineCase& c = GetParam();
    seedMemberOrganisation(1, "org-a", "2023-01-01T00:00:00+00:00");
    seedOrganisation("org-x", "2024-01-01T00:00:00+00:00");
    if (c.member)
        seedMember(2, m_userId, "org-x", "2024-01-01T00:00:00+00:00");
    seedInvite(50, "org-x", "2024-01-02T00:00:00+00:00", "2024-01-02T00:00:00+00:00");
    seedProfile(1, m_userId, "2024-01-01T00:00:00+00:00");
    if (c.member) {
        // The local membership comes with the member pull of that workspace.
        m_currentOrganisation = QStringLiteral("org-x");
        await(userRepository().sync());
        // Cleared again because the service's storedCurrent hook returns this value, and org-x was
        // only needed for the member pull.
        m_currentOrganisation.reset();
    }
    await(service().initialize());
    ASSERT_TRUE(service().getInviteById(50));
    // Shared, not locals: the tear-down's pull brings the invite's deletion event and
    // calls the plain callbacks again, after the test body has returned.
    auto plain = std::make_shared<int>(0);
    auto awaited = std::make_shared<int>(0);
    service().setCallback("plain", std::function<void()>([plain] { ++*plain; }));
    service().setCallback("awaited", std::function<void()>([awaited] { ++*awaited; }), true);

    await(service().declineUserInvite(50));
    // Pending work is run down first, so that the callback counts below are final for the decline.
    settle();

    EXPECT_EQ(m_server->scalar("SELECT count(*) FROM user_invites WHERE id = 50"), "0");
    EXPECT_EQ(localCount("SELECT count(*) FROM organisation_invites WHERE id = 50"), 0);
    EXPECT_EQ(localCount("SELECT count(*) FROM organisations WHERE uid = 'org-x'"), c.workspaceRowKept ? 1 : 0);
    // A decline reaches the plain callback once and the awaited one not at all, whereas accepting
    // and deleting each run an awaited callback once.
    EXPECT_EQ(*plain, 1);
    EXPECT_EQ(*awaited, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeclineTest,
                         ::testing::Values(DeclineCase{"NonMemberLosesTheWorkspaceRow", false, false},
                                           DeclineCase{"MemberKeepsTheWorkspaceRow", true, true}),
                         [](const ::testing::TestParamInfo<DeclineCase>& info) { return std::string(info.param.name); });

// The two refusals differ. Accepting throws and leaves neither an acceptance time nor a
// membership, while declining returns normally and the backend's row is simply still there.
TEST_F(WorkspaceTest, SomeoneElsesInviteCanBeNeitherAcceptedNorDeclined)
{
    seedMemberOrganisation(1, "org-a", "2023-01-01T00:00:00+00:00");
    seedOrganisation("org-x", "2024-01-01T00:00:00+00:00");
    // Inserted directly because the invite must carry another person's address, which the
    // seedInvite calls here do not take.
    m_server->seed("INSERT INTO user_invites (id, organisation_uid, email, role, created_at) VALUES "
                   "(60, 'org-x', 'bob@example.com', 'member', '2024-01-02T00:00:00+00:00')");
    await(service().initialize());

    EXPECT_THROW(await(service().acceptUserInvite(60)), supabase::PostgrestException);
    EXPECT_EQ(m_server->scalar("SELECT accepted_at FROM user_invites WHERE id = 60"), std::nullopt);
    EXPECT_EQ(m_server->scalar("SELECT count(*) FROM user_orgs WHERE organisation = 'org-x'"), "0");

    await(service().declineUserInvite(60));
    EXPECT_EQ(m_server->scalar("SELECT count(*) FROM user_invites WHERE id = 60"), "1");
}

} // namespace
} // namespace pellum::test
