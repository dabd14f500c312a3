#pragma once

#include "app/router/RouteGuard.h"
#include "features/splash/ProfileState.h"
#include "services/app/service/AppServicePorts.h"
#include "services/app/service/ServiceRegistry.h"

#include <memory>

namespace pellum::app {

//! \brief Builds the program's services and the adapters between them, and lists them in
//! the registry in registry order. Services that this build does not have yet are not
//! listed. Lives as long as the process.
class CompositionRoot
{
public:
    CompositionRoot();
    ~CompositionRoot();

    ServiceRegistry& registry() { return m_registry; }
    const GuardState& guardState() const { return *m_guardState; }
    const splash::ProfileState& profileState() const { return *m_profile; }

private:
    ServiceRegistry m_registry;
    std::unique_ptr<AuthPort> m_auth;
    std::unique_ptr<SettingsPort> m_settings;
    std::unique_ptr<splash::ProfileState> m_profile;
    std::unique_ptr<GuardState> m_guardState;
};

//! \brief The profile answers of the onboarding state, read through its current instance
//! (a sign-out replaces it).
class OnboardingProfileState : public splash::ProfileState
{
public:
    bool userDataIncomplete() const override;
    bool hasCurrentOrganisation() const override;
    splash::ProfileIdentity identity() const override;
};

//! \brief The guard's answers from the registry, the signed-in user and the profile.
class RegistryGuardState : public GuardState
{
public:
    RegistryGuardState(const ServiceRegistry& registry, const splash::ProfileState& profile)
        : m_registry(registry), m_profile(profile)
    {
    }
    bool coreReady() const override;
    bool userServicesReady() const override;
    bool signedIn() const override;
    bool updateRequired() const override { return false; } // no update policy in this build yet
    bool profileIncomplete() const override { return m_profile.userDataIncomplete(); }
    bool hasWorkspace() const override { return m_profile.hasCurrentOrganisation(); }

private:
    const ServiceRegistry& m_registry;
    const splash::ProfileState& m_profile;
};

} // namespace pellum::app
