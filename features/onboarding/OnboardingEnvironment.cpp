#include "features/onboarding/OnboardingPorts.h"

namespace pellum::onboarding {

namespace {

OnboardingEnvironment& installed()
{
    static OnboardingEnvironment s_environment;
    return s_environment;
}

} // namespace

OnboardingEnvironment& OnboardingEnvironment::current() { return installed(); }

void OnboardingEnvironment::install(OnboardingEnvironment environment) { installed() = std::move(environment); }

} // namespace pellum::onboarding
