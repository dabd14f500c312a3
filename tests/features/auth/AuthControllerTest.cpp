/*
 * Drives the sign-in controller through code requests, code checks and start-up, against a
 * backend, an analytics sink and a clock that the test controls. A controller call reaches the
 * backend before it returns and leaves an open completer there. The test completes or fails that
 * completer, awaits the returned future, and then reads the status, the error text and the last
 * recorded event. The time of the last code request is static state shared by controllers, so the
 * fixture clears it before each test.
 */
#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "features/auth/AuthController.h"
#include "services/supabase/SupabaseErrors.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace std::chrono_literals;
using pellum::Completer;
using pellum::Future;
using pellum::async::FakeClock;
using pellum::auth::AuthController;
using pellum::auth::AuthEnvironment;
using pellum::auth::SignedInUser;
namespace sb = pellum::supabase;

//! A backend whose answers the test hands out one by one.
class ScriptedBackend : public pellum::auth::AuthBackend
{
public:
    std::vector<std::string> requested;
    std::vector<std::pair<std::string, std::string>> verified;
    // Completers stay in the queue after they are answered. In a test with several calls, front()
    // is therefore the oldest call and back() the newest.
    std::deque<std::shared_ptr<Completer<void>>> pendingRequests;
    std::deque<std::shared_ptr<Completer<std::optional<SignedInUser>>>> pendingChecks;
    std::optional<SignedInUser> signedIn;

    Future<void> requestCode(const std::string& email) override
    {
        // The address is stored as received, so a test sees exactly what the controller sent after
        // its own clean-up.
        requested.push_back(email);
        pendingRequests.push_back(std::make_shared<Completer<void>>());
        return pendingRequests.back()->future();
    }
    Future<std::optional<SignedInUser>> verifyCode(const std::string& email, const std::string& code) override
    {
        verified.emplace_back(email, code);
        pendingChecks.push_back(std::make_shared<Completer<std::optional<SignedInUser>>>());
        return pendingChecks.back()->future();
    }
    std::optional<SignedInUser> currentUser() const override { return signedIn; }
};

// Keeps events and identities in call order, so back() is the event of the step that has just
// finished.
class RecordingAnalytics : public pellum::auth::AuthAnalytics
{
public:
    std::vector<std::pair<std::string, pellum::analytics::AnalyticsProperties>> events;
    std::vector<std::string> identified;
    void track(pellum::analytics::AnalyticsEvent event, const pellum::analytics::AnalyticsProperties& properties) override
    {
        // Events are stored under their wire name, so the tests check the name that is reported
        // and not just the enum value.
        events.emplace_back(pellum::analytics::wireName(event).toStdString(), properties);
    }
    Future<void> identify(const std::string& email, const std::string& userId, const std::optional<std::string>&) override
    {
        identified.push_back(email + "/" + userId);
        return Future<void>::ready();
    }
};

struct AuthControllerTest : ::testing::Test
{
    // The clock is not handed to the controller through the environment, yet advancing it moves
    // the waits the controller measures. As the first member it is built before the other members
    // and destroyed after them.
    FakeClock clock;
    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    // Values passed to setDeviceVerified, in order. An empty list means that no record was made,
    // which differs from a recorded false.
    std::vector<bool> deviceRecords;

    // Builds the smallest environment the tests need. The deviceVerified, startUserServices and
    // isNewUser hooks stay unset, and a test that needs one adds it to its own copy.
    AuthEnvironment env()
    {
        AuthEnvironment e;
        e.backend = backend;
        e.analytics = analytics;
        // The lambda holds a pointer to the fixture, so a controller must not outlive the test.
        // The tests keep theirs as locals.
        e.setDeviceVerified = [this](bool v) { deviceRecords.push_back(v); };
        return e;
    }
    // Without the reset, a request sent in an earlier test could put a wait_ms on the first resend
    // of a later one.
    void SetUp() override { AuthController::resetLastCodeRequest(); }
    void settle() { pellum::test::settle(); }
};

