// Sign-out and the workspace-switch reset: the two walks over the registry that clear
// user state, all wipes of one walk under one hold.
#include "services/app/service/AppService.h"

#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace pellum::app {

using namespace std::chrono_literals;

namespace {

// Bounds both flushes together, not each one: collections and extraction share the five seconds.
constexpr auto kFlushLimit = 5000ms;
constexpr auto kSignOutLimit = 5000ms;

// Data services that keep their state when the user switches workspaces.
constexpr std::array<std::string_view, 4> kKeptOnSwitch{"FileService", "ChatService", "PushService", "MessageNotifier"};

// Puts a comma between the parts only: "A" and "B" give "A,B", and an empty list gives an empty
// text.
std::string joined(const std::vector<std::string>& parts)
{
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty())
            out += ",";
        out += p;
    }
    return out;
}

// Turns the wipe's yes or no into a plain future, so that it fits in one list with the other first
// steps of sign-out.
Future<void> wipeIgnoringOutcome(lifecycle::Wipe* service)
{
    Future<bool> outcome = service->wipe();
    co_await outcome;
}

// Calls the hook at once, not when the result is awaited. An empty hook gives a finished future,
// so callers can await it without a test of their own.
Future<void> orNothing(const std::function<Future<void>()>& hook)
{
    if (!hook)
        return Future<void>::ready();
    return hook();
}

} // namespace

Future<void> AppService::flushOrganisation(std::optional<std::string> uid)
{
    if (!uid)
        co_return;
    const auto& n = m_deps.neighbours;
    std::vector<Future<void>> flushes;
    if (n.flushCollections)
        flushes.push_back(n.flushCollections(*uid));
    if (n.flushExtraction)
        flushes.push_back(n.flushExtraction(*uid));
    // A failed or late flush is logged and swallowed, because leaving the workspace must not
    // depend on the network. What stayed behind shows up in the count that flushBeforeLeaving
    // takes afterwards.
    try {
        Future<void> limited = async::withTimeout(async::whenAll(std::move(flushes)), kFlushLimit);
        co_await limited;
    } catch (...) {
        qCCritical(lcAppService).noquote()
            << logging::text("APP SERVICE: Could not flush " + *uid + " before leaving it", std::current_exception());
    }
}

Future<bool> AppService::flushBeforeLeaving(std::optional<std::string> uid, ConfirmLeaving confirm)
{
    Future<void> flushed = flushOrganisation(uid);
    co_await flushed;
    // Without a workspace, a question to ask or a way to count, there is nothing to decide, and
    // leaving goes on.
    if (!uid || !confirm || !m_deps.neighbours.unsentCount)
        co_return true;
    int unsent = 0;
    try {
        Future<int> counted = m_deps.neighbours.unsentCount(*uid);
        unsent = co_await counted;
    } catch (...) {
        qCCritical(lcAppService).noquote()
            << logging::text("APP SERVICE: Could not count what " + *uid + " has not sent", std::current_exception());
        co_return true;
    }
    // Only a positive count asks: 0 leaves silently, while 3 calls confirm(3) and its answer
    // decides.
    if (unsent <= 0)
        co_return true;
    qCInfo(lcAppService).noquote() << logging::text("APP SERVICE: " + std::to_string(unsent)
                                                    + " records and decisions of " + *uid
                                                    + " are not sent; asking before leaving");
    Future<bool> answer = confirm(unsent);
    co_return co_await answer;
}

Future<std::vector<std::string>> AppService::wipeRegistryForLogout(Future<void> hold)
{
    std::vector<std::string> failed;
    const auto& entries = m_deps.registry->entries();
    // Walks backwards, so services registered later are wiped before the ones registered ahead of
    // them. The wipes run one after another, and one that answers false is noted by name without
    // stopping the walk.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        // Analytics must outlive the walk, since the sign-out event is still to be tracked;
        // signOutAndWipe wipes it at the very end.
        if (it->className == "AppAnalyticsService")
            continue;
        auto* service = dynamic_cast<lifecycle::Wipe*>(it->factory());
        // Also null when the factory returned null or the service has nothing to wipe; such
        // entries are skipped and do not count as failed.
        if (!service)
            continue;
        Future<bool> outcome = service->wipe(hold);
        if (!co_await outcome)
            failed.push_back(it->className);
    }
    co_return failed;
}

Future<bool> AppService::signOutOfBackend()
{
    try {
        Future<void> limited = async::withTimeout(m_deps.auth->signOut(), kSignOutLimit);
        co_await limited;
        co_return true;
    } catch (...) {
        qCCritical(lcAppService).noquote()
            << logging::text("APP SERVICE: Sign-out request failed", std::current_exception());
        co_return false;
    }
}

Future<void> AppService::logout()
{
    Future<void> done = signOutAndWipe(true);
    co_await done;
}

