// Pulls of workspaces, invites and members from the stand-in backend into app.sqlite.
#include "services/organisation/data/repository/LocalOrganisationRepository.h"
#include "services/organisation/data/repository/OrganisationRepository.h"
#include "services/organisation/data/repository/RemoteOrganisationRepository.h"
#include "services/user/data/repository/LocalUserRepository.h"
#include "services/user/data/repository/UserRepository.h"
#include "tests/services/accounts/AccountsFixture.h"

#include <algorithm>

namespace pellum::test {
namespace {

using organisation::OrganisationRepository;
using user::LocalUserRepository;
using user::UserRepository;

// A trailing Z or offset in the text sets the time zone; without one Qt would read it as local
// time. Text that does not parse gives an invalid QDateTime, not an error, so a typo shows up as a
// failed comparison.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

TEST_F(AccountsTest, FirstPullTakesEveryRowAndTheNewestRowComesAgainWhileItHasAFraction)
{
    seedOrganisation("org-a", "2024-05-01T10:00:00.500000+00:00");
    seedOrganisation("org-b", "2023-01-01T08:00:00+00:00");
    seedMember(1, m_userId, "org-a", "2024-05-01T10:00:00+00:00");
    seedMember(2, m_userId, "org-b", "2024-05-01T10:00:00+00:00");
    auto& repository = organisationRepository();
    auto& local = organisationRepository().local();

    // The answer of a pull means "something came", not "the call worked". Nothing is stored yet,
    // so both workspaces are taken whatever their age.
    EXPECT_TRUE(await(repository.syncOrganisations()));
    EXPECT_EQ(await(local.organisations().getAll()).size(), 2u);
    // Whole seconds locally: the row at 10:00:00.5 is newer than the cut-off 10:00:00.
    const auto newest = await(local.organisations().lastUpdatedTimestamp());
    ASSERT_TRUE(newest);
    // org-a from 2024 is the newest row, not org-b from 2023, and its half second is gone:
    // 10:00:00.5 was stored as 10:00:00.
    EXPECT_EQ(*newest, utc("2024-05-01T10:00:00Z"));
    // The backend's 10:00:00.5 is still later than the stored 10:00:00, so org-a comes once more
    // and the answer is true. It replaces the row with the same uid, which is why the count stays
    // at two.
    EXPECT_TRUE(await(repository.syncOrganisations()));
    EXPECT_EQ(await(local.organisations().getAll()).size(), 2u);

    // A change at a whole second is not fetched again.
    m_server->seed("UPDATE organisations SET name = 'Renamed', updated_at = '2024-05-02T09:00:00.000000+00:00' "
                   "WHERE uid = 'org-a'");
    EXPECT_TRUE(await(repository.syncOrganisations()));
    EXPECT_EQ(await(local.organisations().select(QStringLiteral("org-a")))->name, QStringLiteral("Renamed"));
    // The cut-off is now 2024-05-02T09:00:00, exactly the time of the renamed row. A row has to be
    // strictly newer to be taken, so nothing comes and the answer is false.
    EXPECT_FALSE(await(repository.syncOrganisations()));
}

TEST_F(AccountsTest, WorkspaceDeletionRemovesTheRowAndAnEventWithoutRowStillCounts)
{
    seedOrganisation("org-a", "2024-05-01T10:00:00+00:00");
    seedMember(1, m_userId, "org-a", "2024-05-01T10:00:00+00:00");
    auto& repository = organisationRepository();
    // The row has to be stored first, otherwise its absence after the second pull would prove
    // nothing.
    ASSERT_TRUE(await(repository.syncOrganisations()));
    seedDeletion("public.organisations", "org-a", "2024-05-03T10:00:00+00:00");
    // This uid was never stored, so there is no row to remove; the event must pass through the
    // same pull without failing it.
    seedDeletion("public.organisations", "org-unknown", "2024-05-03T10:00:00+00:00");
    EXPECT_TRUE(await(repository.syncOrganisations()));
    EXPECT_FALSE(await(organisationRepository().local().organisations().select(QStringLiteral("org-a"))));
    // The events stay newer than the rows' cut-off, so they keep coming.
    EXPECT_TRUE(await(repository.syncOrganisations()));
}

TEST_F(AccountsTest, InviteDeletionOlderThanTheRowIsKeptANonNumericRecordIsSkippedALaterOneDeletes)
{
    seedOrganisation("org-a", "2024-05-01T10:00:00+00:00");
    // The two times are five seconds apart, and the deletion rule goes by the later one, 12:00:05.
    // The event below, at 12:00:00, is therefore older than the row and must not remove it.
    seedInvite(7, "org-a", "2024-05-01T12:00:00+00:00", "2024-05-01T12:00:05+00:00");
    seedDeletion("public.user_invites", "7", "2024-05-01T12:00:00+00:00");
    // Invites are keyed by a number while a deletion event carries its record as text. Text that
    // is no number cannot name an invite, so the event is passed over and the rest of the pull
    // goes on.
    seedDeletion("public.user_invites", "not-a-number", "2024-05-01T12:00:00+00:00");
    auto& repository = organisationRepository();
    auto& invites = organisationRepository().local().invites();

    EXPECT_TRUE(await(repository.syncInvites()));
    auto stored = await(invites.select(std::int64_t{7}));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->inviterName, std::nullopt); // the inviter has no profile row
    // seedInvite() is given no address here; the stored invite carries the fixture's m_email.
    EXPECT_EQ(stored->email, QString::fromStdString(m_email));

