// Codec of the records that the crypto, contact and notify calls carry.
#include "corelink/codec/NativeCoreCodec.h"

namespace pellum::corelink {

crypto::DeviceInfo NativeCoreCodec::decodeDeviceInfo(WireReader& r)
{
    crypto::DeviceInfo device;
    // The statements follow wire order: id, optional name, then two one-byte flags. The flags have
    // the same type, so exchanging their lines would compile and silently swap verified with
    // cross-signed.
    device.deviceId = r.readString();
    device.displayName = r.readOptionalString();
    device.isVerified = r.readBool();
    device.isCrossSigned = r.readBool();
    return device;
}

std::vector<crypto::DeviceInfo> NativeCoreCodec::decodeDeviceInfoList(WireReader& r)
{
    // A failure in one device leaves through the whole call, so no partial list is returned.
    return r.readList(&NativeCoreCodec::decodeDeviceInfo);
}

crypto::EncryptedBytesResult NativeCoreCodec::decodeEncryptedBytesResult(WireReader& r)
{
    crypto::EncryptedBytesResult result;
    result.bytes = r.readBytes();
    result.fileJson = r.readString();
    return result;
}

notify::PushNotification NativeCoreCodec::decodePushNotification(WireReader& r)
{
    notify::PushNotification notification;
    notification.title = r.readString();
    notification.body = r.readString();
    notification.extraFlag = r.readBool();
    notification.suppressed = r.readBool();
    return notification;
}

std::optional<notify::PushNotification> NativeCoreCodec::decodeOptionalPushNotification(WireReader& r)
{
    // A zero presence byte gives nullopt and nothing more is read; a nonzero one must be followed
    // by a whole notification.
    return r.readOptional(&NativeCoreCodec::decodePushNotification);
}

void NativeCoreCodec::encodePushLabels(WireWriter& w, const notify::PushLabels& labels)
{
    // Seven strings go out without a count or names, so position alone identifies each label and
    // reordering this list changes the format. Pointers are listed to avoid copying the strings.
    for (const auto* text : {&labels.photo, &labels.voice, &labels.video, &labels.file, &labels.sticker,
                             &labels.location, &labels.newMessage})
        w.writeString(*text);
}

void NativeCoreCodec::encodePhonebookPhones(WireWriter& w, const std::vector<contact::PhonebookPhone>& phones)
{
    // One phone with number "12" and no normalised form takes 11 bytes: a count of 1 in four
    // bytes, a length of 2 in four, the two characters, and a zero presence byte.
    w.writeList(phones, [](WireWriter& out, const contact::PhonebookPhone& phone) {
        out.writeString(phone.number);
        out.writeOptionalString(phone.normalizedNumber);
    });
}

void NativeCoreCodec::encodePhonebookContact(WireWriter& w, const contact::PhonebookContact& contact)
{
    w.writeString(contact.id);
    w.writeOptionalString(contact.displayName);
    encodePhonebookPhones(w, contact.phones);
    w.writeStringList(contact.emails);
}

void NativeCoreCodec::encodeOptionalPhonebookContacts(
    WireWriter& w, const std::optional<std::vector<contact::PhonebookContact>>& contacts)
{
    // Absent contacts are the single byte 0, while an empty list is the byte 1 followed by a
    // four-byte zero count.
    w.writeOptional(contacts, [](WireWriter& out, const std::vector<contact::PhonebookContact>& list) {
        out.writeList(list, &NativeCoreCodec::encodePhonebookContact);
    });
}

} // namespace pellum::corelink
