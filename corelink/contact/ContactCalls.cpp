/*
 * Forwards contact calls to the core's API: phone normalisation runs directly, so its exceptions
 * reach the caller, while the other two run through a guard and return futures.
 */
#include "corelink/contact/ContactCalls.h"

#include "corelink/NativeCore.h"
#include "corelink/calls/CallGuard.h"

namespace pellum::corelink::contact {

namespace {

NativeCoreApi& api(NativeCore& core)
{
    return core.api();
}

} // namespace

std::optional<std::string> normalisePhoneE164(NativeCore& core, const std::string& phone, const std::string& region)
{
    return api(core).normalisePhoneE164(phone, region);
}

Future<bool> syncContacts(NativeCore& core, const std::string& organisationUid, const std::string& region)
{
    // The API is fetched inside the lambda, so a failure to get it also arises within the guard.
    return calls::guarded<bool>([&] { return api(core).syncContacts(organisationUid, region); });
}

Future<void> registerPhonebookPuller(NativeCore& core, NativeCoreApi::PhonebookPuller puller)
{
    return calls::guarded<void>([&] { return api(core).registerPhonebookPuller(std::move(puller)); });
}

} // namespace pellum::corelink::contact
