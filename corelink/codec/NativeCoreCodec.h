#pragma once

#include "corelink/chat/MediaContent.h"
#include "corelink/chat/MessageSegment.h"
#include "corelink/chat/SyncUpdate.h"
#include "corelink/codec/WireReader.h"
#include "corelink/contact/PhonebookContact.h"
#include "corelink/crypto/CryptoRecords.h"
#include "corelink/notify/PushRecords.h"
#include "corelink/codec/WireWriter.h"
#include "corelink/crypto/VerificationEvent.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pellum::corelink {

//! The first byte of every answer of the core: reply, synchronous result, stream message.
enum class ReplyKind : uint8_t { Value = 0, Error = 1, StreamEnd = 2, Panic = 3 };

//! \brief Encoders and decoders of the values that cross to the native core, and the
//! reply frame around them.
class NativeCoreCodec
{
public:
    struct Reply
    {
        ReplyKind kind;
        std::span<const uint8_t> payload;
    };

    //! Splits \a frame into kind and payload; an unknown kind fails with
    //! "Unsupported message (action=<kind>)".
    static Reply readReply(std::span<const uint8_t> frame);

    //! The failure that an Error or Panic \a reply stands for. \a coreErrors tells whether
    //! the call declares core errors; \a frame is the whole message, for the text of an
    //! error reply that the call does not expect.
    static std::exception_ptr failureOf(const Reply& reply, bool coreErrors, std::span<const uint8_t> frame);

    static void encodeMessageSegment(WireWriter& w, const chat::MessageSegment& segment);
    static void encodeMessageSegments(WireWriter& w, const std::vector<chat::MessageSegment>& segments);
    static void encodeMediaContent(WireWriter& w, const chat::MediaContent& media);
    static void encodeOptionalMediaContent(WireWriter& w, const std::optional<chat::MediaContent>& media);

    //! Unknown tags fail with an UnimplementedError whose message is empty.
    static chat::SyncUpdate decodeSyncUpdate(WireReader& r);
    static crypto::VerificationEvent decodeVerificationEvent(WireReader& r);

    static crypto::DeviceInfo decodeDeviceInfo(WireReader& r);
    static std::vector<crypto::DeviceInfo> decodeDeviceInfoList(WireReader& r);
    static crypto::EncryptedBytesResult decodeEncryptedBytesResult(WireReader& r);
    static notify::PushNotification decodePushNotification(WireReader& r);
    static std::optional<notify::PushNotification> decodeOptionalPushNotification(WireReader& r);
    static void encodePushLabels(WireWriter& w, const notify::PushLabels& labels);
    static void encodePhonebookPhones(WireWriter& w, const std::vector<contact::PhonebookPhone>& phones);
    static void encodePhonebookContact(WireWriter& w, const contact::PhonebookContact& contact);
    //! Absent (the phone book is unavailable) differs from an empty list.
    static void encodeOptionalPhonebookContacts(WireWriter& w,
                                                const std::optional<std::vector<contact::PhonebookContact>>& contacts);

    //! "[1, 0, 255]": how raw bytes appear in error texts.
    static std::string byteListText(std::span<const uint8_t> bytes);
};

} // namespace pellum::corelink
