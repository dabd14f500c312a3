/*
 * Turns lifecycle, Supabase, write-queue and chat operations into calls on the core library. A
 * method hands m_handler a function id, an encoder for the arguments and a decoder for the answer,
 * with {} where there is nothing to write or read; callSync and callAsync also take the core-error
 * flag. callSync returns the answer itself, callAsync a Future and callStream a NativeStream. The
 * writes carry no field names, so their order and types have to match what the core reads for that
 * id.
 */
#include "corelink/NativeCoreApiImpl.h"

#include "corelink/NativeCoreApiImpl_p.h"
#include "corelink/NativeCoreFunctionId.h"
#include "corelink/codec/NativeCoreCodec.h"

namespace pellum::corelink {

namespace {

using api_impl::Id;
using api_impl::kCoreErrors;
using api_impl::kNoCoreErrors;
using api_impl::readString;

} // namespace

// Both members are built from the same binding, so calls going out and callbacks coming in use one
// opened library.
NativeCoreApiImpl::NativeCoreApiImpl(const NativeBinding& binding) : m_handler(binding), m_callbacks(binding) {}

void NativeCoreApiImpl::init(const std::string& appDbPath, const std::string& matrixDbPath)
{
    // A synchronous call: control comes back to the caller with no Future to wait on. The two
    // paths are both plain strings, so swapping the writes would still compile and hand the core
    // the wrong databases.
    m_handler.callSync<void>(
        toInt(Id::Init),
        [&](WireWriter& w) {
            w.writeString(appDbPath);
            w.writeString(matrixDbPath);
        },
        {}, kNoCoreErrors);
}

Future<void> NativeCoreApiImpl::shutdown()
{
    return m_handler.callAsync<void>(toInt(Id::Shutdown), {}, {}, kNoCoreErrors);
}

std::string NativeCoreApiImpl::version()
{
    return m_handler.callSync<std::string>(toInt(Id::Version), {}, readString, kNoCoreErrors);
}

void NativeCoreApiImpl::initSupabase(const std::string& url, const std::string& anonKey)
{
    m_handler.callSync<void>(
        toInt(Id::InitSupabase),
        [&](WireWriter& w) {
            w.writeString(url);
            w.writeString(anonKey);
        },
        {}, kNoCoreErrors);
}

// An absent token is passed on as an absent optional, which keeps it distinct from an empty
// string.
void NativeCoreApiImpl::refreshSupabaseToken(const std::optional<std::string>& accessToken)
{
    m_handler.callSync<void>(
        toInt(Id::RefreshSupabaseToken), [&](WireWriter& w) { w.writeOptionalString(accessToken); }, {},
        kNoCoreErrors);
}

// Resolves to the ticket that dbWriteQueueRelease takes back. Both sides use the signed 64-bit
// form (readI64 here, writeI64 there), so a change of width has to be made in both.
Future<int64_t> NativeCoreApiImpl::dbWriteQueueAcquire()
{
    return m_handler.callAsync<int64_t>(
        toInt(Id::DbWriteQueueAcquire), {}, [](WireReader& r) { return r.readI64(); }, kNoCoreErrors);
}

void NativeCoreApiImpl::dbWriteQueueRelease(int64_t ticket)
{
    m_handler.callSync<void>(
        toInt(Id::DbWriteQueueRelease), [&](WireWriter& w) { w.writeI64(ticket); }, {}, kNoCoreErrors);
}

NativeStream<chat::SyncUpdate> NativeCoreApiImpl::startSync(const std::string& userId, const std::string& deviceId,
                                                            const std::string& homeserverUrl,
                                                            const std::string& accessToken)
{
    // The stream encoder gets a second argument, the sink string supplied by callStream, and
    // writes it after the call's own four arguments. Updates then reach the caller through
    // decodeSyncUpdate, one SyncUpdate per decoded item.
    return m_handler.callStream<chat::SyncUpdate>(
        toInt(Id::StartSync),
        [&](WireWriter& w, const std::string& sink) {
            w.writeString(userId);
            w.writeString(deviceId);
            w.writeString(homeserverUrl);
            w.writeString(accessToken);
            w.writeString(sink);
        },
        &NativeCoreCodec::decodeSyncUpdate);
}

Future<void> NativeCoreApiImpl::stopSync()
{
    return m_handler.callAsync<void>(toInt(Id::StopSync), {}, {}, kNoCoreErrors);
}

Future<std::string> NativeCoreApiImpl::sendMessage(
    const std::string& roomId, const std::string& body, const std::vector<chat::MessageSegment>& segments,
    const std::string& kind, const std::optional<std::string>& replyToEventId,
    const std::optional<std::string>& editOriginalEventId, const std::optional<std::string>& existingTxnId,
    const std::optional<std::string>& linkPreviewsJson, const std::optional<chat::MediaContent>& media,
    const std::optional<std::string>& contentExtrasJson)
{
    // The encoder captures by reference, so it has to run while the caller's arguments are still
    // alive. Capture by value if encoding is ever put off until after this call returns.
    return m_handler.callAsync<std::string>(
        toInt(Id::SendMessage),
        [&](WireWriter& w) {
            w.writeString(roomId);
            w.writeString(body);
            NativeCoreCodec::encodeMessageSegments(w, segments);
            w.writeString(kind);
            // Absent optionals are written too, never skipped: a message with no reply, edit or
            // transaction id still makes three writeOptionalString calls here, so linkPreviewsJson
            // and media keep their positions.
            w.writeOptionalString(replyToEventId);
            w.writeOptionalString(editOriginalEventId);
            w.writeOptionalString(existingTxnId);
            w.writeOptionalString(linkPreviewsJson);
            NativeCoreCodec::encodeOptionalMediaContent(w, media);
            w.writeOptionalString(contentExtrasJson);
        },
        readString, kCoreErrors);
}

Future<std::string> NativeCoreApiImpl::sendReaction(const std::string& roomId, const std::string& targetEventId,
                                                    const std::string& key)
{
    return m_handler.callAsync<std::string>(
        toInt(Id::SendReaction),
        [&](WireWriter& w) {
            w.writeString(roomId);
            w.writeString(targetEventId);
            w.writeString(key);
        },
        readString, kCoreErrors);
}

Future<void> NativeCoreApiImpl::redactEvent(const std::string& roomId, const std::string& eventId)
{
    return m_handler.callAsync<void>(
        toInt(Id::RedactEvent),
        [&](WireWriter& w) {
            w.writeString(roomId);
            w.writeString(eventId);
        },
        {}, kCoreErrors);
}

Future<void> NativeCoreApiImpl::setReadMarker(const std::string& roomId, const std::string& eventId, bool readReceipts)
{
    return m_handler.callAsync<void>(
        toInt(Id::SetReadMarker),
        [&](WireWriter& w) {
            w.writeString(roomId);
            w.writeString(eventId);
            w.writeBool(readReceipts);
        },
        {}, kCoreErrors);
}

// An absent room id is sent as such, so a caller can report that no room is active. Unlike the
// other room calls here, this one is declared without core errors.
Future<void> NativeCoreApiImpl::setActiveRoom(const std::optional<std::string>& roomId)
{
    return m_handler.callAsync<void>(
        toInt(Id::SetActiveRoom), [&](WireWriter& w) { w.writeOptionalString(roomId); }, {}, kNoCoreErrors);
}

} // namespace pellum::corelink
