/*
 * Drives profile and workspace calls through the onboarding adapter and reads the results back,
 * partly through the adapter and partly with plain table queries. The tests start with one
 * signed-in user, ada. Those about conflicts and visibility add a second client, signed in as
 * grace, whose requests meet the rows that ada stored. Calls that should succeed are awaited
 * directly, while those that should fail are kept as futures and spun until ready, so that their
 * error can be examined.
 */
#include "features/onboarding/ProfileController.h"
#include "features/onboarding/SupabaseOnboardingBackend.h"
#include "services/supabase/SupabaseErrors.h"
#include "tests/services/supabase/BackendFixture.h"

#include <nlohmann/json.hpp>

namespace {

using namespace pellum;
using nlohmann::json;
using onboarding::SupabaseOnboardingBackend;

//! The adapter over a stand-in backend, signed in as a brand-new user.
class OnboardingBackendTest : public test::BackendFixture
{
protected:
    // The base set-up has to come first, since the client is made from the fixture. Signing in
    // before the tests run is what lets userId() read the current user.
    void SetUp() override
    {
        BackendFixture::SetUp();
        client = makeClient();
        signIn(*client, "ada@example.com");
        backend = adapterFor(client);
    }
    // Both callbacks hold the client by shared pointer, so the adapter keeps it alive. They ask it
    // for the schema and the user when called, not once at the start, so a change of session is
    // seen by an existing adapter.
    static std::shared_ptr<SupabaseOnboardingBackend> adapterFor(const std::shared_ptr<supabase::SupabaseClient>& c)
    {
        return std::make_shared<SupabaseOnboardingBackend>(
            [c] { return c->schema("public"); },
            [c]() -> std::optional<onboarding::SessionUser> {
                const auto user = c->auth().currentUser();
                if (!user)
                    return std::nullopt;
                return onboarding::SessionUser{QString::fromStdString(user->id), QString::fromStdString(*user->email)};
            });
    }
    // Needs a signed-in client, because the current user is read without a check.
    QString userId() const { return QString::fromStdString(client->auth().currentUser()->id); }
    onboarding::ProfileUpdate profile(const char* username) const
    {
        return {QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"), QString::fromLatin1(username),
                QStringLiteral("GB")};
    }

