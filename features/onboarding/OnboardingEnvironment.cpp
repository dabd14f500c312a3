/*
 * Holds the default confirming log-out and hands one environment to the three QML types that need
 * it.
 */
#include "features/onboarding/OnboardingPorts.h"

#include "core/ui/QmlProgramObjects.h"
#include "features/onboarding/LogoutAction.h"
#include "features/onboarding/OrganisationController.h"
#include "features/onboarding/ProfileController.h"

namespace pellum::onboarding {

Future<bool> SessionPort::logoutConfirming(std::function<Future<bool>(int)>)
{
    // The confirm function is never called here, so the answer is true or, when logout fails, the
    // exception that comes out of the await.
    Future<void> out = logout();
    co_await out;
    co_return true;
}

void provideOnboardingEnvironment(QJSEngine& engine, const OnboardingEnvironment& environment)
{
    ui::QmlProgramObjects::providePorts<ProfileController>(engine, environment);
    ui::QmlProgramObjects::providePorts<OrganisationController>(engine, environment);
    ui::QmlProgramObjects::providePorts<LogoutAction>(engine, environment);
}

} // namespace pellum::onboarding