Future<bool> AppService::logoutIfConfirmed(ConfirmLeaving confirm)
{
    Future<bool> leaving = flushBeforeLeaving(currentOrganisation(), std::move(confirm));
    if (!co_await leaving)
        co_return false;
    // The flush has already run in flushBeforeLeaving, so it is not repeated here.
    Future<void> done = signOutAndWipe(false);
    co_await done;
    co_return true;
}

// Works in a fixed order: flush and stop the background work, wipe the services under one hold,
// delete the files, sign out at the backend, reset this service, track the event and finally wipe
// analytics. The flush needs the session and the local data, so it has to come before the wipes
// and the sign-out.
Future<void> AppService::signOutAndWipe(bool flush)
{
    const auto started = async::Clock::now();
    const auto& n = m_deps.neighbours;
    // Everything below refers to registry services, not to this object: the walk wipes
    // and resets this instance half-way, so copy what is needed after that.
    ServiceRegistry* registry = m_deps.registry;
    const SignOutNeighbours neighbours = n;

    std::vector<Future<void>> first;
    if (flush)
        first.push_back(flushOrganisation(currentOrganisation()));
    first.push_back(orNothing(n.stopChatForLogout));
    // The scheduler is wiped ahead of the others, alongside the flush, and this outcome is
    // dropped. The walk meets it again later, and that second outcome is the one that can count as
    // failed.
    for (const auto& e : registry->entries()) {
        if (e.className != "ExtractionScheduler")
            continue;
        if (auto* scheduler = dynamic_cast<lifecycle::Wipe*>(e.factory()))
            first.push_back(wipeIgnoringOutcome(scheduler));
    }
    Future<void> firstSteps = async::whenAll(std::move(first));
    co_await firstSteps;

    if (n.resetAssistant)
        n.resetAssistant();

    std::vector<std::string> failed;
    Completer<void> hold;
    // The hook gives null while the facade has not been initialised, so signing out does not start
    // it just to wipe it.
    if (n.initialisedAiFacade) {
        if (lifecycle::Wipe* facade = n.initialisedAiFacade()) {
            Future<bool> outcome = facade->wipe(hold.future());
            if (!co_await outcome)
                failed.push_back("DorvikService");
        }
    }
    Future<std::vector<std::string>> walk = wipeRegistryForLogout(hold.future());
    for (auto& name : co_await walk)
        failed.push_back(std::move(name));
    // Completed only after the last wipe of the walk, so a service wiped early is not let go while
    // others still hold the old user's data.
    hold.complete();

    Future<void> files = orNothing(neighbours.deleteUserFiles);
    co_await files;

    // A refused or late request only turns the answer to false; the local data is already gone by
    // now, and the rest of the sign-out still runs.
    Future<bool> signedOut = signOutOfBackend();
    const bool signedOutOnServer = co_await signedOut;

    m_cachedUser.reset();
    reset();

    // With "A" and "B" failed, the count is 2 and the names are "A,B"; with no failure the count
    // is 0 and the names are given as absent.
    analytics::AnalyticsProperties properties{
        {QStringLiteral("duration_ms"), std::int64_t((async::Clock::now() - started).count())},
        {QStringLiteral("failed_step_count"), failed.size()},
        {QStringLiteral("failed_steps"), failed.empty() ? std::nullopt : std::optional<std::string>(joined(failed))},
        {QStringLiteral("signed_out_on_server"), signedOutOnServer}};
    if (neighbours.track) {
        Future<bool> tracked = neighbours.track(analytics::AnalyticsEvent::userSignOutFinished, properties.withoutAbsent());
        co_await tracked;
    }

    for (const auto& e : registry->entries()) {
        if (e.className != "AppAnalyticsService")
            continue;
        if (auto* analytics = dynamic_cast<lifecycle::Wipe*>(e.factory())) {
            Future<bool> wiped = analytics->wipe();
            co_await wiped;
        }
    }
}

Future<void> AppService::resetDataServicesForOrganisationSwitch()
{
    if (m_deps.neighbours.resetAssistant)
        m_deps.neighbours.resetAssistant();
    Completer<void> hold;
    for (const auto& e : m_deps.registry->entries()) {
        if (e.priority != ServicePriority::data)
            continue;
        if (std::find(kKeptOnSwitch.begin(), kKeptOnSwitch.end(), e.className) != kKeptOnSwitch.end())
            continue;
        auto* service = dynamic_cast<lifecycle::Wipe*>(e.factory());
        if (!service)
            continue;
        // The outcome is awaited for order only: a wipe that answers false neither stops the loop
        // nor reaches the caller.
        Future<bool> outcome = service->wipe(hold.future());
        co_await outcome;
    }
    hold.complete();
    // The services of the new workspace may fill their emptied tables from here on.
    if (m_deps.neighbours.organisationSwitched)
        m_deps.neighbours.organisationSwitched();
}

} // namespace pellum::app