    // One second after the row's 12:00:05, so this second event for the same invite wins where the
    // first one lost.
    seedDeletion("public.user_invites", "7", "2024-05-01T12:00:06+00:00");
    EXPECT_TRUE(await(repository.syncInvites()));
    EXPECT_FALSE(await(invites.select(std::int64_t{7})));
}

TEST_F(AccountsTest, InviteDeletionAtTheSameInstantAsTheRowDeletesIt)
{
    seedOrganisation("org-a", "2024-05-01T10:00:00+00:00");
    seedInvite(8, "org-a", "2024-05-01T12:00:00+00:00", "2024-05-01T12:00:05+00:00");
    // The boundary between the two outcomes above: with both times at 12:00:05 the deletion wins.
    // An invite survives an event only if it is strictly newer than the event, even when row and
    // event arrive in the same pull.
    seedDeletion("public.user_invites", "8", "2024-05-01T12:00:05+00:00");
    EXPECT_TRUE(await(organisationRepository().syncInvites()));
    EXPECT_FALSE(await(organisationRepository().local().invites().select(std::int64_t{8})));
}

TEST_F(AccountsTest, SyncCallsTheRefreshOnlyWhenInvitesCame)
{
    int refreshes = 0;
    // The builder names slot inside its own initialiser. That works because it runs at slot.get(),
    // when slot is complete. The counter is declared before slot, so it outlives the repository
    // whose callback refers to it.
    lifecycle::RetiringSlot<OrganisationRepository> slot([&] {
        return std::make_unique<OrganisationRepository>(
            accountsEnvironment(),
            [&refreshes] {
                ++refreshes;
                return Future<void>::ready();
            },
            slot.retirement());
    });
    auto& repository = slot.get();
    await(repository.initialize());
    seedOrganisation("org-a", "2024-05-01T10:00:00+00:00");
    seedMember(1, m_userId, "org-a", "2024-05-01T10:00:00+00:00");
    EXPECT_TRUE(await(repository.sync()));
    // This sync brought a workspace and answered true, yet the callback did not run: a true answer
    // alone is not the trigger, an invite is.
    EXPECT_EQ(refreshes, 0);
    seedInvite(9, "org-a", "2024-05-01T12:00:00.250000+00:00", "2024-05-01T12:00:00.250000+00:00");
    EXPECT_TRUE(await(repository.sync()));
    EXPECT_EQ(refreshes, 1);
}

TEST_F(AccountsTest, WorkspaceUpdateLeavesTheOwnerAsItIs)
{
    seedOrganisation("org-a", "2024-05-01T10:00:00+00:00");
    // The superadmin flag on this membership row is what makes the test user the owner that the
    // fetches below report as superadminUid.
    m_server->seed("INSERT INTO user_orgs (\"user\", organisation, role, superadmin, created_at) VALUES ('"
                   + m_userId + "', 'org-a', 'owner', 1, '2024-05-01T10:00:00+00:00')");
    auto& remote = organisationRepository().remote();
    auto fetched = await(remote.fetchOrganisation(QStringLiteral("org-a")));
    ASSERT_TRUE(fetched);
    auto changed = fetched->copyWith(QStringLiteral("New name"));
    // A foreign owner is put into the record so that an update which wrote it would show in the
    // second fetch. The name has to change while the owner stays with the membership row.
    changed.superadminUid = QStringLiteral("someone-else");
    await(remote.updateOrganisation(changed));
    auto after = await(remote.fetchOrganisation(QStringLiteral("org-a")));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->name, QStringLiteral("New name"));
    EXPECT_EQ(after->superadminUid, QString::fromStdString(m_userId));
    ASSERT_TRUE(after->updatedAt);
}

