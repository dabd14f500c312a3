/*
 * Tests the controller that collects name, username and country: delayed username suggestions,
 * prefill, the choice of country, saving, and the texts shown for failures. Edits go in through
 * nameChanged() and its siblings, the fake clock lets the delay pass, and the requests that result
 * are read from the fake accounts. type() and submit() bundle the steps that belong together,
 * since moving the clock makes work due and the event loop still has to run it. Results are
 * checked on the controller, the state, the preferred country and the analytics events.
 */
#include "core/async/Clock.h"
#include "core/utils/CountriesUtil.h"
#include "core/utils/CountryDetector.h"
#include "features/onboarding/OnboardingState.h"
#include "features/onboarding/ProfileController.h"
#include "services/supabase/SupabaseErrors.h"
#include "tests/features/onboarding/OnboardingFakes.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace {

using namespace pellum;
using namespace std::chrono_literals;
using onboarding::OnboardingState;
using onboarding::ProfileController;

class ProfileControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Loaded before a controller exists, because country codes are checked against this list
        // and unknown ones such as "ZZ" are passed over.
        test::await(utils::CountriesUtil::load());
        // Detection yields FR, so a test can tell it from the preferred DE and from the GB of a
        // row.
        utils::CountryDetector::setSources({[] { return std::optional<QString>(); }, [] { return QStringLiteral("FR"); },
                                            [] { return QString(); }});
        fake.state.get().reset();
        controller = std::make_unique<ProfileController>(fake.environment());
    }
    void TearDown() override
    {
        controller.reset();
        test::settle();
        utils::CountryDetector::setSources({});
        fake.state.get().reset();
    }
    // Enters a name, lets the given time pass and runs what has become due. A request goes out 600
    // ms after the last edit, so a wait of 600 sends it and one of 599 doesn't.
    void type(const QString& name, std::chrono::milliseconds wait)
    {
        controller->nameChanged(name);
        clock.advance(wait);
        test::settle();
    }
    // The blanks and the lower case are there to be tidied: the saved values are "Ada Lovelace"
    // and "GB".
    void fill()
    {
        controller->nameChanged(QStringLiteral(" Ada Lovelace "));
        controller->usernameChanged(QStringLiteral("ada"));
        controller->countryChanged(QStringLiteral(" gb "));
    }
    void submit()
    {
        Future<void> done = controller->submit();
        // Moves the fake clock along until the save is over, so that waits which depend on it can
        // end. await() then rethrows a failure, if there is one.
        clock.advanceUntil([&] { return done.isReady(); }, 1000ms);
        test::await(done);
    }

    // Declared first, so it is in place before the fakes and the controller and outlives them
    // both.
    async::FakeClock clock;
    test::FakeOnboarding fake;
    std::unique_ptr<ProfileController> controller;
};

TEST_F(ProfileControllerTest, TypingWithinTheDelaySendsOneRequestForTheLongerName)
{
    type(QStringLiteral("Ad"), 300ms);
    EXPECT_TRUE(fake.accounts->asked.empty());
    // The edit at 300 ms restarts the delay. At 899 ms, 599 after that edit, nothing has been
    // sent; 1 ms more sends the single request.
    type(QStringLiteral("Ada"), 599ms);
    EXPECT_TRUE(fake.accounts->asked.empty());
    clock.advance(1ms);
    test::settle();
    ASSERT_EQ(fake.accounts->asked.size(), 1u);
    EXPECT_EQ(fake.accounts->asked[0].name, QStringLiteral("Ada"));
    // A username that was never typed is sent as no value, not as an empty string.
    EXPECT_FALSE(fake.accounts->asked[0].username.has_value());
    // A new user has no row yet: the session's address is used.
    EXPECT_EQ(fake.accounts->asked[0].email, QStringLiteral("ada@example.com"));
    EXPECT_EQ(controller->suggestions(), QStringList{QStringLiteral("ada1")});
}

