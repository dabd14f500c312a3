/*
 * Supplies in-memory ports and a wired environment, so that onboarding code can run without a
 * backend. Calls land in public vectors and counters, while the answers come from public fields
 * that a test sets beforehand or from completers it completes later. FakeOnboarding joins the
 * fakes: the state it builds and the environment it hands out share the same port pointers, so a
 * workspace created through one is found by the other. Those pointers are copied at build time, so
 * after swapping a port a test resets the state and asks for a new environment.
 */
#pragma once

#include "core/async/Future.h"
#include "core/lifecycle/RetiringSlot.h"
#include "features/onboarding/OnboardingPorts.h"
#include "features/onboarding/OnboardingState.h"

#include <deque>
#include <memory>
#include <stdexcept>

namespace pellum::test {

//! Profile and workspace ports whose answers the test controls: immediate by default,
//! held back when `hold` is set.
class FakeAccounts : public onboarding::ProfilePort, public onboarding::WorkspacePort
{
public:
    std::optional<onboarding::ProfileRow> row;
    QList<onboarding::Workspace> workspaces;
    int invitations = 0;
    // Once set, saves fail with this text as a std::runtime_error until the test resets it.
    std::optional<std::string> saveFailure;
    std::optional<std::string> createFailure;
    // While true, a username request stays open until the test completes its entry in
    // pendingSuggestions.
    bool holdSuggestions = false;
    struct Ask
    {
        std::optional<QString> email, name, username;
    };
    std::vector<Ask> asked;
    // One completer per request, answered ones included, in the same order as asked. Index 0 of
    // both belongs to the first call, so an old request can be answered after a newer one.
    std::deque<std::shared_ptr<Completer<QStringList>>> pendingSuggestions;
    std::vector<onboarding::ProfileUpdate> saved;
    std::vector<onboarding::NewWorkspace> created;

    Future<std::optional<onboarding::ProfileRow>> loadProfile() override
    {
        return Future<std::optional<onboarding::ProfileRow>>::ready(row);
    }
    Future<QStringList> generateUniqueUsername(std::optional<QString> email, std::optional<QString> name,
                                               std::optional<QString> username) override
    {
        asked.push_back({email, name, username});
        pendingSuggestions.push_back(std::make_shared<Completer<QStringList>>());
        // The immediate answer is derived from the name: "Ada" gives "ada1", and no name gives
        // "x1".
        if (!holdSuggestions)
            pendingSuggestions.back()->complete(QStringList{name.value_or(QStringLiteral("x")).toLower() + QStringLiteral("1")});
        return pendingSuggestions.back()->future();
    }
    Future<onboarding::ProfileRow> saveProfile(onboarding::ProfileUpdate update) override
    {
        // Recorded before the failure check, so a refused save still counts as sent.
        saved.push_back(update);
        if (saveFailure)
            return Future<onboarding::ProfileRow>::failed(std::make_exception_ptr(std::runtime_error(*saveFailure)));
        // A later loadProfile() returns what was saved, under the fixed id u1.
        row = onboarding::ProfileRow{QStringLiteral("u1"), update.fullName, update.email, update.username, update.country};
        return Future<onboarding::ProfileRow>::ready(*row);
    }
    Future<int> pendingInvitations() override { return Future<int>::ready(invitations); }
    Future<QList<onboarding::Workspace>> listWorkspaces() override
    {
        return Future<QList<onboarding::Workspace>>::ready(workspaces);
    }
    Future<onboarding::Workspace> createWorkspace(onboarding::NewWorkspace workspace) override
    {
        created.push_back(workspace);
        if (createFailure)
            return Future<onboarding::Workspace>::failed(std::make_exception_ptr(std::runtime_error(*createFailure)));
        // Listed from now on, so a re-read finds the new workspace. A failed creation has returned
        // before this and leaves the list unchanged.
        workspaces.append({workspace.uid, workspace.name});
        return Future<onboarding::Workspace>::ready(workspaces.back());
    }
};

class FakeSession : public onboarding::SessionPort
{
public:
    std::optional<onboarding::SessionUser> signedIn =
        onboarding::SessionUser{QStringLiteral("u1"), QStringLiteral("ada@example.com")};
    int refreshes = 0;
    int logouts = 0;
    bool failLogout = false;
    // Null until a logout gets past the failLogout check, then replaced on each one that does. The
    // logout stays open until the test completes it.
    std::shared_ptr<Completer<void>> pendingLogout;

