// Backend JSON forms of the account records, and their local tables.
#include "core/errors/Errors.h"
#include "services/organisation/data/repository/LocalOrganisationRepository.h"
#include "services/organisation/data/repository/OrganisationRepository.h"
#include "services/organisation/data/repository/RemoteOrganisationRepository.h"
#include "services/organisation/models/Organisation.h"
#include "services/organisation/models/OrganisationInvite.h"
#include "services/user/data/repository/LocalUserRepository.h"
#include "services/user/models/OrganisationUser.h"
#include "services/user/models/User.h"
#include "services/user/data/repository/RemoteUserRepository.h"
#include "services/user/data/repository/UserRepository.h"
#include "services/user/data/repository/UsersRepository.h"
#include "tests/services/accounts/AccountsFixture.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

namespace pellum::test {
namespace {

using organisation::Organisation;
using organisation::OrganisationInvite;
using user::OrganisationUser;
using user::User;

// Malformed text gives a null document, whose object() is empty. A typo in a literal therefore
// appears as missing keys in the test, not as a parse error.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// A complete workspace row that fromJson() accepts, so a test can spoil one key and know what
// caused the failure. The id is a QJsonValue so that callers can pass text, a number or null. The
// lists cover a filled, an empty and a null value.
QJsonObject organisationRow(const QJsonValue& id)
{
    QJsonObject row = parse(R"({"uid":"org-a","name":"A","country":"KE","superadmin_uid":"u",
        "created_at":"2024-05-01T10:00:00.123456+00:00","updated_at":null,"context_codes":{},
        "addresses":["x"],"phone_numbers":null,"whatsapp_numbers":[],"emails":null,
        "logo":{"name":"l.png","path":"org-a/l.png","bucket":"organisations","fileType":"image"}})");
    row.insert(QStringLiteral("id"), id);
    return row;
}

// A complete profile row with a free id. It stands alone as a user and is also nested under
// "users" to complete a member row.
QJsonObject profileRow(const QJsonValue& id)
{
    QJsonObject row = parse(R"({"uid":"u-1","full_name":"Ann","email":"ann@example.com","phone":null,
        "username":"ann","country":"KE","created_at":"2024-05-01T10:00:00Z","updated_at":null,"profile_pic":null})");
    row.insert(QStringLiteral("id"), id);
    return row;
}

TEST(AccountRecords, IdAsTextAndAsNumberGiveTheSameRecord)
{
    // The backend id may come as text or as a number; both must end as the same integer, or one
    // row would give two unequal records.
    EXPECT_EQ(Organisation::fromJson(organisationRow(QStringLiteral("42"))),
              Organisation::fromJson(organisationRow(42)));
    EXPECT_EQ(Organisation::fromJson(organisationRow(42)).id, 42);
    EXPECT_EQ(User::fromJson(profileRow(QStringLiteral("42"))), User::fromJson(profileRow(42)));
    // The whole text must be a number: "4x2" is refused, not cut down to 4. A null id is refused
    // too and does not become 0.
    EXPECT_THROW(Organisation::fromJson(organisationRow(QStringLiteral("4x2"))), FormatError);
    EXPECT_THROW(User::fromJson(profileRow(QJsonValue())), FormatError);
}

TEST(AccountRecords, RequiredValuesAndTypesAreEnforced)
{
    struct Case
    {
        const char* what;
        const char* key;
        QJsonValue value;
    };
    // A default QJsonValue is JSON null, so the first two cases keep their key and give it null.
    // The other two have a value of the wrong type, which must fail instead of being converted.
    for (const Case& c : {Case{"no creation time", "created_at", QJsonValue()},
                          Case{"null context codes", "context_codes", QJsonValue()},
                          Case{"name not text", "name", 3},
                          Case{"list not a list", "emails", QStringLiteral("a@b")}}) {
        SCOPED_TRACE(c.what);
        // Each round starts from a fresh valid row, so one spoiled key does not carry over into
        // the next case.
        QJsonObject row = organisationRow(1);
        if (c.value.isUndefined())
            row.remove(QLatin1String(c.key));
        row.insert(QLatin1String(c.key), c.value);
        EXPECT_THROW(Organisation::fromJson(row), FormatError);
    }
    const Organisation o = Organisation::fromJson(organisationRow(1));
    // A logo that comes from the backend counts as uploaded already, though the JSON has no such
    // flag.
    EXPECT_TRUE(o.logo && o.logo->uploaded);
    // Null and an empty list are kept apart: phone_numbers was null and gives none,
    // whatsapp_numbers was [] and gives a list without entries.
    EXPECT_EQ(o.phoneNumbers, std::nullopt);
    EXPECT_EQ(o.whatsappNumbers, QStringList());
    EXPECT_EQ(o.toString(), QStringLiteral("Organisation(id: 1, uid: org-a, name: A)"));
}