TEST_F(ProfileControllerTest, TheSameInputIsNotAskedAgainUnlessTheLastRequestFailed)
{
    type(QStringLiteral("Ada"), 600ms);
    ASSERT_EQ(fake.accounts->asked.size(), 1u);
    type(QStringLiteral("Ada "), 600ms); // trims to the same query
    EXPECT_EQ(fake.accounts->asked.size(), 1u);

    fake.accounts->holdSuggestions = true;
    type(QStringLiteral("Adam"), 600ms);
    ASSERT_EQ(fake.accounts->asked.size(), 2u);
    // Fails the request for "Adam", which frees the same input to be asked again.
    fake.accounts->pendingSuggestions.back()->completeError(std::runtime_error("offline"));
    test::settle();
    // Moves away and back within the delay. "Ada" gets no time to be sent, so the third request is
    // for "Adam", unchanged since its failed one.
    type(QStringLiteral("Ada"), 0ms);
    type(QStringLiteral("Adam"), 600ms);
    EXPECT_EQ(fake.accounts->asked.size(), 3u);
    // Still from the first answer: the second request failed and the third is held open.
    EXPECT_EQ(controller->suggestions(), QStringList{QStringLiteral("ada1")});
}

TEST_F(ProfileControllerTest, AnAnswerOvertakenByANewerRequestIsDropped)
{
    fake.accounts->holdSuggestions = true;
    type(QStringLiteral("Ann"), 600ms);
    type(QStringLiteral("Anna"), 600ms);
    ASSERT_EQ(fake.accounts->asked.size(), 2u);
    // The answer for "Ann" comes after "Anna" has been asked, so it must not show up.
    fake.accounts->pendingSuggestions[0]->complete(QStringList{QStringLiteral("old")});
    test::settle();
    EXPECT_TRUE(controller->suggestions().isEmpty());
    // The newest request fails as well, and that must not bring the dropped answer back.
    fake.accounts->pendingSuggestions[1]->completeError(std::runtime_error("offline"));
    test::settle();
    EXPECT_TRUE(controller->suggestions().isEmpty());
}

TEST_F(ProfileControllerTest, ClearingBothFieldsSendsNothingAndKeepsTheChips)
{
    type(QStringLiteral("Ada"), 600ms);
    // Typed and cleared again, so both fields are empty when the delay runs out and there is
    // nothing to ask about.
    controller->usernameChanged(QStringLiteral("x"));
    controller->usernameChanged(QString());
    type(QString(), 600ms);
    EXPECT_EQ(fake.accounts->asked.size(), 1u);
    EXPECT_EQ(controller->suggestions(), QStringList{QStringLiteral("ada1")});
}

TEST_F(ProfileControllerTest, FailuresMapToTheirTextsAndKinds)
{
    struct Case
    {
        std::exception_ptr error;
        const char* type;
        const char* message;
    };
    const char* taken = "This username is already taken. Please choose another one.";
    const char* email = "This email is already registered.";
    const char* generic = "An error occurred while creating your profile. Please try again.";
    // Taken usernames and addresses are recognised by words in the error text, whatever their
    // case: "UNIQUE constraint on Username" gives username_taken. The network cases carry their
    // own exception types. They share the general message with "unknown", so only errorType tells
    // those two apart.
    const Case cases[] = {
        {std::make_exception_ptr(std::runtime_error("duplicate key violates \"users_username_key\"")), "username_taken", taken},
        {std::make_exception_ptr(std::runtime_error("UNIQUE constraint on Username")), "username_taken", taken},
        {std::make_exception_ptr(std::runtime_error("users_email_lower_key")), "email_taken", email},
        {std::make_exception_ptr(std::runtime_error("unique email")), "email_taken", email},
        {std::make_exception_ptr(supabase::BackendNetworkError("connection refused")), "network", generic},
        {std::make_exception_ptr(supabase::AuthRetryableFetchException("bad gateway", 502)), "network", generic},
        {std::make_exception_ptr(TimeoutError("slow")), "network", generic},
        {std::make_exception_ptr(std::runtime_error("boom")), "unknown", generic},
    };
    for (const Case& c : cases) {
        const auto failure = ProfileController::classifyFailure(c.error);
        EXPECT_EQ(failure.errorType, QString::fromLatin1(c.type)) << c.type;
        EXPECT_EQ(failure.message, QString::fromLatin1(c.message)) << c.type;
    }
}

