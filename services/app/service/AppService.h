#pragma once

#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/app/service/AppServicePorts.h"
#include "services/app/service/ServiceRegistry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::app {

//! \brief The program's central service: the registry of long-lived services with their
//! start priorities, the signed-in user, the current workspace as stored in the
//! settings, sign-out and the workspace-switch reset.
//!
//! Its start and wipe run on its own lock; `logout` does not (it wipes this service as
//! one step of its walk). The program builds it and holds the current one; `reset` retires
//! it through its `retire` port, and the holder's next use builds a fresh, uninitialised one.
class AppService : public lifecycle::Wipe, public lifecycle::Reset
{
public:
    struct Dependencies
    {
        ServiceRegistry* registry = nullptr;
        AuthPort* auth = nullptr;
        SettingsPort* settings = nullptr;
        SignOutNeighbours neighbours;
        //! Called by `reset`.
        std::function<void(const AppService*)> retire;
    };

    //! The registry, the auth and settings ports and `retire` are required: one left unset
    //! fails the construction.
    explicit AppService(Dependencies dependencies);

    std::vector<lifecycle::Initializer*> servicesEssential() const;
    std::vector<lifecycle::Initializer*> servicesCore() const;
    std::vector<lifecycle::Initializer*> servicesUserRelated() const;
    std::vector<lifecycle::Initializer*> servicesData() const;
    std::vector<lifecycle::Initializer*> servicesOptional() const;
    const ServiceRegistry& registry() const { return *m_deps.registry; }

    //! The cached user, else the user of the current session, else none.
    std::optional<AuthUser> user() const;
    bool isAuthenticated() const { return user().has_value(); }

    std::optional<std::string> currentOrganisation() const;
    Future<void> setCurrentOrganisation(std::optional<std::string> uid);

    bool aiTermsAccepted() const;
    //! Records that the user accepted the AI terms (there is no withdrawing).
    Future<void> acceptAiTerms();

    std::optional<bool> deviceVerified() const { return m_deviceVerified; }
    void setDeviceVerified(bool verified);

    //! Signs the user out and clears every wiped service. Never fails.
    Future<void> logout();
    //! As logout, but when the send before leaving leaves records or decisions of the
    //! current workspace unsent, asks \a confirm with their number first. False, with
    //! nothing done beyond that send, when the user chose to stay.
    Future<bool> logoutIfConfirmed(ConfirmLeaving confirm);
    //! Pushes the pending collection and extraction writes of \a uid, within 5 s.
    Future<void> flushOrganisation(std::optional<std::string> uid);
    //! flushOrganisation, then, when \a confirm is given and something of \a uid is
    //! still unsent, its answer. True to go on leaving; a count that cannot be read is
    //! logged and leaves as before.
    Future<bool> flushBeforeLeaving(std::optional<std::string> uid, ConfirmLeaving confirm);
    //! Resets the assistant and wipes the five services that hold one workspace's data;
    //! once they are let go, calls the neighbours' `organisationSwitched`.
    Future<void> resetDataServicesForOrganisationSwitch();

    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    Future<void> validateLogin();
    Future<std::vector<std::string>> wipeRegistryForLogout(Future<void> hold);
    Future<bool> signOutOfBackend();
    //! The sign-out itself; \a flush sends the workspace's writes alongside its first steps.
    Future<void> signOutAndWipe(bool flush);

    Dependencies m_deps;
    std::optional<AuthUser> m_cachedUser;
    std::optional<bool> m_deviceVerified;
};

} // namespace pellum::app
