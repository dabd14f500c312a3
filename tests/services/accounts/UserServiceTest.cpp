// The user service: the profile and its completeness, the own membership, reloads and
// their callbacks.
#include "core/errors/Errors.h"
#include "services/user/data/repository/LocalUserRepository.h"
#include "services/user/data/repository/UserRepository.h"
#include "services/user/service/UserService.h"
#include "tests/services/accounts/AccountsFixture.h"
#include "services/supabase/StorageClient.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

namespace pellum::test {
namespace {

using user::User;
using user::UserService;

// Runs the account tests' fixture against a complete UserService. The repository accessor is
// overridden so that inherited helpers and the service work on the same repository and the same
// local tables.
class UserServiceTest : public AccountsTest
{
protected:
    //! The service's own repository.
    user::UserRepository& userRepository() override { return service().repository(); }
    // Pending work is settled while the service still exists, then the service goes, and the base
    // fixture is taken down last because the service uses its backend and database.
    void TearDown() override
    {
        settle();
        service().reset();
        AccountsTest::TearDown();
    }
    //! The current user service, built on first use; its workspace is the fixture's.
    UserService& service() { return m_service.get(); }
    // Writes the user's own profile straight into the local table, leaving the backend untouched.
    // An absent optional and one that holds an empty text are different inputs, and the
    // completeness cases depend on that.
    void storeProfile(std::optional<QString> fullName, std::optional<QString> email, std::optional<QString> username)
    {
        User u;
        u.id = 9;
        u.uid = QString::fromStdString(m_userId);
        u.fullName = std::move(fullName);
        u.email = std::move(email);
        u.username = std::move(username);
        u.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        await(service().repository().local().users().insert(u, true));
    }
    // Turns the message of a StateError into a value that can be compared. "no error" marks a call
    // that went through; any other exception type is not caught and fails the test.
    static std::string stateErrorOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const StateError& e) {
            return e.what();
        }
        return "no error";
    }

    // The builder uses m_files, which is declared after this member. That works because it runs at
    // the first service() call, when the fixture is complete. TearDown() resets the service before
    // the directory is destroyed.
    lifecycle::RetiringSlot<UserService> m_service{[this] {
        UserService::Dependencies d;
        d.organisationService = []() -> lifecycle::Initializer* { return nullptr; };
        // Asked anew at every call, so a test switches or leaves a workspace by changing
        // m_currentOrganisation alone.
        d.hasCurrentOrganisation = [this] { return m_currentOrganisation.has_value(); };
        d.retire = m_service.retirement();
        d.accounts = accountsEnvironment();
        d.pictureFiles = std::make_shared<organisation::LogoFiles>(accountsEnvironment().backend, m_files.path(),
                                                                   m_files.filePath(QStringLiteral("tmp")));
        return std::make_unique<UserService>(std::move(d));
    }};
    QTemporaryDir m_files;
};

// One profile and the expected verdict. When stored is false no row is written and the three
// optionals are not used.
struct CompletenessCase
{
    const char* name;
    bool stored;
    std::optional<QString> fullName;
    std::optional<QString> email;
    std::optional<QString> username;
    bool incomplete;
};

// The parameter comes in through the interface class because UserServiceTest already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class CompletenessTest : public UserServiceTest, public ::testing::WithParamInterface<CompletenessCase>
{
};

TEST_P(CompletenessTest, ProfileCompleteness)
{
    const CompletenessCase& c = GetParam();
    if (c.stored)
        storeProfile(c.fullName, c.email, c.username);
    // Nothing is seeded in the backend, so the verdict rests on what storeProfile() wrote, or on
    // there being no profile at all.
    await(service().reload());
    EXPECT_EQ(service().userDataIncomplete(), c.incomplete);
    // Without a profile userData() throws, while userDataIncomplete() answers true. The second can
    // therefore be asked at any time, the first not.
    if (!c.stored) {
        EXPECT_EQ(stateErrorOf([this] { (void)service().userData(); }),
                  "User Service must be initialised to access userData.");
    }
}

const QString kName = QStringLiteral("Ann");
const QString kMail = QStringLiteral("ann@example.com");

// A user name of blanks counts as missing, but an empty full name that is present counts as given.
// The names in the first column become part of the test names, so they must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompletenessTest,
    ::testing::Values(CompletenessCase{"NoProfile", false, {}, {}, {}, true},
                      CompletenessCase{"BlankUsername", true, kName, kMail, QStringLiteral("   "), true},
                      CompletenessCase{"NoUsername", true, kName, kMail, std::nullopt, true},
                      CompletenessCase{"NoFullName", true, std::nullopt, kMail, QStringLiteral("ann"), true},
                      CompletenessCase{"NoEmail", true, kName, std::nullopt, QStringLiteral("ann"), true},
                      CompletenessCase{"EmptyFullNameCounts", true, QString(), kMail, QStringLiteral("ann"), false}),
    [](const ::testing::TestParamInfo<CompletenessCase>& info) { return std::string(info.param.name); });