TEST_F(ProfileControllerTest, TheInitialCountryIsTheFirstKnownCandidate)
{
    struct Case
    {
        std::optional<QString> row;
        std::optional<QString> preferred;
        // Makes the read of the preferred country throw instead of returning a value.
        bool preferredThrows;
        const char* expected;
    };
    // The order is row, preferred country, detection. " gb " is tidied to GB; "ZZ" is unknown, so
    // "de" gives DE; with neither, detection gives FR. A read that throws is passed over in the
    // same way and doesn't end the search.
    const Case cases[] = {
        {QStringLiteral(" gb "), QStringLiteral("DE"), false, "GB"},
        {QStringLiteral("ZZ"), QStringLiteral("de"), false, "DE"},
        {std::nullopt, std::nullopt, false, "FR"},
        {QString(), QStringLiteral("DE"), true, "FR"},
    };
    for (const Case& c : cases) {
        auto env = fake.environment();
        env.preferredCountry = [c]() -> std::optional<QString> {
            if (c.preferredThrows)
                throw std::runtime_error("settings closed");
            return c.preferred;
        };
        EXPECT_EQ(ProfileController::initialCountry(c.row, env), QString::fromLatin1(c.expected)) << c.expected;
    }
    // Now the row, the preferred country and detection all lack a known code, so the result is an
    // empty string.
    utils::CountryDetector::setSources({[] { return std::optional<QString>(); }, [] { return QStringLiteral("QQ"); },
                                        [] { return QString(); }});
    fake.preferred.reset();
    EXPECT_EQ(ProfileController::initialCountry(QStringLiteral("ZZ"), fake.environment()), QString());
}

TEST_F(ProfileControllerTest, PrefillComesFromTheRowAndAMissingRowKeepsTheFieldsEmpty)
{
    test::await(controller->initialize());
    EXPECT_TRUE(controller->fullName().isEmpty());
    EXPECT_EQ(controller->country(), QStringLiteral("DE")); // the preferred country still applies

    fake.accounts->row = onboarding::ProfileRow{QStringLiteral("u1"), QStringLiteral("Ada"), QStringLiteral("a@x.io"),
                                                QStringLiteral("ada"), QStringLiteral("gb")};
    ProfileController prefilled(fake.environment());
    test::await(prefilled.initialize());
    EXPECT_EQ(prefilled.fullName(), QStringLiteral("Ada"));
    EXPECT_EQ(prefilled.username(), QStringLiteral("ada"));
    // The country of the row comes before the preferred DE and is turned to upper case.
    EXPECT_EQ(prefilled.country(), QStringLiteral("GB"));
}

TEST_F(ProfileControllerTest, SubmittingWithEmptyFieldsSendsNothing)
{
    submit();
    EXPECT_EQ(controller->status(), ProfileController::Error);
    EXPECT_TRUE(controller->submitted());
    // Missing fields give the Error status without a message; submitted() records that an attempt
    // was made.
    EXPECT_FALSE(controller->hasErrorMessage());
    EXPECT_TRUE(fake.accounts->saved.empty());

    controller->nameChanged(QStringLiteral("Ada"));
    controller->usernameChanged(QStringLiteral("ada"));
    // The controller was never initialised, so no preferred country has been filled in and its
    // absence alone stops the save.
    submit(); // no country
    EXPECT_EQ(controller->status(), ProfileController::Error);
    EXPECT_TRUE(fake.accounts->saved.empty());
}

