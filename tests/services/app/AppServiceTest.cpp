/*
 * Checks AppService by itself: its lists of services, start-up with and without a session, failed
 * login checks, its own wipe and its constructor's demands. A test presets the members of the fake
 * auth and settings, runs one call and reads the result from the service, the fakes or the
 * captured log. No server is involved: the fake auth's answers are ready at once.
 */
#include "tests/services/app/FakeAppNeighbours.h"

#include "core/errors/Errors.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace pellum;
using pellum::test::RegistryFixture;

TEST(AppService, PriorityListsFollowTheRegistryAndCreateWithoutStarting)
{
    RegistryFixture f;
    std::vector<std::string> names;
    for (auto* s : f.appService->servicesData())
        names.push_back(s->lifecycleName());
    // These are the lifecycle names, in capitals with spaces, not the registry's keys:
    // "CollectionService" appears as "COLLECTION SERVICE".
    EXPECT_EQ(names, (std::vector<std::string>{"COLLECTION SERVICE", "CONTACT SERVICE", "EXTRACTION SERVICE",
                                               "EXTRACTION SCHEDULER", "REVIEW SERVICE", "UNITS SERVICE",
                                               "CURRENCY SERVICE", "CHAT SERVICE", "MESSAGE NOTIFIER", "PUSH SERVICE",
                                               "FILE SERVICE"}));
    EXPECT_EQ(f.appService->servicesData(), f.appService->servicesData()) << "the same objects every time";
    // With the eleven data services above, the groups add up to the registry's 27 places: 4 + 4 +
    // 3 + 11 + 5.
    EXPECT_EQ(f.appService->servicesEssential().size(), 4u);
    EXPECT_EQ(f.appService->servicesCore().size(), 4u);
    EXPECT_EQ(f.appService->servicesUserRelated().size(), 3u);
    EXPECT_EQ(f.appService->servicesOptional().size(), 5u);
    EXPECT_TRUE(f.log.empty()) << "asking for a list starts nothing";
}

TEST(AppService, StartWithoutSessionMakesNoRequest)
{
    RegistryFixture f;
    test::await(f.appService->initialize());
    // The settings and the auth holder are started in any case; only the request for the user
    // depends on a session.
    EXPECT_EQ(f.auth.getUserCalls, 0);
    EXPECT_TRUE(f.settings.repo.isInitialized());
    EXPECT_TRUE(f.auth.holderService.isInitialized());
    EXPECT_FALSE(f.appService->isAuthenticated());
}

TEST(AppService, StartWithSessionCachesTheUser)
{
    RegistryFixture f;
    f.auth.session = true;
    test::await(f.appService->initialize());
    EXPECT_EQ(f.auth.getUserCalls, 1);
    ASSERT_TRUE(f.appService->user().has_value());
    EXPECT_EQ(f.appService->user()->id, "u-1");
}

TEST(AppService, LoginValidationFailuresAreLoggedAndNeverPropagate)
{
    using K = app::AuthFailureKind;
    // Each row holds the kind of failure, the code that goes with it and the line expected in the
    // log. None of these failures may end the session or clear the workspace.
    const std::tuple<K, std::string, std::string> cases[] = {
        {K::weakPassword, "", "APP SERVICE: Weak password error: boom"},
        {K::unknownAuth, "", "APP SERVICE: Unknown auth error: boom"},
        {K::authApi, "otp_expired", "APP SERVICE: Auth API error: boom"},
        {K::retryableFetch, "", "APP SERVICE: Retryable auth error: boom"},
        {K::sessionMissing, "", "APP SERVICE: Session missing: boom"},
        {K::other, "", "APP SERVICE: Unexpected login validation error: boom"},
    };
    for (const auto& [kind, code, line] : cases) {
        // A new capture and fixture for each row, so a line logged for an earlier row cannot
        // satisfy a later one.
        test::LogCapture logs;
        RegistryFixture f;
        f.auth.session = true;
        // The id differs from the "u-1" that a successful request would return, so it shows where
        // the user came from.
        f.auth.sessionUserValue = app::AuthUser{"s-1", "s@b.c"};
        f.settings.organisation = "org-1";
        f.auth.getUserError = std::make_exception_ptr(BackendError("boom"));
        f.auth.kind = kind;
        f.auth.code = code;
        EXPECT_NO_THROW(test::await(f.appService->initialize()));
        EXPECT_TRUE(logs.contains(QString::fromStdString(line))) << line;
        EXPECT_EQ(f.settings.organisation, std::optional<std::string>("org-1")) << line;
        EXPECT_EQ(f.appService->user()->id, "s-1") << "falls back to the session's user";
    }
}

