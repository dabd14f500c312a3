/*
 * Translates between the core's byte messages and the program's types. An answer is first split
 * into kind and payload; the payload is then decoded as a value or, for a failure, turned into an
 * exception. The payload is a view into the frame, so the frame's bytes must outlive the reply.
 * Fields carry no names on the wire, so the order of the read and write calls is the format
 * itself.
 */
#include "corelink/codec/NativeCoreCodec.h"

#include "corelink/NativeCoreException.h"
#include "corelink/NativeCorePanic.h"
#include "core/errors/Errors.h"

namespace pellum::corelink {

NativeCoreCodec::Reply NativeCoreCodec::readReply(std::span<const uint8_t> frame)
{
    if (frame.empty())
        throw FormatError("Unsupported message (empty)");
    const auto kind = frame[0];
    // Panic is the highest kind, so the bound admits 0 to 3 and the cast below gives a named
    // enumerator; a first byte of 4 fails with "(action=4)". A kind added after Panic has to move
    // this bound.
    if (kind > static_cast<uint8_t>(ReplyKind::Panic))
        throw FormatError("Unsupported message (action=" + std::to_string(kind) + ")");
    return {static_cast<ReplyKind>(kind), frame.subspan(1)};
}

std::exception_ptr NativeCoreCodec::failureOf(const Reply& reply, bool coreErrors, std::span<const uint8_t> frame)
{
    // The payload may itself be cut short or malformed. The reader's exception is then caught and
    // returned as the failure, so callers get a pointer and not a throw.
    try {
        WireReader r(reply.payload);
        if (reply.kind == ReplyKind::Panic)
            return std::make_exception_ptr(NativeCorePanic(r.readString()));
        if (reply.kind == ReplyKind::Error) {
            if (coreErrors) {
                // The kind number precedes the message on the wire. It is read into a local first
                // because the order in which constructor arguments are evaluated is unspecified.
                const auto kind = r.readI32();
                return std::make_exception_ptr(
                    NativeCoreException(r.readString(), NativeCoreException::codeOfKind(kind)));
            }
            return std::make_exception_ptr(
                FormatError("Received an error reply for a call that declares no error: " + byteListText(frame)));
        }
    } catch (...) {
        return std::current_exception();
    }
    // Reached for Value and StreamEnd replies, which stand for no failure.
    return std::make_exception_ptr(StateError("Not a failure reply"));
}

void NativeCoreCodec::encodeMessageSegment(WireWriter& w, const chat::MessageSegment& segment)
{
    w.writeString(segment.text);
    w.writeOptionalString(segment.mentionUserId);
    w.writeOptionalString(segment.linkHref);
}

void NativeCoreCodec::encodeMessageSegments(WireWriter& w, const std::vector<chat::MessageSegment>& segments)
{
    w.writeList(segments, &NativeCoreCodec::encodeMessageSegment);
}

void NativeCoreCodec::encodeMediaContent(WireWriter& w, const chat::MediaContent& media)
{
    w.writeString(media.url);
    w.writeOptionalString(media.infoJson);
    w.writeOptionalString(media.fileJson);
}

void NativeCoreCodec::encodeOptionalMediaContent(WireWriter& w, const std::optional<chat::MediaContent>& media)
{
    w.writeOptional(media, &NativeCoreCodec::encodeMediaContent);
}

chat::SyncUpdate NativeCoreCodec::decodeSyncUpdate(WireReader& r)
{
    switch (r.readI32()) {
    case 0:
        return chat::SyncUpdate_Initialized{};
    case 1:
        return chat::SyncUpdate_Room(r.readStringList());
    // The room id comes before the event id. Both are strings, so swapping the reads would still
    // compile and exchange them.
    case 2: {
        auto roomId = r.readString();
        return chat::SyncUpdate_Event{std::move(roomId), r.readString()};
    }
    case 3:
        return chat::SyncUpdate_Bridges{};
    case 4: {
        auto roomId = r.readString();
        return chat::SyncUpdate_Incoming{std::move(roomId), r.readString()};
    }
    default:
        throw UnimplementedError("");
    }
}

crypto::VerificationEvent NativeCoreCodec::decodeVerificationEvent(WireReader& r)
{
    using namespace crypto;
    const auto tag = r.readI32();
    // Checking the tag before the fields makes an unknown tag fail as unimplemented and not as a
    // short or malformed message. It also means that the default branch below stands for tag 5
    // alone.
    if (tag < 0 || tag > 5)
        throw UnimplementedError("");
    // Fields are read in wire order into locals: argument evaluation order is unspecified.
    auto first = r.readString();
    auto second = r.readString();
    switch (tag) {
    case 0:
        return VerificationEvent_RequestReceived{std::move(first), std::move(second)};
    case 1:
        return VerificationEvent_ReadyForEmojis{std::move(first), std::move(second)};
    case 2:
        return VerificationEvent_Confirmed{std::move(first), std::move(second)};
    case 3: {
        // Cancellation alone carries a third string, which follows the two shared ones.
        auto reason = r.readString();
        return VerificationEvent_Cancelled{std::move(first), std::move(second), std::move(reason)};
    }
    case 4:
        return VerificationEvent_Done{std::move(first), std::move(second)};
    default:
        return VerificationEvent_CrossSigningBootstrapped{std::move(first), std::move(second)};
    }
}

std::string NativeCoreCodec::byteListText(std::span<const uint8_t> bytes)
{
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out += ", ";
        // The byte is promoted to int, so it appears as a number and not as a character.
        out += std::to_string(bytes[i]);
    }
    return out + "]";
}

} // namespace pellum::corelink