TEST_F(ProfileControllerTest, ASavedProfileLeadsToTheFirstWorkspaceAndIsReported)
{
    // Run first, so that suggestions are there when the username is chosen below.
    type(QStringLiteral("Ada"), 600ms); // suggestions: "ada1"
    fill();
    // Replaces the "ada" from fill() with the suggested name, which makes used_username_suggestion
    // true.
    controller->usernameChanged(QStringLiteral("ada1"));
    fake.accounts->invitations = 1;
    // The address is saved trimmed and in lower case.
    fake.session->signedIn->email = QStringLiteral(" Ada@Example.COM ");
    submit();
    ASSERT_EQ(controller->status(), ProfileController::Success);
    ASSERT_EQ(fake.accounts->saved.size(), 1u);
    const auto& saved = fake.accounts->saved[0];
    EXPECT_EQ(saved.email, QStringLiteral("ada@example.com"));
    EXPECT_EQ(saved.fullName, QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(saved.username, QStringLiteral("ada1"));
    EXPECT_EQ(saved.country, QStringLiteral("GB"));
    // Saving also moves the preferred country from DE to the chosen one.
    EXPECT_EQ(fake.preferred, QStringLiteral("GB"));
    EXPECT_EQ(fake.session->refreshes, 1);
    // The user has no workspace yet, and the pending invitation doesn't change the route; it shows
    // in is_invited.
    EXPECT_EQ(controller->nextRoute(), QStringLiteral("/set-up/create-organization-setup"));
    EXPECT_FALSE(fake.state.get().userDataIncomplete());
    const analytics::AnalyticsProperties* signedUp = fake.event(QStringLiteral("user_signed_up"));
    ASSERT_NE(signedUp, nullptr);
    EXPECT_EQ(signedUp->value(QStringLiteral("is_invited")), true);
    EXPECT_EQ(signedUp->value(QStringLiteral("used_username_suggestion")), true);
}

TEST_F(ProfileControllerTest, AUserWithAWorkspaceGoesHomeAndIsAskedForPermissions)
{
    // With a workspace already current, a completed profile leaves nothing more to set up.
    fake.state.get().adoptWorkspace({QStringLiteral("w1"), QStringLiteral("Mine")});
    int asked = 0;
    auto env = fake.environment();
    env.requestStartupPermissions = [&] { ++asked; };
    // Takes the place of the fixture's controller, so fill() and submit() act on the one with the
    // extra callback.
    controller = std::make_unique<ProfileController>(env);
    fill();
    submit();
    EXPECT_EQ(controller->nextRoute(), QStringLiteral("/home/chat"));
    EXPECT_EQ(asked, 1);
    // "ada" was typed and is not among the suggestions.
    EXPECT_EQ(fake.event(QStringLiteral("user_signed_up"))->value(QStringLiteral("used_username_suggestion")), false);
}

TEST_F(ProfileControllerTest, ATakenUsernameIsShownAndReportedAndAnEditClearsIt)
{
    // The name of the constraint contains "username", which is what sorts this failure as
    // username_taken.
    fake.accounts->saveFailure = "duplicate key value violates unique constraint \"users_username_key\"";
    fill();
    submit();
    EXPECT_EQ(controller->status(), ProfileController::Error);
    EXPECT_EQ(controller->errorMessage(), QStringLiteral("This username is already taken. Please choose another one."));
    EXPECT_EQ(fake.event(QStringLiteral("user_sign_up_failed"))->value(QStringLiteral("error_type")),
              QStringLiteral("username_taken"));
    // The failed save must not put a profile into the state.
    EXPECT_TRUE(fake.state.get().userDataIncomplete());
    // Any status other than Initial here would leave the old error next to the new text.
    controller->usernameChanged(QStringLiteral("ada2"));
    EXPECT_EQ(controller->status(), ProfileController::Initial);
    EXPECT_FALSE(controller->hasErrorMessage());
}

TEST_F(ProfileControllerTest, WithoutAnAddressTheSaveFails)
{
    // There is no row either, so no address can be found. The save port is never called, and the
    // failure is reported as "unknown".
    fake.session->signedIn.reset();
    fill();
    submit();
    EXPECT_EQ(controller->status(), ProfileController::Error);
    EXPECT_TRUE(fake.accounts->saved.empty());
    EXPECT_EQ(fake.event(QStringLiteral("user_sign_up_failed"))->value(QStringLiteral("error_type")), QStringLiteral("unknown"));
}

} // namespace