TEST_F(AuthControllerTest, AddressIsTrimmedAndLowerCasedEverywhere)
{
    AuthController controller(env());
    Future<void> request = controller.signInWithEmail(QStringLiteral("  A@B.Com "));
    // The status changes inside the call itself, before the backend has answered.
    EXPECT_EQ(controller.status(), AuthController::Loading);
    ASSERT_EQ(backend->requested, std::vector<std::string>{"a@b.com"});
    backend->pendingRequests.front()->complete();
    pellum::test::await(request);
    EXPECT_EQ(controller.status(), AuthController::OtpSent);
    EXPECT_EQ(controller.email(), QStringLiteral("a@b.com"));

    // The address is passed again in raw form because verifyOtp cleans its own argument and does
    // not rely on the earlier request.
    Future<void> check = controller.verifyOtp(QStringLiteral("123456"), QStringLiteral(" A@B.Com"));
    ASSERT_EQ(backend->verified.size(), 1u);
    EXPECT_EQ(backend->verified[0].first, "a@b.com");
    backend->pendingChecks.front()->complete(SignedInUser{"u1", "a@b.com"});
    pellum::test::await(check);
    EXPECT_EQ(controller.status(), AuthController::Authenticated);
    EXPECT_EQ(analytics->identified, std::vector<std::string>{"a@b.com/u1"});
    EXPECT_EQ(analytics->events.back().first, "user_signed_in");
    EXPECT_EQ(analytics->events.back().second.value(QStringLiteral("method")), QStringLiteral("email_otp"));
    // With no isNewUser hook the property is left out, so an unknown answer is not reported as
    // false.
    EXPECT_FALSE(analytics->events.back().second.contains(QStringLiteral("is_new_user")));
}

TEST_F(AuthControllerTest, SecondSubmitOrResendWhileLoadingDoesNothing)
{
    AuthController controller(env());
    Future<void> first = controller.verifyOtp(QStringLiteral("123456"), QStringLiteral("a@b.com"));
    Future<void> second = controller.verifyOtp(QStringLiteral("123456"), QStringLiteral("a@b.com"));
    Future<void> resend = controller.resendOtp(QStringLiteral("a@b.com"));
    // Both futures are ready while the first check is still open. The ignored calls neither wait
    // for it nor reach the backend, which still has one check and no code request.
    EXPECT_TRUE(second.isReady());
    EXPECT_TRUE(resend.isReady());
    EXPECT_EQ(backend->verified.size(), 1u);
    EXPECT_TRUE(backend->requested.empty());
    backend->pendingChecks.front()->complete(SignedInUser{"u1", "a@b.com"});
    pellum::test::await(first);
    EXPECT_EQ(controller.status(), AuthController::Authenticated);
}

// The wait runs from the last request that succeeded. A failed request neither starts nor restarts
// it.
TEST_F(AuthControllerTest, WaitBetweenCodeRequests)
{
    AuthController login(env());
    AuthController code(env());
    // A failed first request does not start the stopwatch.
    Future<void> failed = login.signInWithEmail(QStringLiteral("a@b.com"));
    backend->pendingRequests.back()->completeError(std::make_exception_ptr(sb::AuthApiException("no", 500, "x")));
    pellum::test::await(failed);
    EXPECT_EQ(login.errorMessage(), QStringLiteral("Failed to send verification code"));

    Future<void> firstResend = code.resendOtp(QStringLiteral("a@b.com"));
    backend->pendingRequests.back()->complete();
    pellum::test::await(firstResend);
    EXPECT_EQ(analytics->events.back().second.value(QStringLiteral("is_resend")), pellum::analytics::AnalyticsValue(true));
    // The failed request left no starting point, so this first success has no wait to report.
    EXPECT_FALSE(analytics->events.back().second.contains(QStringLiteral("wait_ms")));

    clock.advance(42500ms);
    Future<void> secondResend = code.resendOtp(QStringLiteral("a@b.com"));
    backend->pendingRequests.back()->complete();
    pellum::test::await(secondResend);
    EXPECT_EQ(analytics->events.back().first, "sign_in_code_requested");
    EXPECT_EQ(analytics->events.back().second.value(QStringLiteral("wait_ms")), 42500);

    // The refused resend comes 3000 ms after the last success and the next one 1000 ms later,
    // which gives 4000. If the refusal had restarted the stopwatch, the result would be 1000.
    clock.advance(3000ms);
    Future<void> refused = code.resendOtp(QStringLiteral("a@b.com"));
    backend->pendingRequests.back()->completeError(std::make_exception_ptr(sb::AuthApiException("no", 500, "x")));
    pellum::test::await(refused);
    EXPECT_EQ(code.errorMessage(), QStringLiteral("Failed to resend code"));
    clock.advance(1000ms);
    Future<void> after = code.resendOtp(QStringLiteral("a@b.com"));
    backend->pendingRequests.back()->complete();
    pellum::test::await(after);
    EXPECT_EQ(analytics->events.back().second.value(QStringLiteral("wait_ms")), 4000);
}