TEST(AccountRecords, MemberNeedsItsProfileAndASuperadminFlag)
{
    QJsonObject row = parse(R"({"id":5,"user":"u-1","organisation":"org-a","designation":null,"permissions":null,
        "created_at":"2024-05-01T10:00:00Z","updated_at":null,"role":"member","superadmin":false})");
    // The row has no "users" object yet. A member holds its profile as a plain value, so there is
    // nothing to fall back on and parsing fails.
    EXPECT_THROW(OrganisationUser::fromJson(row), FormatError);
    row.insert(QStringLiteral("users"), profileRow(9));
    const OrganisationUser member = OrganisationUser::fromJson(row);
    EXPECT_EQ(member.permissions, std::nullopt);
    EXPECT_EQ(member.users.id, 9);
    // Permissions and the nested profile take no part in equality. Code that looks for changes in
    // these two cannot rely on comparing members.
    OrganisationUser other = member;
    other.permissions = QJsonObject{{QStringLiteral("edit"), true}};
    other.users.fullName = QStringLiteral("Someone else");
    EXPECT_EQ(member, other);
    // Equal members must have equal hashes, or a hash container would hold both; the hash
    // therefore has to ignore the same fields as the comparison.
    EXPECT_EQ(qHash(member), qHash(other));
    // A null flag is an error and is not read as false.
    row.insert(QStringLiteral("superadmin"), QJsonValue());
    EXPECT_THROW(OrganisationUser::fromJson(row), FormatError);
}

TEST(AccountRecords, JsonFormsWriteTheKeysTheBackendExpects)
{
    const QJsonObject profile = User::fromJson(profileRow(42)).toJson();
    // The id goes out as text even though it is an integer in the record; fromJson() takes it back
    // in either form.
    EXPECT_EQ(profile.value(QLatin1String("id")), QJsonValue(QStringLiteral("42")));
    // An absent phone is written as an explicit null, which differs from leaving the key out.
    EXPECT_TRUE(profile.contains(QLatin1String("phone")) && profile.value(QLatin1String("phone")).isNull());
    // Times are written in UTC with three decimals, so 10:00:00Z becomes 10:00:00.000Z.
    EXPECT_EQ(profile.value(QLatin1String("created_at")).toString(), QStringLiteral("2024-05-01T10:00:00.000Z"));
    OrganisationInvite invite;
    invite.organisationUid = QStringLiteral("org-a");
    const QJsonObject payload = invite.toJson();
    // An invite without an id leaves the key out entirely, while its missing role is written as
    // null. The two absent values are handled differently.
    EXPECT_FALSE(payload.contains(QLatin1String("id")));
    EXPECT_TRUE(payload.contains(QLatin1String("role")) && payload.value(QLatin1String("role")).isNull());
    // Just these three values of a workspace are sent; the owner, the logo and the contact lists
    // stay behind. keys() returns them sorted, which gives the order of the expected list.
    EXPECT_EQ(Organisation::fromJson(organisationRow(1)).toJson().keys(),
              (QStringList{QStringLiteral("country"), QStringLiteral("name"), QStringLiteral("uid")}));
}

// An invite for org-a with neither an acceptance nor an expiry set, which counts as open. The
// creation time is in seconds since the epoch, so small numbers are enough to fix an order.
OrganisationInvite invite(std::int64_t id, const char* email, std::int64_t createdAt)
{
    OrganisationInvite i;
    i.id = id;
    i.organisationUid = QStringLiteral("org-a");
    i.email = QString::fromLatin1(email);
    i.createdAt = QDateTime::fromSecsSinceEpoch(createdAt);
    return i;
}

