// The contact and notify modules: phone numbers, contact sync, the phone-book callback and
// notification text.
#include "corelink/NativeCoreApiImpl.h"

#include "corelink/NativeCoreApiImpl_p.h"
#include "corelink/NativeCoreFunctionId.h"
#include "corelink/codec/NativeCoreCodec.h"

namespace pellum::corelink {

namespace {

using api_impl::Id;
using api_impl::kCoreErrors;
using api_impl::kNoCoreErrors;

// Encodes into a local buffer and returns the bytes as a vector, so nothing refers to the buffer
// afterwards. A missing list and an empty list are different inputs to the optional encoder.
std::vector<uint8_t> encodedContacts(const std::optional<std::vector<contact::PhonebookContact>>& contacts)
{
    HeapWireBuffer buffer;
    WireWriter w(buffer);
    NativeCoreCodec::encodeOptionalPhonebookContacts(w, contacts);
    return buffer.bytes();
}

// The puller is taken by value on purpose: a coroutine keeps its parameters in its frame, so this
// copy survives the suspension at co_await. A reference could dangle if the registered callback
// went away in the meantime.
Future<std::vector<uint8_t>> pullEncoded(NativeCoreApi::PhonebookPuller puller)
{
    auto pulled = puller();
    auto contacts = co_await pulled;
    co_return encodedContacts(contacts);
}

} // namespace

std::optional<std::string> NativeCoreApiImpl::normalisePhoneE164(const std::string& phone, const std::string& region)
{
    // Synchronous, so the result can be used at once; an absent answer from the core becomes
    // std::nullopt.
    return m_handler.callSync<std::optional<std::string>>(
        toInt(Id::NormalisePhoneE164),
        [&](WireWriter& w) {
            w.writeString(phone);
            w.writeString(region);
        },
        [](WireReader& r) { return r.readOptionalString(); }, kNoCoreErrors);
}

Future<bool> NativeCoreApiImpl::syncContacts(const std::string& organisationUid, const std::string& region)
{
    return m_handler.callAsync<bool>(
        toInt(Id::SyncContacts),
        [&](WireWriter& w) {
            w.writeString(organisationUid);
            w.writeString(region);
        },
        [](WireReader& r) { return r.readBool(); }, kCoreErrors);
}

Future<void> NativeCoreApiImpl::registerPhonebookPuller(PhonebookPuller puller)
{
    // The puller takes no inputs; its output is the optional contact list in wire form.
    const auto handle = m_callbacks.registerCallback(
        [puller = std::move(puller)](std::vector<uint8_t>) { return pullEncoded(puller); });
    // Registration comes first because its handle is the only argument sent: the core gets a
    // number, not the function. The handle is captured by value. The registered lambda copies its
    // puller for each pull, so it can serve repeated requests.
    return m_handler.callAsync<void>(
        toInt(Id::RegisterPhonebookPuller), [handle](WireWriter& w) { w.writeI64(handle); }, {}, kNoCoreErrors);
}

Future<std::optional<notify::PushNotification>> NativeCoreApiImpl::renderNotification(const std::string& eventId,
                                                                                      const notify::PushLabels& labels)
{
    // Resolves to std::nullopt when the core answers with no notification, which is a normal
    // result and not a failure. The labels follow the event id on the wire.
    return m_handler.callAsync<std::optional<notify::PushNotification>>(
        toInt(Id::RenderNotification),
        [&](WireWriter& w) {
            w.writeString(eventId);
            NativeCoreCodec::encodePushLabels(w, labels);
        },
        &NativeCoreCodec::decodeOptionalPushNotification, kNoCoreErrors);
}

} // namespace pellum::corelink
