#pragma once

#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "features/onboarding/OnboardingPorts.h"

#include <QtCore/QList>

#include <functional>
#include <memory>
#include <optional>

namespace pellum::onboarding {

//! Where a signed-in user goes: the profile screen, the first-workspace screen, or home.
enum class OnboardingStep { profile, workspace, home };

//! \brief The signed-in user's profile row and workspaces as the onboarding screens see
//! them, read through the account services when the user's services start and kept up
//! to date by the onboarding screens. A sign-out wipes it and retires the instance, so the
//! next user starts from a fresh read. The program holds the current one, builds it over the
//! account services and gives the onboarding screens a way to reach it
//! (`OnboardingEnvironment::state`).
class OnboardingState : public lifecycle::Wipe, public lifecycle::Reset
{
public:
    struct Dependencies
    {
        //! The stored current workspace uid (the settings store). Optional: unset, none is
        //! stored and the first workspace becomes the current one.
        std::function<std::optional<QString>()> storedWorkspace;
        //! Lets the holder drop this instance (reset, and the end of a wipe). Required.
        std::function<void(const OnboardingState*)> retire;
        //! Where the profile row is read. Optional: unset, a read finds no row.
        std::shared_ptr<ProfilePort> profiles;
        //! Where the workspaces are listed. Optional: unset, a read finds none.
        std::shared_ptr<WorkspacePort> workspaces;
        //! Makes a workspace the one the app works in, when a read chose the first one for
        //! want of a stored one. Optional: unset, nothing is stored.
        std::function<Future<void>(const QString&)> setCurrentWorkspace;
    };

    //! Fails (ArgumentError) when a required port is unset.
    explicit OnboardingState(Dependencies dependencies);

    //! A row with a full name, an e-mail and a non-blank username.
    static bool profileComplete(const std::optional<ProfileRow>& row);
    static OnboardingStep stepFor(const std::optional<ProfileRow>& row, bool hasWorkspace);
    static QString routeFor(OnboardingStep step);

    OnboardingStep step() const { return stepFor(m_profile, m_current.has_value()); }
    const std::optional<ProfileRow>& profile() const { return m_profile; }
    const QList<Workspace>& workspaces() const { return m_workspaces; }
    const std::optional<Workspace>& currentWorkspace() const { return m_current; }

    //! Reads profile and workspaces again; the current workspace is the stored one when
    //! the user still belongs to it, else the first.
    Future<void> refresh();
    void setProfile(ProfileRow row) { m_profile = std::move(row); }
    //! Adds a created workspace and makes it the current one.
    void adoptWorkspace(Workspace workspace);

    bool userDataIncomplete() const { return !profileComplete(m_profile); }
    bool hasCurrentOrganisation() const { return m_current.has_value(); }

    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    Dependencies m_deps;
    std::optional<ProfileRow> m_profile;
    QList<Workspace> m_workspaces;
    std::optional<Workspace> m_current;
};

//! The current onboarding state that \a state reaches (`OnboardingEnvironment::state`);
//! StateError when it is unset.
OnboardingState& currentState(const std::function<OnboardingState&()>& state);

} // namespace pellum::onboarding
