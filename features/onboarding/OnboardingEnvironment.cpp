#include "features/onboarding/OnboardingPorts.h"

namespace pellum::onboarding {

namespace {

OnboardingEnvironment& installed()
{
    static OnboardingEnvironment s_environment;
    return s_environment;
}

} // namespace

Future<bool> SessionPort::logoutConfirming(std::function<Future<bool>(int)>)
{
    Future<void> out = logout();
    co_await out;
    co_return true;
}

OnboardingEnvironment& OnboardingEnvironment::current() { return installed(); }

void OnboardingEnvironment::install(OnboardingEnvironment environment) { installed() = std::move(environment); }

} // namespace pellum::onboarding