    std::shared_ptr<supabase::SupabaseClient> client;
    std::shared_ptr<SupabaseOnboardingBackend> backend;
};

TEST_F(OnboardingBackendTest, ANewUserGetsSuggestionsThenSavesTheRow)
{
    // A missing row is an empty result and not an error, which is how a new user is recognised.
    EXPECT_FALSE(test::await(backend->loadProfile()).has_value());
    const QStringList names = test::await(
        backend->generateUniqueUsername(QStringLiteral("ada@example.com"), QStringLiteral("Ada L"), std::nullopt));
    // The full name comes first, "Ada L" giving "ada_l", then the part of the address before the
    // at sign.
    EXPECT_EQ(names, (QStringList{QStringLiteral("ada_l"), QStringLiteral("ada")}));

    const auto saved = test::await(backend->saveProfile(profile("ada")));
    // The update carries no uid, so the row's owner comes from the session.
    EXPECT_EQ(saved.uid, userId());
    EXPECT_EQ(saved.username, QStringLiteral("ada"));
    const auto loaded = test::await(backend->loadProfile());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->fullName, QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(loaded->country, QStringLiteral("GB"));
    // Saving again updates the same row.
    auto changed = profile("ada");
    changed.country = QStringLiteral("DE");
    EXPECT_EQ(test::await(backend->saveProfile(changed)).country, QStringLiteral("DE"));
    // "ada" is taken by the row saved above, so a number is appended to it.
    EXPECT_EQ(test::await(backend->generateUniqueUsername(std::nullopt, std::nullopt, QStringLiteral("ada"))),
              QStringList{QStringLiteral("ada1")});
}

TEST_F(OnboardingBackendTest, ATakenUsernameIsReportedAsSuch)
{
    test::await(backend->saveProfile(profile("ada")));
    auto other = makeClient();
    signIn(*other, "grace@example.com");
    auto grace = adapterFor(other);
    onboarding::ProfileUpdate update{QStringLiteral("grace@example.com"), QStringLiteral("Grace"), QStringLiteral("ada"),
                                     QStringLiteral("US")};
    Future<onboarding::ProfileRow> saving = grace->saveProfile(update);
    test::spinUntil([&] { return saving.isReady(); });
    ASSERT_TRUE(saving.hasError());
    // Checks the backend's error together with the controller that reads it: a change in how
    // either one words or sorts the failure breaks this line.
    EXPECT_EQ(onboarding::ProfileController::classifyFailure(saving.error()).errorType, QStringLiteral("username_taken"));
    // The refused save must leave no partial row for grace.
    EXPECT_FALSE(test::await(grace->loadProfile()).has_value());
}

TEST_F(OnboardingBackendTest, TheCreatorOwnsTheNewWorkspaceWhateverTheRequest)
{
    test::await(backend->saveProfile(profile("ada")));
    const auto created = test::await(backend->createWorkspace({QStringLiteral("w-1"), QStringLiteral("Ada's workspace"),
                                                               QStringLiteral("GB")}));
    EXPECT_EQ(created.uid, QStringLiteral("w-1"));
    // Read from the table itself, as the owner columns are what matters here. single() gives one
    // object and not an array, so the columns can be read by name.
    const json row = test::await(client->schema("public").from("organisations").eq("uid", "w-1").single().execute());
    EXPECT_EQ(QString::fromStdString(row["superadmin_uid"].get<std::string>()), userId());
    EXPECT_EQ(QString::fromStdString(row["created_by"].get<std::string>()), userId());
    const auto mine = test::await(backend->listWorkspaces());
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(mine[0].name, QStringLiteral("Ada's workspace"));

    auto other = makeClient();
    signIn(*other, "grace@example.com");
    // The list depends on who asks: grace is not a member, so ada's workspace does not appear.
    EXPECT_TRUE(test::await(adapterFor(other)->listWorkspaces()).isEmpty());
}

TEST_F(OnboardingBackendTest, AFailedCreationLeavesNoWorkspaceAndNoMembership)
{
    // Makes the insertion of the organisation fail with status 503. The retry at the end goes
    // through, so the fault no longer applies by then.
    m_server->addFault({"/rest/v1/organisations", "POST", 503, 0, false, false, false, 1});
    Future<onboarding::Workspace> creating =
        backend->createWorkspace({QStringLiteral("w-2"), QStringLiteral("Acme"), QStringLiteral("GB")});
    test::spinUntil([&] { return creating.isReady(); });
    EXPECT_TRUE(creating.hasError());
    EXPECT_TRUE(test::await(backend->listWorkspaces()).isEmpty());
    // Both tables are read as well, because an empty list alone would not rule out a membership
    // without its workspace or the reverse.
    EXPECT_TRUE(test::await(client->schema("public").from("user_orgs").execute()).empty());
    EXPECT_TRUE(test::await(client->schema("public").from("organisations").execute()).empty());
    // The retry with the same uid creates exactly one.
    test::await(backend->createWorkspace({QStringLiteral("w-2"), QStringLiteral("Acme"), QStringLiteral("GB")}));
    EXPECT_EQ(test::await(backend->listWorkspaces()).size(), 1);
}

TEST_F(OnboardingBackendTest, ARetryAfterALostAnswerFindsTheWorkspaceButNeverAnothersUid)
{
    // Inserted past the adapter, as if a first request had been carried out and its answer lost.
    test::await(client->schema("public").from("organisations").insert({{"uid", "w-3"}, {"name", "Acme"}, {"country", "GB"}}).execute());
    // The uid already exists and belongs to the caller, so the call returns that workspace instead
    // of failing or adding a second one.
    const auto again = test::await(backend->createWorkspace({QStringLiteral("w-3"), QStringLiteral("Acme"), QStringLiteral("GB")}));
    EXPECT_EQ(again.uid, QStringLiteral("w-3"));
    EXPECT_EQ(test::await(backend->listWorkspaces()).size(), 1);

    auto other = makeClient();
    signIn(*other, "grace@example.com");
    auto grace = adapterFor(other);
    // The same uid from another user must fail. Treating it as a retry would hand grace a
    // workspace that belongs to ada.
    Future<onboarding::Workspace> taking =
        grace->createWorkspace({QStringLiteral("w-3"), QStringLiteral("Mine now"), QStringLiteral("US")});
    test::spinUntil([&] { return taking.isReady(); });
    EXPECT_TRUE(taking.hasError());
    EXPECT_TRUE(test::await(adapterFor(other)->listWorkspaces()).isEmpty());
}

} // namespace