TEST_F(AccountsTest, ASecondWorkspaceAfterASwitchGetsAllItsMembers)
{
    for (const char* org : {"org-a", "org-b"})
        seedOrganisation(org, "2024-01-01T00:00:00+00:00");
    // Each member needs a profile row, because a member is read together with its profile and
    // cannot be read without it.
    seedProfile(100, m_userId, "2023-01-01T00:00:00+00:00");
    seedProfile(101, "u-1", "2023-01-01T00:00:00+00:00");
    seedProfile(102, "u-2", "2023-01-01T00:00:00+00:00");
    seedMember(1, m_userId, "org-a", "2024-06-01T00:00:00+00:00");
    seedMember(2, "u-1", "org-a", "2024-06-02T00:00:00+00:00");
    // Older than every member of the first workspace.
    seedMember(3, m_userId, "org-b", "2024-01-01T00:00:00+00:00");
    seedMember(4, "u-2", "org-b", "2024-01-02T00:00:00+00:00");
    auto& repository = userRepository();

    // Setting this fixture value is the whole workspace switch; the repository is the same object
    // before and after, along with whatever it has already stored.
    m_currentOrganisation = QStringLiteral("org-a");
    EXPECT_TRUE(await(repository.sync()));
    EXPECT_EQ(await(repository.getCurrentOrganisationUsers()).size(), 2u);

    m_currentOrganisation = QStringLiteral("org-b");
    // The cut-off must belong to the workspace. The newest member of org-a is from 2024-06-02;
    // used for org-b it would shut out both of its members, from 2024-01-01 and 2024-01-02, and
    // the list would be empty.
    EXPECT_TRUE(await(repository.sync()));
    auto members = await(repository.getCurrentOrganisationUsers());
    ASSERT_EQ(members.size(), 2u);
    // The test relies on no order from the repository, so it sorts by member id. Index 1 is then
    // member 4, that is u-2 with profile 102.
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    EXPECT_EQ(members[1].user, QStringLiteral("u-2"));
    EXPECT_EQ(members[1].users.id, 102);
    // Two rows per workspace: switching adds the members of org-b and leaves those of org-a in the
    // table.
    EXPECT_EQ(localCount("SELECT count(*) FROM organisation_users"), 4);
}

TEST_F(AccountsTest, MemberPullWithNothingNewFallsBackToTheProfileAndRemembersOnlyOwnCountry)
{
    seedOrganisation("org-a", "2024-01-01T00:00:00+00:00");
    seedProfile(100, m_userId, "2023-01-01T00:00:00+00:00", " ke ");
    seedProfile(101, "u-1", "2023-01-01T00:00:00+00:00", "tz");
    seedMember(1, m_userId, "org-a", "2024-06-01T00:00:00+00:00");
    seedMember(2, "u-1", "org-a", "2024-06-01T00:00:00+00:00");
    auto& repository = userRepository();
    m_currentOrganisation = QStringLiteral("org-a");
    EXPECT_TRUE(await(repository.sync()));
    // The own " ke " is trimmed and put in upper case before it is remembered. The "tz" of the
    // other member is stored with the profile but never reported as a preference.
    EXPECT_EQ(m_preferredCountries, (std::vector<QString>{QStringLiteral("KE")}));
    EXPECT_EQ(localCount("SELECT count(*) FROM users"), 2);
    // A minimum of 1 means that no pulled profile is left marked as unsynced.
    EXPECT_EQ(localCount("SELECT min(is_synced) FROM users"), 1);

    // Nothing newer: the profile pull runs instead, and sync still answers true.
    m_server->seed("UPDATE users SET full_name = 'Ann Again' WHERE uid = '" + m_userId + "'");
    // The seeded change touches the name but not the update time, and it still arrives, so this
    // profile pull does not depend on a newer timestamp.
    EXPECT_TRUE(await(repository.sync()));
    auto profile = await(userRepository().local().users().getByUid(QString::fromStdString(m_userId)));
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->fullName, QStringLiteral("Ann Again"));
    // A profile stored by this path has no country, although the backend row still holds " ke ".
    // Code that needs the country cannot count on it after such a pull.
    EXPECT_EQ(profile->country, std::nullopt);
}

TEST_F(AccountsTest, SyncWithoutWorkspacePullsOnlyTheProfile)
{
    seedProfile(100, m_userId, "2023-01-01T00:00:00+00:00");
    EXPECT_TRUE(await(userRepository().sync()));
    EXPECT_EQ(localCount("SELECT count(*) FROM users"), 1);
    EXPECT_EQ(localCount("SELECT count(*) FROM organisation_users"), 0);
    // Without a workspace the member list is empty; asking for it is not an error.
    EXPECT_TRUE(await(userRepository().getCurrentOrganisationUsers()).empty());
}

TEST_F(AccountsTest, WipeEmptiesTheTablesAndBuildsFreshRepositories)
{
    seedOrganisation("org-a", "2024-05-01T10:00:00+00:00");
    seedMember(1, m_userId, "org-a", "2024-05-01T10:00:00+00:00");
    // After the wipe this pointer serves purely as an address to compare with and is not followed
    // any more.
    auto* before = &organisationRepository();
    ASSERT_TRUE(await(before->syncOrganisations()));
    EXPECT_TRUE(await(before->wipe()));
    EXPECT_FALSE(m_organisationRepository.exists()) << "the wipe retires it";
    // The slot is empty after the wipe, so this access builds a new repository, and the row count
    // below is read after that.
    EXPECT_NE(&organisationRepository(), before);
    EXPECT_EQ(localCount("SELECT count(*) FROM organisations"), 0);
}

} // namespace
} // namespace pellum::test