TEST(AppService, UnknownRefreshTokenEndsTheLocalSession)
{
    RegistryFixture f;
    f.auth.session = true;
    f.auth.sessionUserValue = app::AuthUser{"s-1", "s@b.c"};
    f.settings.organisation = "org-1";
    f.auth.getUserError = std::make_exception_ptr(BackendError("Invalid Refresh Token: Refresh Token Not Found"));
    // The kind is the same as in the otp_expired row above, where the workspace is kept; here the
    // code and the text differ, and the session is given up.
    f.auth.kind = app::AuthFailureKind::authApi;
    f.auth.code = "refresh_token_not_found";
    test::await(f.appService->initialize());
    EXPECT_FALSE(f.settings.organisation.has_value());
    // The session ends through the local sign-out, which needs no answer from the server.
    EXPECT_EQ(f.auth.localSignOuts, 1);
    EXPECT_FALSE(f.appService->isAuthenticated()) << "start-up must go to sign-in";
}

TEST(AppService, DeviceVerifiedAndAiTerms)
{
    RegistryFixture f;
    EXPECT_FALSE(f.appService->deviceVerified().has_value());
    f.appService->setDeviceVerified(true);
    // Setting the same value twice must do no harm. The flag has three states: unset, true and
    // false, and unset is not the same as false.
    f.appService->setDeviceVerified(true);
    EXPECT_EQ(f.appService->deviceVerified(), true);
    f.appService->setDeviceVerified(false);
    EXPECT_EQ(f.appService->deviceVerified(), false);

    EXPECT_FALSE(f.appService->aiTermsAccepted());
    test::await(f.appService->acceptAiTerms());
    EXPECT_TRUE(f.appService->aiTermsAccepted());
}

TEST(AppService, WipeEmptiesTheSettingsAndResets)
{
    RegistryFixture f;
    f.appService->setDeviceVerified(true);
    EXPECT_TRUE(test::await(f.appService->wipe()));
    // The app service's wipe goes through the settings repository, which is the one that writes to
    // the log.
    EXPECT_EQ(f.wipes(), std::vector<std::string>{"AppRepository"});
    // Counted by the settings port itself; it is separate from the repository's own reset(), which
    // would add a line to the log.
    EXPECT_EQ(f.settings.resets, 1);
    // Back to unset, not to false, so the next user's device check starts from the beginning.
    EXPECT_FALSE(f.appService->deviceVerified().has_value());
    EXPECT_EQ(f.retired, 1) << "the wipe retires the service through its port";
}

TEST(AppService, AnUnsetRequiredPortFailsTheConstruction)
{
    test::LogCapture logs;
    RegistryFixture f;
    // Builds a new full set for each case, because the constructor takes the set over. The empty
    // braces are the sign-out hooks, which may be left unset, as the last check shows.
    const auto withAll = [&f] {
        return app::AppService::Dependencies{&f.registry, &f.auth, &f.settings, {}, [](const app::AppService*) {}};
    };
    std::vector<std::pair<const char*, app::AppService::Dependencies>> cases;
    cases.emplace_back("registry", withAll());
    // Each case clears one port and leaves the others set, so an exception can be put down to that
    // port.
    cases.back().second.registry = nullptr;
    cases.emplace_back("auth", withAll());
    cases.back().second.auth = nullptr;
    cases.emplace_back("settings", withAll());
    cases.back().second.settings = nullptr;
    cases.emplace_back("retire", withAll());
    cases.back().second.retire = nullptr;
    for (auto& [port, dependencies] : cases)
        EXPECT_THROW(app::AppService service(std::move(dependencies)), ArgumentError) << port;
    EXPECT_NO_THROW(app::AppService service(withAll()));
}