TEST_F(UserServiceTest, OwnMembershipFailsWithThreeMessagesInOrder)
{
    EXPECT_EQ(stateErrorOf([this] { (void)service().orgUserData(); }),
              "User Service must be initialised to access orgUserData.");

    seedProfile(1, m_userId, "2024-01-01T00:00:00+00:00");
    await(service().initialize()); // no local member: waits for the pull of the own profile
    EXPECT_TRUE(service().hasUserData());
    // The profile is there now, so the first check passes and the missing workspace is reported
    // next.
    EXPECT_EQ(stateErrorOf([this] { (void)service().orgUserData(); }),
              "Current organisation must be selected to get orgUserData.");

    seedOrganisation("org-a", "2024-01-01T00:00:00+00:00");
    seedProfile(2, "someone", "2024-01-01T00:00:00+00:00");
    seedMember(1, m_userId, "org-a", "2024-01-01T00:00:00+00:00");
    m_server->seed("INSERT INTO user_orgs (id, \"user\", organisation, role, superadmin, created_at) "
                   "VALUES (2, 'someone', 'org-a', 'member', 0, '2024-01-01T00:00:00+00:00')");
    m_currentOrganisation = QStringLiteral("org-a");
    // This pull brings both members of org-a. The own one is picked out by user id, not by its
    // position in the list.
    EXPECT_TRUE(await(service().sync()));
    EXPECT_EQ(service().orgUserData().user, QString::fromStdString(m_userId));
    EXPECT_EQ(service().users().size(), 2u);

    // The own membership is removed in the backend and locally, so it cannot come back with a
    // pull. Profile and workspace are still present, which leaves the last of the three messages.
    m_server->seed("DELETE FROM user_orgs WHERE id = 1");
    await(service().repository().local().organisationUsers().deleteByPrimaryKey(std::int64_t{1}));
    await(service().reload());
    EXPECT_EQ(stateErrorOf([this] { (void)service().orgUserData(); }),
              "Unknown error. Could not access org related details of user.");
}

TEST_F(UserServiceTest, UsersAnswersACopy)
{
    seedProfile(1, m_userId, "2024-01-01T00:00:00+00:00");
    seedOrganisation("org-a", "2024-01-01T00:00:00+00:00");
    seedMember(1, m_userId, "org-a", "2024-01-01T00:00:00+00:00");
    m_currentOrganisation = QStringLiteral("org-a");
    await(service().initialize());
    const auto before = service().users();
    ASSERT_EQ(before.size(), 1u);
    // Without a workspace the reload empties the service's list. The copy taken before keeps its
    // one member, so a caller may hold on to it across reloads.
    m_currentOrganisation.reset();
    await(service().reload());
    EXPECT_TRUE(service().users().empty());
    EXPECT_EQ(before.size(), 1u);
}

TEST_F(UserServiceTest, CallbacksRunAfterEveryReloadAndReRegisteringKeepsOne)
{
    seedProfile(1, m_userId, "2024-01-01T00:00:00+00:00");
    std::vector<std::string> calls;
    service().setCallback("settings", [&] { calls.push_back("settings-1"); });
    service().setCallback("app_shell_user", [&] { calls.push_back("shell"); });
    // Registering a key again replaces the function but keeps its place. The order below is that
    // of the first registration; sorted by key, "app_shell_user" would come before "settings".
    service().setCallback("settings", [&] { calls.push_back("settings-2"); });

    EXPECT_TRUE(await(service().sync()));
    EXPECT_TRUE(await(service().syncCurrentUser()));
    // Two syncs cause one reload each and each reload runs two callbacks, which makes four
    // entries.
    EXPECT_EQ(calls, (std::vector<std::string>{"settings-2", "shell", "settings-2", "shell"}));

    service().disposeCallback("settings");
    calls.clear();
    await(service().reload());
    EXPECT_EQ(calls, std::vector<std::string>{"shell"});
}

TEST_F(UserServiceTest, BurstOfReloadsCollapsesToTheRunningAndTheNewest)
{
    int reloads = 0;
    service().setCallback("count", [&] { ++reloads; });
    std::vector<Future<void>> burst;
    // The first call starts a reload and the next four arrive while it is running. They share one
    // further reload, so five calls give two, and the later one still sees the newest state.
    for (int i = 0; i < 5; ++i)
        burst.push_back(service().reload());
    // Every caller's future completes, including those whose own reload was merged into another.
    for (auto& f : burst)
        await(f);
    EXPECT_EQ(reloads, 2);
}