TEST_F(AccountsTest, InviteLookupByAddressIgnoresCaseAndListsOldestFirst)
{
    auto& invites = organisationRepository().local().invites();
    // Inserted against their age: id 2 was created at 2000 and id 1 at 1000. Finding 1 before 2
    // therefore shows an order by creation time, not by insertion.
    await(invites.insert(invite(2, "ann@example.com", 2000)));
    await(invites.insert(invite(1, "ann@example.com", 1000)));
    await(invites.insert(invite(3, "bob@example.com", 500)));
    // With a creation time of 10 this invite would head the list if accepted ones were included.
    OrganisationInvite accepted = invite(4, "ann@example.com", 10);
    accepted.acceptedAt = QDateTime::currentDateTime();
    await(invites.insert(accepted));
    // The stored address is in lower case and the question in mixed case; both open invites must
    // still be found.
    const auto found = await(invites.getByEmail(QStringLiteral("Ann@Example.COM")));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, 1);
    EXPECT_EQ(found[1].id, 2);
    // Four invites belong to org-a. The accepted one is left out here as well, which leaves ids 1,
    // 2 and 3.
    EXPECT_EQ(await(invites.getInvitesByOrgUid(QStringLiteral("org-a"))).size(), 3u);
}

TEST_F(AccountsTest, InviteExpiringThisSecondIsNotOpenButStillListedForItsWorkspace)
{
    auto& invites = organisationRepository().local().invites();
    OrganisationInvite expiring = invite(1, "ann@example.com", 1000);
    // Cut to the whole second, this expiry is never later than the moment of the lookup. An invite
    // is open only while its expiry lies strictly in the future, so this one is already closed.
    expiring.expiresAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    OrganisationInvite later = invite(2, "ann@example.com", 1000);
    later.expiresAt = QDateTime::currentDateTime().addSecs(3600);
    await(invites.insert(expiring));
    await(invites.insert(later));
    const auto open = await(invites.getByEmail(QStringLiteral("ann@example.com")));
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].id, 2);
    // The list for a workspace keeps expired invites, unlike the lookup by address and
    // getInvites(), which both drop them and leave one.
    EXPECT_EQ(await(invites.getInvitesByOrgUid(QStringLiteral("org-a"))).size(), 2u);
    EXPECT_EQ(await(organisationRepository().local().getInvites()).size(), 1u);
}

TEST_F(AccountsTest, InviteWithoutIdCannotBeStored)
{
    OrganisationInvite noId = invite(1, "ann@example.com", 1000);
    noId.id.reset();
    // The id is the key of the local table and no substitute is made up for it. The test fixes
    // that the insert fails, not the type of the error.
    EXPECT_ANY_THROW(await(organisationRepository().local().invites().insert(noId)));
}

TEST_F(AccountsTest, StoredWorkspaceReadsBackWithItsColumnEncodings)
{
    auto& organisations = organisationRepository().local().organisations();
    Organisation o = Organisation::fromJson(organisationRow(7));
    o.logo->downloaded = true;
    // No such file exists. The path is dropped when the row is read, while the downloaded flag
    // comes back as stored, so a set flag does not prove that a local file is there.
    o.logo->localFile = QStringLiteral("/nonexistent/l.png");
    await(organisations.insert(o));
    auto back = await(organisations.select(QStringLiteral("org-a")));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->logo->downloaded);
    EXPECT_EQ(back->logo->localFile, std::nullopt);
    // The row was created at 10:00:00.123456 and the table keeps whole seconds, so the expected
    // value is cut the same way before comparing.
    EXPECT_EQ(back->createdAt, QDateTime::fromSecsSinceEpoch(o.createdAt.toSecsSinceEpoch()));
    EXPECT_EQ(back->addresses, QStringList{QStringLiteral("x")});
    EXPECT_EQ(back->emails, std::nullopt);
    // Writing the columns by SQL goes past insert() and tests the reading side alone. For emails,
    // '[]' reads as an empty list, where the null stored earlier read as none.
    await(m_database->database().connection().execute(
        "UPDATE organisations SET logo = '', context_codes = '{}', emails = '[]'"));
    back = await(organisations.select(QStringLiteral("org-a")));
    EXPECT_EQ(back->logo, std::nullopt);
    EXPECT_TRUE(back->contextCodes.isEmpty());
    EXPECT_EQ(back->emails, QStringList());
}