    std::optional<onboarding::SessionUser> user() const override { return signedIn; }
    Future<void> refresh() override
    {
        ++refreshes;
        return Future<void>::ready();
    }
    Future<void> logout() override
    {
        ++logouts;
        if (failLogout)
            return Future<void>::failed(std::make_exception_ptr(std::runtime_error("offline")));
        pendingLogout = std::make_shared<Completer<void>>();
        return pendingLogout->future();
    }
    //! What the send before leaving leaves unsent; above 0 asks the confirmation.
    int unsent = 0;
    std::vector<int> asked;
    // A false answer returns before logout() is reached, so logouts stays unchanged. Otherwise the
    // result waits for pendingLogout to be completed.
    Future<bool> logoutConfirming(std::function<Future<bool>(int)> confirm) override
    {
        if (unsent > 0) {
            asked.push_back(unsent);
            Future<bool> answer = confirm(unsent);
            if (!co_await answer)
                co_return false;
        }
        Future<void> out = logout();
        co_await out;
        co_return true;
    }
};

//! An environment over the two fakes that records analytics events, with the onboarding
//! state it holds (reading \a stored as the stored workspace, and the profile and the
//! workspaces through \a profiles and \a workspaces as they are when it is built).
struct FakeOnboarding
{
    std::shared_ptr<FakeAccounts> accounts = std::make_shared<FakeAccounts>();
    // Separate from accounts, so a test can swap the port while accounts still points at the first
    // fake.
    std::shared_ptr<onboarding::ProfilePort> profiles = accounts;
    std::shared_ptr<onboarding::WorkspacePort> workspaces = accounts;
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    std::optional<QString> preferred = QStringLiteral("DE");
    // Empty until setCurrentWorkspace() is called, which lets a test tell that nothing was
    // written.
    std::optional<QString> current;
    std::vector<std::pair<QString, analytics::AnalyticsProperties>> events;
    std::optional<QString> stored;
    // Declared last, so the fields its factory reads are built before it and destroyed after it.
    // The lambdas capture this, so the object must stay in place while the state or an environment
    // made here is in use.
    lifecycle::RetiringSlot<onboarding::OnboardingState> state{[this] {
        onboarding::OnboardingState::Dependencies deps;
        deps.storedWorkspace = [this] { return stored; };
        // Required: the OnboardingState constructor throws ArgumentError without it.
        deps.retire = state.retirement();
        deps.profiles = profiles;
        deps.workspaces = workspaces;
        deps.setCurrentWorkspace = [this](const QString& uid) { return setCurrentWorkspace(uid); };
        return std::make_unique<onboarding::OnboardingState>(std::move(deps));
    }};

    Future<void> setCurrentWorkspace(const QString& uid)
    {
        current = uid;
        return Future<void>::ready();
    }

    onboarding::OnboardingEnvironment environment()
    {
        onboarding::OnboardingEnvironment env;
        env.state = state.accessor();
        env.profiles = profiles;
        env.workspaces = workspaces;
        env.session = session;
        // Reads the field at call time, so a test can change preferred after a controller has been
        // built.
        env.preferredCountry = [this] { return preferred; };
        env.setPreferredCountry = [this](const QString& c) { preferred = c; };
        env.setCurrentWorkspace = [this](const QString& uid) { return setCurrentWorkspace(uid); };
        env.track = [this](analytics::AnalyticsEvent e, const analytics::AnalyticsProperties& p) {
            events.emplace_back(analytics::wireName(e), p);
        };
        return env;
    }
    // Returns the earliest event of that name, or null if there is none. The pointer goes into the
    // events vector, so recording another event can invalidate it.
    const analytics::AnalyticsProperties* event(const QString& name) const
    {
        for (const auto& [e, p] : events)
            if (e == name)
                return &p;
        return nullptr;
    }
};

} // namespace pellum::test