// The kind of exception is weighed before its code: the retryable row carries otp_expired and
// still counts as network. For an API error either the code or status 429 can mean rate_limited,
// as the rows with status 400 and with the code slow_down show.
TEST_F(AuthControllerTest, ErrorTypeTable)
{
    struct Case
    {
        const char* name;
        std::exception_ptr error;
        const char* type;
    };
    const Case cases[] = {
        {"none", nullptr, "unknown"},
        {"socket", std::make_exception_ptr(sb::BackendNetworkError("refused")), "network"},
        {"time-out", std::make_exception_ptr(pellum::TimeoutError("slow")), "network"},
        {"retryable", std::make_exception_ptr(sb::AuthRetryableFetchException("503", 503, "otp_expired")), "network"},
        {"other kind", std::make_exception_ptr(std::runtime_error("x")), "unknown"},
        {"expired", std::make_exception_ptr(sb::AuthApiException("e", 403, "otp_expired")), "code_rejected"},
        {"credentials", std::make_exception_ptr(sb::AuthApiException("e", 400, "invalid_credentials")), "code_rejected"},
        {"mail rate", std::make_exception_ptr(sb::AuthApiException("e", 429, "over_email_send_rate_limit")), "rate_limited"},
        {"request rate", std::make_exception_ptr(sb::AuthApiException("e", 400, "over_request_rate_limit")), "rate_limited"},
        {"bad address", std::make_exception_ptr(sb::AuthApiException("e", 400, "email_address_invalid")), "invalid_email"},
        {"validation", std::make_exception_ptr(sb::AuthApiException("e", 422, "validation_failed")), "invalid_email"},
        {"429 unlisted", std::make_exception_ptr(sb::AuthApiException("e", 429, "slow_down")), "rate_limited"},
        {"other auth", std::make_exception_ptr(sb::AuthApiException("e", 400, "weird")), "unknown"},
    };
    // The row name is printed on a mismatch, and EXPECT lets the remaining rows run.
    for (const Case& c : cases)
        EXPECT_EQ(AuthController::signInErrorType(c.error), c.type) << c.name;
}

TEST_F(AuthControllerTest, RejectedCodeReportsItsCodeWithoutResendFlag)
{
    AuthController controller(env());
    Future<void> check = controller.verifyOtp(QStringLiteral("000000"), QStringLiteral("a@b.com"));
    backend->pendingChecks.back()->completeError(
        std::make_exception_ptr(sb::AuthApiException("Token has expired or is invalid", 403, "otp_expired")));
    pellum::test::await(check);
    EXPECT_EQ(controller.status(), AuthController::Error);
    // The user gets a general text, not the backend's message. The backend's code goes to
    // analytics as error_code, beside the broader error_type.
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("Verification failed"));
    const pellum::analytics::AnalyticsProperties& p = analytics->events.back().second;
    EXPECT_EQ(analytics->events.back().first, "user_sign_in_failed");
    EXPECT_EQ(p.value(QStringLiteral("step")), QStringLiteral("verify_code"));
    EXPECT_EQ(p.value(QStringLiteral("error_type")), QStringLiteral("code_rejected"));
    EXPECT_EQ(p.value(QStringLiteral("error_code")), QStringLiteral("otp_expired"));
    EXPECT_FALSE(p.contains(QStringLiteral("is_resend")));
}

