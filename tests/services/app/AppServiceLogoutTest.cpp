/*
 * Runs sign-out and workspace switch on an AppService whose neighbours are recording fakes. The
 * hooks from neighboursFor() write into a Recorded and the services' wipes into the fixture's log,
 * and the tests compare these lists to check which steps ran and in what order. Completers hold
 * single steps open, so a test can look at the locks, or let a time limit run out, halfway
 * through. The hooks keep a plain pointer to the Recorded, so it is declared before the fixture
 * and outlives it.
 */
#include "tests/services/app/FakeAppNeighbours.h"

#include "core/async/Clock.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pellum;
using namespace std::chrono_literals;
using pellum::test::RegistryFixture;

namespace {

// Flushes and counts go to one list and the other steps to another, so order is known within a
// list but not between the two.
struct Recorded
{
    std::vector<std::string> calls;
    std::vector<std::string> flushed;
    pellum::analytics::AnalyticsProperties event;
    std::optional<Completer<void>> flushGate; // never completed: offline
    std::optional<int> unsent;                // none: no count hook
    bool countFails = false;
    std::vector<int> asked;
    //! Runs when the switch's hook is called.
    std::function<void()> onSwitched;
};

app::SignOutNeighbours neighboursFor(Recorded* r)
{
    app::SignOutNeighbours n;
    n.flushCollections = [r](const std::string& uid) {
        r->flushed.push_back("collections " + uid);
        return r->flushGate ? r->flushGate->future() : Future<void>::ready();
    };
    n.flushExtraction = [r](const std::string& uid) {
        r->flushed.push_back("extraction " + uid);
        return Future<void>::ready();
    };
    // Whether there is a count hook is settled here, when the fixture is built. The number itself
    // is read at the call, so a test that set it beforehand can still change it later.
    if (r->unsent || r->countFails) {
        n.unsentCount = [r](const std::string& uid) {
            r->flushed.push_back("counted " + uid);
            // The failure is checked first because the number may be unset in that case.
            if (r->countFails)
                return Future<int>::failed(std::make_exception_ptr(BackendError("disk gone")));
            return Future<int>::ready(*r->unsent);
        };
    }
    n.stopChatForLogout = [r] {
        r->calls.push_back("stopChat");
        return Future<void>::ready();
    };
    n.resetAssistant = [r] { r->calls.push_back("resetAssistant"); };
    n.organisationSwitched = [r] {
        r->calls.push_back("switched");
        // Read at the call, so a test can set it after building the fixture, when it has the
        // fixture to refer to.
        if (r->onSwitched)
            r->onSwitched();
    };
    n.deleteUserFiles = [r] {
        r->calls.push_back("deleteFiles");
        return Future<void>::ready();
    };
    n.track = [r](pellum::analytics::AnalyticsEvent name, const pellum::analytics::AnalyticsProperties& props) {
        r->calls.push_back("track " + pellum::analytics::wireName(name).toStdString());
        r->event = props;
        return Future<bool>::ready(true);
    };
    return n;
}

// The registry's wiping places from last to first, without AppAnalyticsService, which the test
// adds at the end. The places that take no Wipe leave no trace and are left out.
const std::vector<std::string> kSignOutWalk = {
    "ChatUsageService", "FileService", "PushService", "MessageNotifier", "ChatService", "ReviewService",
    "ExtractionScheduler", "ExtractionService", "ContactService", "CollectionService", "SubscriptionService",
    "UserService", "OrganisationService", "AppService", "DatabaseService", "SentryService",
};

} // namespace

TEST(Logout, WipesInReverseRegistryOrderWithAnalyticsLast)
{
    Recorded r;
    RegistryFixture f(neighboursFor(&r));
    f.settings.organisation = "org-1";
    f.auth.session = true;
    test::await(f.appService->logout());

    // The scheduler is wiped twice, once ahead of the walk and again at its own place, so 18
    // entries are expected: 1 + 16 + 1.
    std::vector<std::string> expected = {"ExtractionScheduler"}; // first, without a hold
    // AppService has no log entry of its own; its wipe shows as that of the settings repository.
    for (const auto& name : kSignOutWalk)
        expected.push_back(name == "AppService" ? "AppRepository" : name);
    expected.push_back("AppAnalyticsService");
    EXPECT_EQ(f.wipes(), expected);
    EXPECT_EQ(r.flushed, (std::vector<std::string>{"collections org-1", "extraction org-1"}));
    EXPECT_EQ(r.calls, (std::vector<std::string>{"stopChat", "resetAssistant", "deleteFiles",
                                                 "track user_sign_out_finished"}))
        << "no switch's hook at a sign-out";
    EXPECT_EQ(r.event.value("failed_step_count"), 0);
    EXPECT_FALSE(r.event.contains("failed_steps"));
    EXPECT_EQ(r.event.value("signed_out_on_server"), true);
    EXPECT_TRUE(r.event.contains("duration_ms"));
    EXPECT_FALSE(f.auth.session);
}