TEST_F(AccountsTest, TimestampOfEmptyTableIsNoneAndCreatedAtWhenNothingWasUpdated)
{
    auto& organisations = organisationRepository().local().organisations();
    EXPECT_EQ(await(organisations.lastUpdatedTimestamp()), std::nullopt);
    Organisation o = Organisation::fromJson(organisationRow(7));
    await(organisations.insert(o));
    // updated_at is null in this row, so the creation time takes its place. Otherwise a table of
    // rows that were never updated would have no cut-off.
    EXPECT_EQ(await(organisations.lastUpdatedTimestamp()),
              QDateTime::fromSecsSinceEpoch(o.createdAt.toSecsSinceEpoch()));
    // A stored workspace alone makes nobody a member; that takes a membership row.
    EXPECT_EQ(await(organisations.hasMembership(QString::fromStdString(m_userId), QStringLiteral("org-a"))), false);
}

TEST_F(AccountsTest, MemberWithoutProfileRowCannotBeRead)
{
    // The row is written by SQL because no profile exists for 'ghost'. Reading the list then
    // throws; the member is not silently left out.
    await(m_database->database().connection().execute(
        "INSERT INTO organisation_users (id, user, organisation, created_at) VALUES (1, 'ghost', 'org-a', 5)"));
    EXPECT_ANY_THROW(
        await(userRepository().local().organisationUsers().getByOrganisation(QStringLiteral("org-a"))));
}

TEST_F(AccountsTest, AccountDeletionAnswersFailureForASignedInUserAndNotLoggedInWithout)
{
    LogCapture logs;
    user::UsersRepository signedIn([this] { return m_backend->currentUserId(); });
    // The session is asked for a user when deleteAccount() is called. With one present the answer
    // is failure, and the user stays signed in afterwards.
    EXPECT_EQ(await(signedIn.deleteAccount()), user::DeleteUserResult::failure);
    EXPECT_TRUE(m_backend->currentUserId().has_value());
    user::UsersRepository signedOut([]() -> std::optional<std::string> { return std::nullopt; });
    EXPECT_EQ(await(signedOut.deleteAccount()), user::DeleteUserResult::notLoggedIn);
    EXPECT_EQ(user::toString(user::DeleteUserResult::isSuperAdmin), QStringLiteral("DeleteUserResult.isSuperAdmin"));
}

TEST(AccountRepositoryPorts, AnUnsetRequiredPortFailsTheConstruction)
{
    LogCapture logs;
    // Each construction is wrapped in a function so that its exception is raised inside
    // EXPECT_THROW below and not while this list is built. The variants "without a database" and
    // "without a backend" pass the last port, which leaves a single one to be named.
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"UsersRepository", [] { user::UsersRepository repository(user::UsersRepository::SessionUserId{}); }},
        {"UserRepository", [] { user::UserRepository repository({}, {}); }},
        {"LocalUserRepository", [] { user::LocalUserRepository repository({}, {}); }},
        {"LocalUserRepository without a database",
         [] { user::LocalUserRepository repository({}, [](const user::LocalUserRepository*) {}); }},
        {"RemoteUserRepository", [] { user::RemoteUserRepository repository({}, {}); }},
        {"OrganisationRepository", [] { organisation::OrganisationRepository repository({}, {}, {}); }},
        {"LocalOrganisationRepository", [] { organisation::LocalOrganisationRepository repository({}, {}, {}); }},
        {"LocalOrganisationRepository without a database",
         [] {
             organisation::LocalOrganisationRepository repository({}, {},
                                                                  [](const organisation::LocalOrganisationRepository*) {});
         }},
        {"RemoteOrganisationRepository", [] { organisation::RemoteOrganisationRepository repository({}, {}); }},
        {"RemoteOrganisationRepository without a backend",
         [] {
             organisation::RemoteOrganisationRepository repository({},
                                                                   [](const organisation::RemoteOrganisationRepository*) {});
         }},
    };
    for (const auto& [name, build] : cases)
        EXPECT_THROW(build(), ArgumentError) << name;
    // The exception type alone does not tell which port was missing. These log lines do, and they
    // must name just the unset port, not the one that was given.
    for (const char* line : {"LocalUserRepository: required ports unset: database",
                             "LocalOrganisationRepository: required ports unset: database",
                             "RemoteOrganisationRepository: required ports unset: backend"})
        EXPECT_TRUE(logs.contains(QString::fromLatin1(line))) << line << "\n"
                                                              << logs.lines().join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace pellum::test