// The check completes without an exception but brings no user. That counts as a failure with its
// own text, and its error type is unknown because there is no exception to classify.
TEST_F(AuthControllerTest, AcceptedWithoutUserCannotAuthenticate)
{
    AuthController controller(env());
    Future<void> check = controller.verifyOtp(QStringLiteral("123456"), QStringLiteral("a@b.com"));
    backend->pendingChecks.back()->complete(std::nullopt);
    pellum::test::await(check);
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("Could not authenticate"));
    EXPECT_EQ(analytics->events.back().second.value(QStringLiteral("error_type")), QStringLiteral("unknown"));
}

TEST_F(AuthControllerTest, EncryptionNotReadyIn15sRecordsUnverifiedAndStillSignsIn)
{
    AuthEnvironment e = env();
    // This completer is never completed, so a wait on it can end only through the controller's
    // time limit.
    auto never = std::make_shared<Completer<bool>>();
    e.deviceVerified = [never] { return never->future(); };
    e.startUserServices = [] { return Future<void>::failed(std::make_exception_ptr(std::runtime_error("no row"))); };
    e.isNewUser = [] { return std::optional<bool>(true); };
    AuthController controller(e);
    Future<void> check = controller.verifyOtp(QStringLiteral("123456"), QStringLiteral("a@b.com"));
    backend->pendingChecks.back()->complete(SignedInUser{"u1", "a@b.com"});
    // The failing user services end the start-up step (no device record) but not the sign-in.
    EXPECT_TRUE(clock.advanceUntil([&] { return check.isReady(); }, 100ms));
    // The failure skips the device record altogether. An unverified device would have left a false
    // here.
    EXPECT_TRUE(deviceRecords.empty());
    EXPECT_EQ(controller.status(), AuthController::Authenticated);
    EXPECT_EQ(analytics->events.back().second.value(QStringLiteral("is_new_user")), pellum::analytics::AnalyticsValue(true));

    // The second run has no failing services, so the start-up step gets as far as waiting for the
    // device check.
    AuthEnvironment e2 = env();
    e2.deviceVerified = [never] { return never->future(); };
    AuthController second(e2);
    Future<void> check2 = second.verifyOtp(QStringLiteral("123456"), QStringLiteral("a@b.com"));
    // The completed check of the first controller is still at the front, so the new one has to be
    // taken from the back.
    backend->pendingChecks.back()->complete(SignedInUser{"u1", "a@b.com"});
    // The controller must take up the accepted check before time moves, or its 15 s wait would
    // start too late for the next step.
    settle();
    // At 14900 ms the limit is still 100 ms away, so the sign-in must be pending. The next step of
    // 1000 ms crosses it.
    clock.advance(14900ms);
    EXPECT_EQ(second.status(), AuthController::Loading);
    EXPECT_TRUE(clock.advanceUntil([&] { return check2.isReady(); }, 1000ms));
    // The list is shared with the first run, which added nothing, so the single false comes from
    // the time-out.
    EXPECT_EQ(deviceRecords, std::vector<bool>{false});
    EXPECT_EQ(second.status(), AuthController::Authenticated);
}

TEST_F(AuthControllerTest, InitializeFindsAKeptSession)
{
    // The user is in place before initialize() runs, and the session is restored without a code
    // request or a check.
    backend->signedIn = SignedInUser{"u1", "kept@b.com"};
    AuthController controller(env());
    pellum::test::await(controller.initialize());
    EXPECT_EQ(controller.status(), AuthController::Authenticated);
    EXPECT_EQ(controller.email(), QStringLiteral("kept@b.com"));
}

} // namespace