TEST(Logout, AFailingWipeIsListedAndTheRestGoesOn)
{
    Recorded r;
    RegistryFixture f(neighboursFor(&r));
    f.recording("ContactService").failWipe = true;
    f.recording("UserService").failWipe = true;
    test::await(f.appService->logout());
    EXPECT_EQ(r.event.value("failed_step_count"), 2);
    // The names come in the order of the walk, which reaches ContactService before UserService.
    EXPECT_EQ(r.event.value("failed_steps"), "ContactService,UserService");
    EXPECT_EQ(f.wipes().back(), "AppAnalyticsService");
}

TEST(Logout, NoCurrentWorkspaceMeansNoFlush)
{
    Recorded r;
    RegistryFixture f(neighboursFor(&r));
    // Both flushes need a workspace's id; with none set they are skipped, and the sign-out still
    // runs through to its tracking.
    test::await(f.appService->logout());
    EXPECT_TRUE(r.flushed.empty());
    EXPECT_EQ(r.calls.back(), "track user_sign_out_finished");
}

TEST(Logout, OfflineBothLimitsPassAndLocalStateIsClearedAllTheSame)
{
    async::FakeClock clock;
    test::LogCapture logs;
    Recorded r;
    // Neither this gate nor the one for the sign-out request is ever completed, so only the time
    // limits can end the two waits.
    r.flushGate.emplace();
    RegistryFixture f(neighboursFor(&r));
    f.settings.organisation = "org-1";
    f.auth.signOutGate.emplace();
    auto done = f.appService->logout();
    ASSERT_TRUE(clock.advanceUntil([&] { return done.isReady(); }, 20000ms));
    EXPECT_NO_THROW(done.result());
    // The waits follow each other, so the limits add up: 5 s for the flush and 5 s for the
    // request. Side by side they would end near 5 s.
    EXPECT_GE(clock.now(), 10000ms) << "two 5-second limits";
    EXPECT_LT(clock.now(), 10100ms);
    EXPECT_TRUE(logs.contains("APP SERVICE: Could not flush org-1 before leaving it - Future not completed"));
    EXPECT_TRUE(logs.contains("APP SERVICE: Sign-out request failed - Future not completed"));
    // The gated request leaves the fake session in place, so the event reports that the server did
    // not confirm, while the local wipes still ran to the end.
    EXPECT_EQ(r.event.value("signed_out_on_server"), false);
    EXPECT_EQ(r.event.value("duration_ms"), std::int64_t(clock.now().count()));
    EXPECT_EQ(f.wipes().back(), "AppAnalyticsService");
}

TEST(Logout, WipedServicesStayClosedUntilTheWalkEnds)
{
    Recorded r;
    RegistryFixture f(neighboursFor(&r));
    auto& sentry = f.recording("SentryService");
    // SentryService comes last in the walk, so holding its wipe keeps the walk open after the
    // other services in it are done.
    sentry.wipeGate.emplace();
    auto done = f.appService->logout();
    // A recording service logs its wipe before it waits at the gate, so this name at the end of
    // the log means the wipe has begun and is being held.
    test::spinUntil([&] { return !f.wipes().empty() && f.wipes().back() == "SentryService"; });
    // ChatUsageService was wiped long ago, but its lock is held until the walk ends.
    auto& usage = f.recording("ChatUsageService");
    bool ran = false;
    auto queued = usage.lock().run([&ran]() -> Future<void> {
        ran = true;
        return Future<void>::ready();
    });
    // Gives the queued work every chance to run, so that finding it not run means the lock is held
    // rather than that it had no turn.
    test::settle();
    EXPECT_FALSE(ran);
    sentry.wipeGate->complete();
    test::await(queued);
    EXPECT_TRUE(ran);
    test::await(done);
}

// Notes the number it was asked about and gives the same answer at once, so the asked list shows
// both how often and with what count the question came.
app::ConfirmLeaving answering(Recorded* r, bool leave)
{
    return [r, leave](int unsent) {
        r->asked.push_back(unsent);
        return Future<bool>::ready(leave);
    };
}

TEST(Logout, UnsentChangesAskFirstAndStayingChangesNothing)
{
    Recorded r;
    r.unsent = 3;
    RegistryFixture f(neighboursFor(&r));
    f.settings.organisation = "org-1";
    f.auth.session = true;
    // The flushes and the count come before the question, so they have run even though the user
    // stays; what follows the question has not.
    EXPECT_FALSE(test::await(f.appService->logoutIfConfirmed(answering(&r, false))));
    EXPECT_EQ(r.asked, std::vector<int>{3});
    EXPECT_EQ(r.flushed, (std::vector<std::string>{"collections org-1", "extraction org-1", "counted org-1"}));
    EXPECT_TRUE(f.wipes().empty());
    EXPECT_TRUE(r.calls.empty()) << "chat keeps running and nothing is tracked";
    EXPECT_TRUE(f.auth.session);
    EXPECT_EQ(f.settings.organisation, "org-1");

    // Emptied so that the next comparison shows the second attempt alone.
    r.flushed.clear();
    EXPECT_TRUE(test::await(f.appService->logoutIfConfirmed(answering(&r, true))));
    EXPECT_EQ(r.asked, (std::vector<int>{3, 3}));
    EXPECT_EQ(r.flushed, (std::vector<std::string>{"collections org-1", "extraction org-1", "counted org-1"}))
        << "flushed once, not again with the first steps";
    EXPECT_EQ(f.wipes().back(), "AppAnalyticsService");
    EXPECT_FALSE(f.auth.session);
}

