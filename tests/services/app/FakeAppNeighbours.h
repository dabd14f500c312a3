/*
 * Replaces what AppService talks to: the registered services, the sign-in and the settings. The
 * recording services write their starts, wipes and resets to one log owned by RegistryFixture,
 * which gives the order across services. The public members of the fakes decide in advance what
 * fails, what waits and what is returned. RegistryFixture joins the parts around a real
 * AppService, and wipes() picks the wipe order out of the log.
 */
#pragma once

#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/app/service/AppService.h"
#include "tests/support/AsyncTestUtils.h"

#include <map>
#include <tuple>

#include <memory>
#include <string>
#include <vector>

namespace pellum::test {

//! A registry service that records its start and wipe in a shared log.
class RecordingService : public lifecycle::Wipe, public lifecycle::Reset
{
public:
    // The log is borrowed and has to outlive the service.
    RecordingService(const std::string& name, std::vector<std::string>* log) : Wipe(name), m_name(name), m_log(log) {}

    bool failWipe = false;
    std::optional<Completer<void>> wipeGate;

    void reset() override { m_log->push_back("reset " + m_name); }

protected:
    Future<void> onInitialize() override
    {
        m_log->push_back("init " + m_name);
        co_return;
    }
    Future<void> onWipe() override
    {
        // Logged before the gate and before a failure, so wipes() also lists a wipe that is still
        // held or that throws.
        m_log->push_back("wipe " + m_name);
        if (wipeGate) {
            Future<void> gate = wipeGate->future();
            // The failure below is checked after the gate, so a test can still set failWipe while
            // the wipe is held.
            co_await gate;
        }
        if (failWipe)
            throw BackendError("wipe failed");
    }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

//! A service without Wipe.
class PlainService : public lifecycle::Initializer
{
public:
    explicit PlainService(const std::string& name) : Initializer(name) {}

protected:
    // Starts at once and writes nothing, so plain services never appear in the log.
    Future<void> onInitialize() override { co_return; }
};

// Answers from preset members. It does not check its own state: getUser() succeeds without a
// session, so it is up to the service not to ask, and getUserCalls shows whether it did.
class FakeAuth : public app::AuthPort
{
public:
    PlainService holderService{"SupabaseService"};
    bool session = false;
    std::optional<app::AuthUser> sessionUserValue;
    int getUserCalls = 0;
    int localSignOuts = 0;
    std::exception_ptr getUserError;
    app::AuthFailureKind kind = app::AuthFailureKind::other;
    std::string code;
    std::optional<Completer<void>> signOutGate; // never completed: offline

    lifecycle::Initializer& holder() override { return holderService; }
    bool hasSession() const override { return session; }
    // A preset user counts only while there is a session, so after a sign-out it is gone without
    // being cleared.
    std::optional<app::AuthUser> sessionUser() const override { return session ? sessionUserValue : std::nullopt; }
    Future<app::AuthUser> getUser() override
    {
        // Counted before the error is looked at, so failed requests count as well.
        ++getUserCalls;
        if (getUserError)
            return Future<app::AuthUser>::failed(getUserError);
        return Future<app::AuthUser>::ready(app::AuthUser{"u-1", "a@b.c"});
    }
    Future<void> signOut() override
    {
        // With a gate the session stays as it is, even if the gate is completed later; a local
        // sign-out is what ends it then.
        if (signOutGate)
            return signOutGate->future();
        session = false;
        return Future<void>::ready();
    }
    Future<void> signOutLocally() override
    {
        ++localSignOuts;
        session = false;
        return Future<void>::ready();
    }
    // Ignores the exception and returns the preset kind and code, so a test has to set these to
    // match the error it prepares. The pointer must lead to a string, as it is written to
    // unchecked.
    app::AuthFailureKind classify(const std::exception_ptr&, std::string* c) const override
    {
        *c = code;
        return kind;
    }
};

class FakeSettings : public app::SettingsPort
{
public:
    explicit FakeSettings(std::vector<std::string>* log) : repo("AppRepository", log) {}
    RecordingService repo;
    std::optional<std::string> organisation;
    bool aiTerms = false;
    int resets = 0;

