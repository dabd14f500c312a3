/*
 * Runs start-up against fake services and checks which of them start, which route follows and
 * which states are passed through. The fakes write their names to one log in the fixture, which
 * also holds the registry, user and profile that start-up reads. Tests change these between steps
 * and then settle, because some work goes on after initialize has finished. Beyond the normal
 * endings they cover data services held back until a workspace appears, a failed start and its
 * retry, the time limit on the device check, and tracing.
 */
#include "app/errors/SentryService.h"
#include "core/async/Clock.h"
#include <QtCore/QJsonArray>
#include "core/errors/Errors.h"
#include "features/splash/SplashCubit.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pellum::test {

using app::ServicePriority;
using splash::SplashCubit;

namespace {

// A service whose only work is to log its name. The log is borrowed and must outlive it.
class Service : public lifecycle::Initializer
{
public:
    // The base takes the name before it is moved into the member, since bases are initialised
    // first.
    Service(std::string name, std::vector<std::string>* log) : Initializer(name), m_name(std::move(name)), m_log(log) {}
    bool fail = false;

protected:
    Future<void> onInitialize() override
    {
        // Logged before the failure, so a name in the log means that a start was tried, not that
        // it succeeded.
        m_log->push_back(m_name);
        if (fail)
            throw BackendError("down");
        co_return;
    }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

// A complete profile with a workspace unless a test says otherwise. The flags are read on every
// call, so a change in the middle of a test is seen by the next check.
struct Profile : splash::ProfileState
{
    bool incomplete = false, workspace = true;
    bool userDataIncomplete() const override { return incomplete; }
    bool hasCurrentOrganisation() const override { return workspace; }
    splash::ProfileIdentity identity() const override { return {QStringLiteral("a@b.c"), QStringLiteral("u1"), {}, {}}; }
};

// The registry and the dependencies point into this object, so it must stay in place and outlive
// the cubits built from it.
struct Fixture
{
    // Comes before the services, which keep its address.
    std::vector<std::string> log;
    Service db{"DatabaseService", &log}, appService{"AppService", &log};
    Service org{"OrganisationService", &log}, user{"UserService", &log};
    Service chat{"ChatService", &log}, analytics{"ChatUsageService", &log};
    app::ServiceRegistry registry;
    Profile profile;
    std::optional<app::AuthUser> signedIn = app::AuthUser{"u1", "a@b.c"};
    // Empty until start-up reports an answer, which keeps "not answered yet" apart from "not
    // verified".
    std::optional<bool> verified;
    std::function<Future<bool>()> verification;

