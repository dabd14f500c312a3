/*
 * Feeds platform app states to the lifecycle object and compares the ordered log its hooks leave
 * behind, so both which hooks run and in what order are pinned. The hooks of the recorder append
 * to one shared log, and reopening the databases can be made to fail a set number of times. A
 * table drives the state sequences, settling after each state. A separate test holds the reopen
 * step open to let two revivals overlap.
 */
#include "app/root/AppLifecycle.h"
#include "core/errors/Errors.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::test {

using app::LifecycleState;

namespace {

struct Recorder
{
    std::vector<std::string> log;
    // Reopen calls still due to fail. The hook counts it down, so 1 makes the first reopen fail
    // and the second succeed.
    int failReopens = 0;
    // The hooks capture this recorder by address, so it must outlive the lifecycle they are given
    // to and stay where it is.
    app::AppLifecycle::Hooks hooks()
    {
        app::AppLifecycle::Hooks h;
        auto step = [this](std::string name) {
            return [this, name] {
                log.push_back(name);
                return Future<void>::ready();
            };
        };
        h.pauseSync = step("pauseSync");
        h.closeDatabases = step("close");
        h.reopenDatabases = [this] {
            log.push_back("reopen");
            if (failReopens > 0) {
                --failReopens;
                return Future<void>::failed(std::make_exception_ptr(BackendError("disk gone")));
            }
            return Future<void>::ready();
        };
        h.resumeSync = step("resumeSync");
        h.appPaused = [this] { log.push_back("appPaused"); };
        h.appResumed = [this] { log.push_back("appResumed"); };
        h.resumedExtras = [this] { log.push_back("extras"); };
        h.report = [this](std::exception_ptr) { log.push_back("report"); };
        return h;
    }
};

struct Sequence
{
    const char* name;
    std::vector<LifecycleState> states;
    int failReopens;
    std::vector<std::string> expected;
    bool shutDownAfter;
};

} // namespace

TEST(LifecycleTest, Sequences)
{
    using S = LifecycleState;
    // In the first row the second detach adds only appPaused, because the databases are already
    // closed. In the last row the failed reopen logs report in place of resumeSync, extras and
    // appResumed still run, and the next resume tries the reopen again.
    const Sequence cases[] = {
        {"detach, detach", {S::detached, S::detached}, 0, {"appPaused", "pauseSync", "close", "appPaused"}, true},
        {"detach, resume, detach",
         {S::detached, S::resumed, S::detached},
         0,
         {"appPaused", "pauseSync", "close", "reopen", "resumeSync", "extras", "appResumed", "appPaused", "pauseSync",
          "close"},
         true},
        {"resume alone", {S::resumed}, 0, {"extras", "appResumed"}, false},
        {"inactive", {S::inactive, S::hidden, S::paused}, 0, {"appPaused", "appPaused", "appPaused"}, false},
        {"revive failing, then retried",
         {S::detached, S::resumed, S::resumed},
         1,
         {"appPaused", "pauseSync", "close", "reopen", "report", "extras", "appResumed", "reopen", "resumeSync",
          "extras", "appResumed"},
         false},
    };
    for (const auto& c : cases) {
        Recorder r;
        r.failReopens = c.failReopens;
        app::AppLifecycle lifecycle(r.hooks());
        for (auto s : c.states) {
            lifecycle.changed(s);
            settle();
        }
        EXPECT_EQ(r.log, c.expected) << c.name;
        EXPECT_EQ(lifecycle.isShutDown(), c.shutDownAfter) << c.name;
    }
}

TEST(LifecycleTest, SecondResumeWhileRevivingDoesNothing)
{
    Recorder r;
    Completer<void> gate;
    auto hooks = r.hooks();
    // The reopen now stays pending until the gate completes, which keeps the first revival
    // unfinished while the second is asked for.
    hooks.reopenDatabases = [&] {
        r.log.push_back("reopen");
        return gate.future();
    };
    app::AppLifecycle lifecycle(hooks);
    await(lifecycle.shutdown());
    Future<void> first = lifecycle.revive();
    Future<void> second = lifecycle.revive();
    // Checked before the gate opens: the second call must come back finished at once and not wait
    // for the first.
    EXPECT_TRUE(second.isReady());
    gate.complete();
    await(first);
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "reopen"), 1);
    EXPECT_FALSE(lifecycle.isShutDown());
}

} // namespace pellum::test
