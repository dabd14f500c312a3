#pragma once

#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "features/onboarding/OnboardingPorts.h"

#include <QtCore/QList>

#include <optional>

namespace pellum::onboarding {

//! Where a signed-in user goes: the profile screen, the first-workspace screen, or home.
enum class OnboardingStep { profile, workspace, home };

//! \brief The signed-in user's profile row and workspaces as the onboarding screens see
//! them, read through the account services when the user's services start and kept up
//! to date by the onboarding screens. A sign-out wipes it and retires the instance, so the
//! next user starts from a fresh read.
class OnboardingState : public lifecycle::Wipe, public lifecycle::Reset
{
public:
    static OnboardingState& instance();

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

    //! Where the stored current workspace uid is read from (the settings store).
    static void setStoredWorkspaceSource(std::function<std::optional<QString>()> source);

    void reset() override;

    OnboardingState();

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    std::optional<ProfileRow> m_profile;
    QList<Workspace> m_workspaces;
    std::optional<Workspace> m_current;
};

} // namespace pellum::onboarding