    lifecycle::Wipe& repository() override { return repo; }
    // Kept apart from the repository's reset(), so it leaves no line in the log.
    void resetRepository() override { ++resets; }
    std::optional<std::string> currentOrganisation() const override { return organisation; }
    Future<void> setCurrentOrganisation(std::optional<std::string> uid) override
    {
        organisation = std::move(uid);
        return Future<void>::ready();
    }
    bool aiTermsAccepted() const override { return aiTerms; }
    Future<void> setAiTermsAccepted() override
    {
        aiTerms = true;
        return Future<void>::ready();
    }
};

//! The full registry of 27 places, each a recording fake (or a plain one where the
//! service takes no Wipe); AppService itself sits at place 6.
struct RegistryFixture
{
    // Comes first because the settings and the recording services keep its address. Members go
    // away in reverse order, so the log outlives them, and the app service goes before the
    // registry, auth and settings it points to.
    std::vector<std::string> log;
    FakeAuth auth;
    FakeSettings settings{&log};
    app::ServiceRegistry registry;
    std::vector<std::unique_ptr<lifecycle::Initializer>> owned;
    std::unique_ptr<app::AppService> appService;
    //! How often the app service's reset retired it.
    int retired = 0;
    std::map<std::string, lifecycle::Initializer*> byName;

    explicit RegistryFixture(app::SignOutNeighbours neighbours = {})
    {
        using P = app::ServicePriority;
        // The order matters: sign-out wipes from the bottom up and the workspace switch from the
        // top down. The last value chooses a recording service (true) or a plain one (false); for
        // AppService it is not used.
        const std::vector<std::tuple<P, std::string, bool>> places = {
            {P::essential, "SentryService", true},     {P::essential, "WindowService", false},
            {P::essential, "LocalizationService", false}, {P::essential, "RouterService", false},
            {P::core, "DatabaseService", true},        {P::core, "AppService", true},
            {P::core, "SupabaseService", false},       {P::core, "AppUpdateService", false},
            {P::userRelated, "OrganisationService", true}, {P::userRelated, "UserService", true},
            {P::userRelated, "SubscriptionService", true}, {P::data, "CollectionService", true},
            {P::data, "ContactService", true},         {P::data, "ExtractionService", true},
            {P::data, "ExtractionScheduler", true},    {P::data, "ReviewService", true},
            {P::data, "UnitsService", false},          {P::data, "CurrencyService", false},
            {P::data, "ChatService", true},            {P::data, "MessageNotifier", true},
            {P::data, "PushService", true},            {P::data, "FileService", true},
            {P::optional, "MediaKitService", false},   {P::optional, "AppAnalyticsService", true},
            {P::optional, "ChatUsageService", true},   {P::optional, "LocationService", false},
            {P::optional, "AutoUpdaterService", false},
        };
        // Built while the registry is still empty, because the sixth place below needs its
        // address. The callback holds this fixture's address, which stays valid as the fixture can
        // be neither copied nor moved.
        appService = std::make_unique<app::AppService>(
            app::AppService::Dependencies{&registry, &auth, &settings, std::move(neighbours),
                                          [this](const app::AppService*) { ++retired; }});
        for (const auto& [priority, name, wipes] : places) {
            lifecycle::Initializer* service = nullptr;
            if (name == "AppService") {
                service = appService.get();
            } else {
                if (wipes)
                    owned.push_back(std::make_unique<RecordingService>(name, &log));
                else
                    owned.push_back(std::make_unique<PlainService>(name));
                // The SupabaseService made here is a different object from the holder inside the
                // fake auth, although both have the same name.
                service = owned.back().get();
            }
            byName[name] = service;
            // The registry gets a function that returns the object already made, so asking for a
            // service creates nothing new.
            registry.add(priority, name, [service] { return service; });
        }
    }

    // Lets the locks' drains finish before the services they belong to go away.
    ~RegistryFixture() { settle(); }

    // For names registered with a recording service only. An unknown name throws from at(), while
    // a plain service or AppService makes the cast give null.
    RecordingService& recording(const std::string& name) { return *dynamic_cast<RecordingService*>(byName.at(name)); }

    std::vector<std::string> wipes() const
    {
        std::vector<std::string> out;
        // Keeps the lines that start with "wipe " and cuts off those five characters, so "wipe
        // UserService" becomes "UserService"; starts and resets are left out.
        for (const auto& l : log)
            if (l.rfind("wipe ", 0) == 0)
                out.push_back(l.substr(5));
        return out;
    }
};

} // namespace pellum::test