TEST_F(UserServiceTest, AProfilePictureIsStoredAsAPngOfAtMost512InTheUsersBucketAndOnTheRow)
{
    struct Case
    {
        const char* format;
        int width, height;
        bool converted;
        int storedWidth, storedHeight;
    };
    // The longer side is limited to 512 and the proportions are kept: 1024 x 256 is halved to 512
    // x 128. The JPEG already fits, so its size stays and just the format changes. The small PNG
    // keeps both.
    const Case cases[] = {{"PNG", 300, 200, false, 300, 200}, {"JPEG", 300, 200, true, 300, 200},
                          {"PNG", 1024, 256, true, 512, 128}};
    seedProfile(9, m_userId, "2024-01-01T00:00:00Z");
    await(service().initialize());
    for (const Case& c : cases) {
        QImage image(c.width, c.height, QImage::Format_RGB32);
        image.fill(Qt::darkMagenta);
        const QString picked = m_files.filePath(QStringLiteral("picked.") + QString::fromLatin1(c.format).toLower());
        ASSERT_TRUE(image.save(picked, c.format));

        await(service().updateProfilePicture(picked));
        EXPECT_TRUE(QFileInfo::exists(picked)) << "the user's own file stays where it is";
        const std::optional<files::RemoteFile>& stored = service().userData().profilePic;
        ASSERT_TRUE(stored) << c.format;
        EXPECT_EQ(stored->bucket, QStringLiteral("users"));
        // The path starts with the user's id as its folder, so pictures of different users do not
        // share one.
        EXPECT_TRUE(stored->path.startsWith(QString::fromStdString(m_userId) + QLatin1Char('/')));
        EXPECT_TRUE(stored->name.endsWith(QStringLiteral(".png")));
        const QByteArray bytes = await(m_backend->client().storage().from("users").download(stored->path.toStdString()));
        QImage back;
        // The format is given explicitly, so JPEG bytes under a .png name would fail to load here.
        ASSERT_TRUE(back.loadFromData(bytes, "PNG")) << "stored as PNG bytes";
        EXPECT_EQ(back.width(), c.storedWidth);
        EXPECT_EQ(back.height(), c.storedHeight);
        // The same picture must be in the local row as in the service's profile, or a later reload
        // would bring back the old one.
        const User local = *await(service().repository().local().users().getByUid(QString::fromStdString(m_userId)));
        EXPECT_EQ(local.profilePic, stored);
    }
    const QString text = m_files.filePath(QStringLiteral("notes.txt"));
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    // Closing flushes the text to disk, so the service finds a readable file with content that is
    // no image. It must refuse it with an ArgumentError.
    notes.close();
    EXPECT_THROW(await(service().updateProfilePicture(text)), ArgumentError);
}

TEST_F(UserServiceTest, AfterSignOutTheNextServiceIsFresh)
{
    seedProfile(1, m_userId, "2024-01-01T00:00:00+00:00");
    seedOrganisation("org-a", "2024-01-01T00:00:00+00:00");
    seedMember(1, m_userId, "org-a", "2024-01-01T00:00:00+00:00");
    m_currentOrganisation = QStringLiteral("org-a");
    await(service().initialize());
    int calls = 0;
    service().setCallback("settings", [&] { ++calls; });
    // Kept as an address for the comparison after the wipe; it is not followed once the service
    // has been retired.
    UserService* before = &service();

    EXPECT_TRUE(await(service().wipe()));
    // Lets the work left over from the wipe finish before the next access builds a new service.
    settle();

    EXPECT_NE(&service(), before);
    EXPECT_FALSE(service().isInitialized());
    EXPECT_TRUE(service().users().empty());
    EXPECT_FALSE(service().hasUserData());
    // The new service is brought up by hand and reloaded. The counter stays at zero because
    // callbacks belong to the service they were registered on and do not move to its successor.
    await(service().repository().initialize());
    await(service().reload());
    EXPECT_EQ(calls, 0);
}

TEST(ProfileStatusText, NamesEachValue)
{
    // The text includes the type name and a dot before the value, the same form that
    // DeleteUserResult uses.
    EXPECT_EQ(user::toString(user::ProfileStatus::initial), QStringLiteral("ProfileStatus.initial"));
    EXPECT_EQ(user::toString(user::ProfileStatus::error), QStringLiteral("ProfileStatus.error"));
}

} // namespace
} // namespace pellum::test