TEST(Logout, NothingUnsentOrNoCountSignsOutWithoutAsking)
{
    struct Case
    {
        const char* name;
        std::optional<int> unsent;
        bool countFails;
    };
    // The middle case has a count hook that fails, the last has no hook at all. Neither gives a
    // number to ask about, so both sign out as if nothing were left.
    const Case cases[] = {{"all sent", 0, false}, {"count unreadable", std::nullopt, true}, {"no count hook", std::nullopt, false}};
    for (const Case& c : cases) {
        test::LogCapture logs;
        Recorded r;
        r.unsent = c.unsent;
        r.countFails = c.countFails;
        RegistryFixture f(neighboursFor(&r));
        f.settings.organisation = "org-1";
        f.auth.session = true;
        // The prepared answer is to stay, so a question asked by mistake would also turn this
        // result to false.
        EXPECT_TRUE(test::await(f.appService->logoutIfConfirmed(answering(&r, false)))) << c.name;
        EXPECT_TRUE(r.asked.empty()) << c.name;
        EXPECT_FALSE(f.auth.session) << c.name;
        EXPECT_EQ(logs.contains("APP SERVICE: Could not count what org-1 has not sent - disk gone"), c.countFails) << c.name;
    }
}

TEST(Logout, AForcedLogoutNeverAsks)
{
    Recorded r;
    // A number is set, so the count hook exists, and its absence from the list below shows that
    // logout() does not call it.
    r.unsent = 5;
    RegistryFixture f(neighboursFor(&r));
    f.settings.organisation = "org-1";
    f.auth.session = true;
    test::await(f.appService->logout());
    EXPECT_FALSE(f.auth.session);
    EXPECT_EQ(r.flushed, (std::vector<std::string>{"collections org-1", "extraction org-1"})) << "nothing counted";
}

TEST(WorkspaceSwitch, FlushBeforeLeavingAsksOnlyWhenSomethingIsLeft)
{
    Recorded r;
    r.unsent = 2;
    RegistryFixture f(neighboursFor(&r));
    EXPECT_FALSE(test::await(f.appService->flushBeforeLeaving("org-1", answering(&r, false))));
    EXPECT_TRUE(test::await(f.appService->flushBeforeLeaving("org-1", answering(&r, true))));
    // Without a question to ask, or without a workspace, leaving is allowed even though two
    // changes are unsent. Of these four calls, the first two ask.
    EXPECT_TRUE(test::await(f.appService->flushBeforeLeaving("org-1", {}))) << "nobody to ask";
    EXPECT_TRUE(test::await(f.appService->flushBeforeLeaving(std::nullopt, answering(&r, false))));
    EXPECT_EQ(r.asked, (std::vector<int>{2, 2}));
    r.unsent = 0;
    EXPECT_TRUE(test::await(f.appService->flushBeforeLeaving("org-1", answering(&r, false))));
    EXPECT_EQ(r.asked.size(), 2u);
}

TEST(WorkspaceSwitch, WipesExactlyTheFiveDataServicesUnderOneHold)
{
    Recorded r;
    RegistryFixture f(neighboursFor(&r));
    std::vector<std::string> wipedAtTheHook;
    // Copies the list of wipes at the moment of the hook. That it equals the final list in the end
    // shows that the hook ran after the last wipe.
    r.onSwitched = [&] { wipedAtTheHook = f.wipes(); };
    auto& review = f.recording("ReviewService");
    // ReviewService is the last of the five, so the gate keeps the switch open with the other four
    // already wiped.
    review.wipeGate.emplace();
    auto done = f.appService->resetDataServicesForOrganisationSwitch();
    test::spinUntil([&] { return !f.wipes().empty() && f.wipes().back() == "ReviewService"; });
    EXPECT_TRUE(wipedAtTheHook.empty()) << "the hook waits for the last wipe";
    // The first service wiped is the strictest choice here: its own wipe is long done, so only the
    // switch as a whole can still hold its lock.
    auto& collections = f.recording("CollectionService");
    bool ran = false;
    auto queued = collections.lock().run([&ran]() -> Future<void> {
        ran = true;
        return Future<void>::ready();
    });
    test::settle();
    EXPECT_FALSE(ran) << "held until the last wipe of the switch";
    review.wipeGate->complete();
    test::await(done);
    test::await(queued);
    EXPECT_TRUE(ran);
    // The switch goes through the registry forwards, the opposite of a sign-out, and wipes the
    // scheduler just once.
    EXPECT_EQ(f.wipes(), (std::vector<std::string>{"CollectionService", "ContactService", "ExtractionService",
                                                   "ExtractionScheduler", "ReviewService"}));
    EXPECT_EQ(r.calls, (std::vector<std::string>{"resetAssistant", "switched"})) << "the hook once, at the end";
    EXPECT_EQ(wipedAtTheHook, f.wipes());
}
