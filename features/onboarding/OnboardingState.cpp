/*
 * Keeps the profile row, the workspace list and the current workspace, and derives from them which
 * onboarding step the user is at. Initialising runs a refresh, which replaces all three;
 * adoptWorkspace and setProfile then change them without another read. Wiping clears them and
 * hands the instance to the retire hook.
 */
#include "features/onboarding/OnboardingState.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"

namespace pellum::onboarding {

namespace {

// Trims first, so a name of blanks only counts as missing.
bool filled(const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); }

} // namespace

OnboardingState& currentState(const std::function<OnboardingState&()>& state)
{
    if (!state)
        throw StateError("OnboardingEnvironment: no onboarding state was given");
    return state();
}

OnboardingState::OnboardingState(Dependencies dependencies) : Wipe("OnboardingState"), m_deps(std::move(dependencies))
{
    requirePorts("OnboardingState", {{"retire", bool(m_deps.retire)}});
}

bool OnboardingState::profileComplete(const std::optional<ProfileRow>& row)
{
    // The country is not asked for: a row with name, e-mail and username is complete without it.
    return row && filled(row->fullName) && filled(row->email) && filled(row->username);
}

OnboardingStep OnboardingState::stepFor(const std::optional<ProfileRow>& row, bool hasWorkspace)
{
    // The profile comes first: a user who has a workspace but no username still goes to the
    // profile step.
    if (!profileComplete(row))
        return OnboardingStep::profile;
    return hasWorkspace ? OnboardingStep::home : OnboardingStep::workspace;
}

QString OnboardingState::routeFor(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::profile:
        return QStringLiteral("/set-up/create-user");
    case OnboardingStep::workspace:
        return QStringLiteral("/set-up/create-organization-setup");
    case OnboardingStep::home:
        break;
    }
    return QStringLiteral("/home/chat");
}

Future<void> OnboardingState::onInitialize()
{
    Future<void> read = refresh();
    co_await read;
}

Future<void> OnboardingState::refresh()
{
    std::optional<ProfileRow> row;
    QList<Workspace> list;
    if (m_deps.profiles) {
        Future<std::optional<ProfileRow>> loading = m_deps.profiles->loadProfile();
        row = co_await loading;
    }
    if (m_deps.workspaces) {
        Future<QList<Workspace>> listing = m_deps.workspaces->listWorkspaces();
        list = co_await listing;
    }
    // Members change only after both reads have succeeded, so a read that throws leaves the
    // previous profile, list and current workspace in place.
    m_profile = std::move(row);
    m_workspaces = std::move(list);
    m_current.reset();
    const std::optional<QString> stored = m_deps.storedWorkspace ? m_deps.storedWorkspace() : std::nullopt;
    for (const Workspace& w : m_workspaces)
        if (stored && w.uid == *stored)
            m_current = w;
    // Reached when no uid is stored or the stored one is no longer in the list. With workspaces A
    // and B and a stored C, A becomes current and its uid is passed on to be stored.
    if (!m_current && !m_workspaces.isEmpty()) {
        m_current = m_workspaces.first();
        if (m_deps.setCurrentWorkspace) {
            Future<void> storing = m_deps.setCurrentWorkspace(m_current->uid);
            co_await storing;
        }
    }
}

void OnboardingState::adoptWorkspace(Workspace workspace)
{
    // A uid already in the list is replaced in place, so adopting the same workspace twice leaves
    // one entry.
    for (Workspace& w : m_workspaces) {
        if (w.uid == workspace.uid) {
            w = workspace;
            m_current = workspace;
            return;
        }
    }
    m_workspaces.append(workspace);
    m_current = std::move(workspace);
}

Future<void> OnboardingState::onWipe()
{
    m_profile.reset();
    m_workspaces.clear();
    m_current.reset();
    // The next user's services start on a fresh, uninitialised instance.
    m_deps.retire(this);
    co_return;
}

void OnboardingState::reset()
{
    m_deps.retire(this);
}

} // namespace pellum::onboarding
