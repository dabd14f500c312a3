/*
 * Provides test doubles for the lifecycle classes, with counters that show which hooks ran.
 * GatedService can be stopped inside its start or wipe and made to fail there, while
 * PlainInitializer finishes its start at once.
 */
#pragma once

#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"

#include <optional>
#include <string>
#include <vector>

namespace pellum::test {

//! A service whose start and wipe wait on gates the test opens, and fail on request.
class GatedService : public lifecycle::Wipe, public lifecycle::Reset
{
public:
    explicit GatedService(const char* name = "GatedService") : Wipe(name) {}

    int initCalls = 0;
    int wipeCalls = 0;
    int resetCalls = 0;
    int initErrorCalls = 0;
    // An empty gate means the hook does not wait. Fill it before calling the hook, which checks it
    // once on entry.
    std::optional<Completer<void>> initGate;
    std::optional<Completer<void>> wipeGate;
    std::exception_ptr initFailure;
    std::exception_ptr wipeFailure;

    void reset() override { ++resetCalls; }

    // Occupies the object's lock until work completes, so a test can see what queues up behind it.
    Future<void> locked(Future<void> work)
    {
        return lock().run([work] { return work; });
    }

protected:
    Future<void> onInitialize() override
    {
        // Counted before the gate, so a test can tell that the hook was entered while it is still
        // suspended.
        ++initCalls;
        if (initGate)
            co_await initGate->future();
        // Read after the gate, so a failure set during the wait still takes effect. A null pointer
        // means success.
        if (initFailure)
            std::rethrow_exception(initFailure);
    }

    Future<void> onInitializeError(std::exception_ptr) override
    {
        ++initErrorCalls;
        co_return;
    }

    Future<void> onWipe() override
    {
        ++wipeCalls;
        if (wipeGate)
            co_await wipeGate->future();
        if (wipeFailure)
            std::rethrow_exception(wipeFailure);
    }
};

//! An object without Wipe: starts directly, without a lock.
class PlainInitializer : public lifecycle::Initializer
{
public:
    PlainInitializer() : Initializer("PlainInitializer") {}
    int initCalls = 0;

protected:
    Future<void> onInitialize() override
    {
        ++initCalls;
        co_return;
    }
};

} // namespace pellum::test