    Fixture()
    {
        // The factories hand out addresses of members, so the fixture remains the owner and a test
        // can still reach a service directly, for instance to make it fail.
        registry.add(ServicePriority::core, "DatabaseService", [this] { return &db; })
            .add(ServicePriority::core, "AppService", [this] { return &appService; })
            .add(ServicePriority::userRelated, "OrganisationService", [this] { return &org; })
            .add(ServicePriority::userRelated, "UserService", [this] { return &user; })
            .add(ServicePriority::data, "ChatService", [this] { return &chat; })
            .add(ServicePriority::optional, "ChatUsageService", [this] { return &analytics; });
    }
    SplashCubit::Dependencies deps()
    {
        SplashCubit::Dependencies d;
        d.registry = &registry;
        // Asked anew on every call, so a user who signs in later is found.
        d.user = [this] { return signedIn; };
        d.profile = &profile;
        // Copied at this moment: a test has to set the check before it calls deps().
        d.deviceVerification = verification;
        d.setDeviceVerified = [this](bool v) { verified = v; };
        return d;
    }
    bool started(const std::string& name) const { return std::find(log.begin(), log.end(), name) != log.end(); }
    //! Who start-up finds: a signed-in user or none, and the profile and workspace.
    void startAs(bool user, bool incomplete, bool workspace)
    {
        // Only the signed-out case needs work, because the fixture starts with a user.
        if (!user)
            signedIn.reset();
        profile.incomplete = incomplete;
        profile.workspace = workspace;
    }
};

struct StartCase
{
    const char* name;
    bool signedIn, incomplete, workspace;
    const char* route;
    QStringList states;
    bool userServices, dataServices;
};

} // namespace

TEST(SplashTest, StartCases)
{
    // Used for the set-up pages too: they end without SplashStartingSync because no data services
    // are started.
    const QStringList toLogin{"SplashInitial", "SplashCheckingAuthentication", "SplashComplete"};
    const QStringList toHome{"SplashInitial", "SplashCheckingAuthentication", "SplashStartingSync", "SplashComplete"};
    // An incomplete profile decides before the workspace does: the second row has a workspace and
    // still goes to create-user. The user's services start for anyone signed in, the data services
    // only in the complete row.
    const StartCase cases[] = {
        {"no user", false, false, false, "/login", toLogin, false, false},
        {"incomplete profile", true, true, true, "/set-up/create-user", toLogin, true, false},
        {"no workspace", true, false, false, "/set-up/create-organization-setup", toLogin, true, false},
        {"complete", true, false, true, "/home/chat", toHome, true, true},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.startAs(c.signedIn, c.incomplete, c.workspace);
        SplashCubit cubit(f.deps());
        await(cubit.initialize());
        settle();
        EXPECT_EQ(cubit.route(), QString::fromUtf8(c.route)) << c.name;
        EXPECT_EQ(cubit.history(), c.states) << c.name;
        EXPECT_TRUE(f.started("DatabaseService") && f.started("AppService")) << c.name;
        EXPECT_EQ(f.started("UserService"), c.userServices) << c.name;
        EXPECT_EQ(f.started("ChatService"), c.dataServices) << c.name;
        // The optional service follows the data services: it is held back and started along with
        // them.
        EXPECT_EQ(f.started("ChatUsageService"), c.dataServices) << c.name;
    }
}

namespace {

// A count shows a second start, which a plain search of the log would miss.
int countOf(const std::vector<std::string>& log, const std::string& name)
{
    return int(std::count(log.begin(), log.end(), name));
}

} // namespace

// Start-up that ended on the sign-in or a set-up page starts the data services once the
// user's services have started, the profile is complete and a workspace became current,
// without a second start-up; a user who had a workspace at start-up has nothing held and
// is not started again.
TEST(SplashTest, DataServicesHeldOnTheSignInAndSetUpPagesStartWhenTheFirstWorkspaceBecomesCurrent)
{
    struct HeldCase
    {
        const char* name;
        bool signedIn, incomplete, workspace;
        bool held;
        //! Start-up checks the device; a sign-in in this run checks it itself.
        int deviceChecks;
    };
    // The signed-out row also has an incomplete profile, so it has to gain a user, the user's
    // services, a workspace and a complete profile before anything starts.
    const HeldCase cases[] = {
        {"no user", false, true, false, true, 0},
        {"incomplete profile", true, true, false, true, 1},
        {"no workspace", true, false, false, true, 1},
        {"complete", true, false, true, false, 1},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.startAs(c.signedIn, c.incomplete, c.workspace);
        int checks = 0;
        f.verification = [&checks] {
            ++checks;
            return Future<bool>::ready(true);
        };
        std::function<void()> watched;
        int registrations = 0;
        auto d = f.deps();
        // Keeps the hook so that the test can play the workspace change itself. It is registered
        // only when services are held, which the count below checks.
        d.watchWorkspace = [&](std::function<void()> hook) {
            ++registrations;
            watched = std::move(hook);
        };
        SplashCubit cubit(d);
        await(cubit.initialize());
        settle();
        EXPECT_EQ(cubit.dataServicesHeld(), c.held) << c.name;
        EXPECT_EQ(registrations, c.held ? 1 : 0) << c.name;
        EXPECT_EQ(f.started("ChatService"), !c.held) << c.name;
        // Kept to show later that starting the held services neither routes again nor adds a
        // state.
        const QString routeBefore = cubit.route();
        const QStringList statesBefore = cubit.history();
        if (watched) {
            // Each of these lacks one condition and starts nothing.
            f.profile.workspace = true;
            // In the "no workspace" row nothing else is wanting, so the services may start here,
            // and the calls that follow must not start them a second time.
            watched();
            settle();
            if (!c.signedIn) {
                f.signedIn = app::AuthUser{"u1", "a@b.c"};
                watched();
                settle();
                EXPECT_FALSE(f.started("ChatService")) << c.name << ": before the user's services started";
                // Start-up skipped these two for lack of a user. The test starts them itself, as
                // the held services wait for them even after the sign-in.
                await(f.org.initialize());
                await(f.user.initialize());
            }
            watched();
            settle();
            // With user, services and workspace in place, the profile alone decides. The two rows
            // with an incomplete one wait until the flag is cleared below.
            EXPECT_EQ(f.started("ChatService"), !c.incomplete) << c.name;
            f.profile.incomplete = false;
            watched();
            settle();
        }
        // An explicit call with nothing left to start must be harmless: the counts stay at 1 in
        // every row, including the one that held nothing.
        cubit.startHeldDataServices();
        settle();
        EXPECT_EQ(countOf(f.log, "ChatService"), 1) << c.name;
        EXPECT_EQ(countOf(f.log, "ChatUsageService"), 1) << c.name;
        EXPECT_FALSE(cubit.dataServicesHeld()) << c.name;
        EXPECT_EQ(checks, c.deviceChecks) << c.name;
        // The pages took the user on: the finished start-up does not route again.
        EXPECT_EQ(cubit.route(), routeBefore) << c.name;
        EXPECT_EQ(cubit.history(), statesBefore) << c.name;
    }
}

TEST(SplashTest, AWorkspaceMadeCurrentAfterItsStartUpIsGoneStartsNothing)
{
    Fixture f;
    f.profile.workspace = false;
    std::function<void()> watched;
    auto d = f.deps();
    d.watchWorkspace = [&](std::function<void()> hook) { watched = std::move(hook); };
    {
        // The inner block destroys the cubit while the test still keeps the hook it registered.
        SplashCubit cubit(d);
        await(cubit.initialize());
        settle();
    }
    // Calling an empty function would throw, so the hook has to be there before the late call.
    ASSERT_TRUE(watched);
    f.profile.workspace = true;
    watched();
    settle();
    EXPECT_FALSE(f.started("ChatService"));
}

TEST(SplashTest, CoreFailureEndsInTheErrorState)
{
    Fixture f;
    f.db.fail = true;
    SplashCubit cubit(f.deps());
    // The future is kept and inspected, since it is expected to end with an error.
    Future<void> started = cubit.initialize();
    EXPECT_TRUE(spinUntil([&] { return cubit.state() == SplashCubit::State::error; }));
    EXPECT_TRUE(started.hasError());
    EXPECT_EQ(cubit.message(), QStringLiteral("Initialization error occurred"));
    EXPECT_EQ(cubit.code(), QStringLiteral("initialization"));
    EXPECT_FALSE(f.started("UserService"));
    // the next splash retries the failed service; the one that started stays started
    f.db.fail = false;
    // Emptied so that the checks below see only the second attempt. AppService stays out of the
    // log because it is already initialised and is not run again.
    f.log.clear();
    SplashCubit again(f.deps());
    await(again.initialize());
    EXPECT_EQ(again.route(), QStringLiteral("/home/chat"));
    EXPECT_TRUE(f.started("DatabaseService"));
    EXPECT_FALSE(f.started("AppService"));
    // Lets queued work finish while the fixture it points into is still alive.
    settle();
}

TEST(SplashTest, DeviceVerificationRecordsTheAnswerOrFalseAfterFifteenSeconds)
{
    // Stands in for real time, so the limit is crossed by advancing it and not by waiting.
    async::FakeClock clock;
    {
        Fixture f;
        Completer<bool> ready;
        f.verification = [&] { return ready.future(); };
        SplashCubit cubit(f.deps());
        await(cubit.initialize());
        EXPECT_EQ(cubit.route(), QStringLiteral("/home/chat")) << "the route does not wait for encryption";
        EXPECT_FALSE(f.verified.has_value());
        ready.complete(true);
        settle();
        EXPECT_EQ(f.verified, true);
    }
    {
        Fixture f;
        Completer<bool> never;
        f.verification = [&] { return never.future(); };
        SplashCubit cubit(f.deps());
        await(cubit.initialize());
        // Just short of the limit nothing is recorded. The next 2000 ms bring the total to 16000,
        // past 15000, and false is recorded though no answer came.
        clock.advance(std::chrono::milliseconds(14000));
        settle();
        EXPECT_FALSE(f.verified.has_value());
        clock.advance(std::chrono::milliseconds(2000));
        settle();
        EXPECT_EQ(f.verified, false);
        // Answers at last, so the check that is still waiting can end.
        never.complete(true);
        settle();
    }
}

// A check given up after fifteen seconds is still waiting; what its coroutine captured is
// alive when it resumes, and goes once it ends.
TEST(SplashTest, ACheckGivenUpAtTheLimitKeepsWhatItCapturedUntilItEnds)
{
    async::FakeClock clock;
    Fixture f;
    Completer<void> encryption;
    auto captured = std::make_shared<QString>(QStringLiteral("device"));
    // Expires once the last copy of the captures is gone, which is how the test sees their
    // lifetime from outside without extending it.
    std::weak_ptr<QString> watch = captured;
    QString seenAfterResume;
    // The captures of a coroutine lambda live in the function object, not in the coroutine frame.
    // If that object were destroyed during the wait, reading captured after the resume would touch
    // freed memory, so whoever starts the check has to keep the function alive until it ends.
    f.verification = [captured = std::move(captured), &encryption, &seenAfterResume]() -> Future<bool> {
        Future<void> ready = encryption.future();
        co_await ready;
        seenAfterResume = *captured;
        co_return true;
    };
    auto d = f.deps();
    // Drops the fixture's own copy. The other one moves into the cubit, so after the block below
    // only the waiting check can still hold the captures.
    f.verification = {};
    {
        SplashCubit cubit(std::move(d));
        await(cubit.initialize());
        clock.advance(std::chrono::milliseconds(16000));
        settle();
        EXPECT_EQ(f.verified, false);
    }
    EXPECT_FALSE(watch.expired()) << "the waiting check lost its captures";
    encryption.complete();
    settle();
    EXPECT_EQ(seenAfterResume, QStringLiteral("device"));
    EXPECT_EQ(f.verified, false) << "the answer after the limit changes nothing";
    // Nothing may hold on to the function once the check has ended, or its captures would leak.
    EXPECT_TRUE(watch.expired());
}

TEST(SplashTest, StartUpIsTracedWithOneSpanPerPhase)
{
    std::vector<QJsonObject> sent;
    app::SentryService tracking(QStringLiteral("https://k@errors.example/1"), QStringLiteral("pellum@0+1"),
                                [&](const QJsonObject& e) { sent.push_back(e); });
    await(tracking.initialize());
    Fixture f;
    auto d = f.deps();
    // Start-up reports its phases through this. Set before the cubit is built, because the cubit
    // gets a copy of the dependencies.
    d.tracking = tracking.startupTracking();
    SplashCubit cubit(d);
    await(cubit.initialize());
    settle();
    // One event for the whole start-up; the phases are spans inside it and not events of their
    // own.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("transaction").toString(), QStringLiteral("app_startup"));
    EXPECT_EQ(sent[0].value("status").toString(), QStringLiteral("ok"));
    QStringList ops;
    for (const auto& s : sent[0].value("spans").toArray())
        ops << s.toObject().value("op").toString();
    // Three spans for four priorities: the optional service gets none of its own.
    EXPECT_EQ(ops, (QStringList{"phase1_core", "phase2_user", "phase3_data"}));
    // Start-up has also told the tracker who the user is.
    EXPECT_EQ(tracking.userId(), QStringLiteral("u1"));
}

} // namespace pellum::test
