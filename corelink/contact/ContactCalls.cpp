#include "corelink/contact/ContactCalls.h"

#include "corelink/NativeCore.h"
#include "corelink/calls/CallGuard.h"

namespace pellum::corelink::contact {

namespace {

NativeCoreApi& api()
{
    return NativeCore::instance().api();
}

} // namespace

std::optional<std::string> normalisePhoneE164(const std::string& phone, const std::string& region)
{
    return api().normalisePhoneE164(phone, region);
}

Future<bool> syncContacts(const std::string& organisationUid, const std::string& region)
{
    return calls::guarded<bool>([&] { return api().syncContacts(organisationUid, region); });
}

Future<void> registerPhonebookPuller(NativeCoreApi::PhonebookPuller puller)
{
    return calls::guarded<void>([&] { return api().registerPhonebookPuller(std::move(puller)); });
}

} // namespace pellum::corelink::contact
