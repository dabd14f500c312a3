#pragma once

#include <QtCore/QString>

#include <optional>

namespace pellum::app {

//! \brief What the route guard reads each time it runs. The program answers from the
//! service registry, the signed-in user, the profile and the update status.
class GuardState
{
public:
    virtual ~GuardState() = default;
    //! Every core (priority 1) service is initialised.
    virtual bool coreReady() const = 0;
    //! Every user-related (priority 2) service is initialised.
    virtual bool userServicesReady() const = 0;
    virtual bool signedIn() const = 0;
    virtual bool updateRequired() const = 0;
    virtual bool profileIncomplete() const = 0;
    virtual bool hasWorkspace() const = 0;
};

//! \brief Decides, before every navigation, where the user really goes.
class RouteGuard
{
public:
    explicit RouteGuard(const GuardState& state) : m_state(state) {}
    virtual ~RouteGuard() = default;

    //! The location to go to instead of \a location, or none to allow it.
    virtual std::optional<QString> redirect(const QString& location) const;

private:
    const GuardState& m_state;
};

} // namespace pellum::app
