// The crypto module: secret storage, key backup, devices, attachments and verification.
#include "corelink/NativeCoreApiImpl.h"

#include "corelink/NativeCoreApiImpl_p.h"
#include "corelink/NativeCoreFunctionId.h"
#include "corelink/codec/NativeCoreCodec.h"

namespace pellum::corelink {

namespace {

using api_impl::Id;
using api_impl::kCoreErrors;
using api_impl::readBool;
using api_impl::readString;

// Builds the shared encoder for calls whose arguments are two strings. It copies both into the
// closure, because the closure is returned and used after this function has ended; the
// by-reference captures used elsewhere run within the calling method's own expression.
NativeCallHandler::Encode userAndFlow(const std::string& userId, const std::string& flowId)
{
    return [userId, flowId](WireWriter& w) {
        w.writeString(userId);
        w.writeString(flowId);
    };
}

} // namespace

Future<bool> NativeCoreApiImpl::hasSecretStorage()
{
    // The {} is the empty encoder, as the call has no arguments. With kCoreErrors set, the call is
    // declared as one that can answer with a core error as well as a bool.
    return m_handler.callAsync<bool>(toInt(Id::HasSecretStorage), {}, readBool, kCoreErrors);
}

Future<std::string> NativeCoreApiImpl::setupSecretStorage(bool force)
{
    return m_handler.callAsync<std::string>(
        toInt(Id::SetupSecretStorage), [force](WireWriter& w) { w.writeBool(force); }, readString, kCoreErrors);
}

Future<void> NativeCoreApiImpl::restoreSecretStorage(const std::string& recoveryKey)
{
    // Success carries no value, so a rejected key can show only as a failed Future. Callers have
    // to handle that failure to know whether the restore worked.
    return m_handler.callAsync<void>(
        toInt(Id::RestoreSecretStorage), [&](WireWriter& w) { w.writeString(recoveryKey); }, {}, kCoreErrors);
}

Future<std::optional<std::string>> NativeCoreApiImpl::getBackupDecryptionKey()
{
    // Two outcomes need separate handling: an empty optional is a successful answer without a key,
    // while a core error fails the Future.
    return m_handler.callAsync<std::optional<std::string>>(
        toInt(Id::GetBackupDecryptionKey), {}, [](WireReader& r) { return r.readOptionalString(); }, kCoreErrors);
}

Future<uint32_t> NativeCoreApiImpl::flushBackupKeys()
{
    // The answer is read as an unsigned 32-bit number; the decoder has to keep the same width as
    // the Future's type.
    return m_handler.callAsync<uint32_t>(
        toInt(Id::FlushBackupKeys), {}, [](WireReader& r) { return r.readU32(); }, kCoreErrors);
}

Future<void> NativeCoreApiImpl::retryDecryption()
{
    return m_handler.callAsync<void>(toInt(Id::RetryDecryption), {}, {}, kCoreErrors);
}

Future<bool> NativeCoreApiImpl::isOwnDeviceVerified()
{
    return m_handler.callAsync<bool>(toInt(Id::IsOwnDeviceVerified), {}, readBool, kCoreErrors);
}

Future<std::vector<crypto::DeviceInfo>> NativeCoreApiImpl::getDevicesForUser(const std::string& userId)
{
    // The decoder builds the complete list before the Future completes, so callers get all devices
    // of one answer together and never a partial list.
    return m_handler.callAsync<std::vector<crypto::DeviceInfo>>(
        toInt(Id::GetDevicesForUser), [&](WireWriter& w) { w.writeString(userId); },
        &NativeCoreCodec::decodeDeviceInfoList, kCoreErrors);
}

Future<crypto::EncryptedBytesResult> NativeCoreApiImpl::encryptAttachmentBytes(const std::vector<uint8_t>& bytes)
{
    // writeBytes is handed the caller's vector through a reference capture, so the closure itself
    // makes no extra copy of what may be a large attachment. The vector must stay unchanged and
    // alive until encoding is done.
    return m_handler.callAsync<crypto::EncryptedBytesResult>(
        toInt(Id::EncryptAttachmentBytes), [&](WireWriter& w) { w.writeBytes(bytes); },
        &NativeCoreCodec::decodeEncryptedBytesResult, kCoreErrors);
}

Future<void> NativeCoreApiImpl::decryptFile(const std::string& encryptedPath, const std::string& outputPath,
                                            const std::string& fileJson)
{
    // Only the two paths and the JSON text cross to the core, and no file content comes back.
    // Source path goes first and target path second; swapped, they would still encode without
    // complaint.
    return m_handler.callAsync<void>(
        toInt(Id::DecryptFile),
        [&](WireWriter& w) {
            w.writeString(encryptedPath);
            w.writeString(outputPath);
            w.writeString(fileJson);
        },
        {}, kCoreErrors);
}

Future<void> NativeCoreApiImpl::ensureKeysUploaded()
{
    // No user id is sent here, in contrast to ensureSessionForUser, which prepares for one named
    // user.
    return m_handler.callAsync<void>(toInt(Id::EnsureKeysUploaded), {}, {}, kCoreErrors);
}

Future<void> NativeCoreApiImpl::ensureSessionForUser(const std::string& userId)
{
    return m_handler.callAsync<void>(
        toInt(Id::EnsureSessionForUser), [&](WireWriter& w) { w.writeString(userId); }, {}, kCoreErrors);
}

NativeStream<crypto::VerificationEvent> NativeCoreApiImpl::createVerificationStream()
{
    // The sink is the only thing written, where startSync puts it after its own arguments. Since
    // the encoder captures nothing, it depends on no caller data.
    return m_handler.callStream<crypto::VerificationEvent>(
        toInt(Id::CreateVerificationStream), [](WireWriter& w, const std::string& sink) { w.writeString(sink); },
        &NativeCoreCodec::decodeVerificationEvent);
}

Future<std::string> NativeCoreApiImpl::startVerification(const std::string& userId, const std::string& deviceId)
{
    // Reuses the two-string encoder with the device id in the second place: for user "u" and
    // device "d" the core receives "u", then "d". Adding a field to userAndFlow would therefore
    // change this call as well as the four flow calls below.
    return m_handler.callAsync<std::string>(toInt(Id::StartVerification), userAndFlow(userId, deviceId), readString,
                                            kCoreErrors);
}

Future<void> NativeCoreApiImpl::acceptVerification(const std::string& userId, const std::string& flowId)
{
    // Accept, cancel and confirm send identical arguments and differ only in the function id, so a
    // wrong id here would run another step on the same flow without any encoding error.
    return m_handler.callAsync<void>(toInt(Id::AcceptVerification), userAndFlow(userId, flowId), {}, kCoreErrors);
}

Future<void> NativeCoreApiImpl::cancelVerification(const std::string& userId, const std::string& flowId)
{
    return m_handler.callAsync<void>(toInt(Id::CancelVerification), userAndFlow(userId, flowId), {}, kCoreErrors);
}

Future<void> NativeCoreApiImpl::confirmVerification(const std::string& userId, const std::string& flowId)
{
    return m_handler.callAsync<void>(toInt(Id::ConfirmVerification), userAndFlow(userId, flowId), {}, kCoreErrors);
}

Future<std::vector<std::string>> NativeCoreApiImpl::getVerificationEmojis(const std::string& userId,
                                                                          const std::string& flowId)
{
    // The order of the strings is kept as the core sent it.
    return m_handler.callAsync<std::vector<std::string>>(
        toInt(Id::GetVerificationEmojis), userAndFlow(userId, flowId), [](WireReader& r) { return r.readStringList(); },
        kCoreErrors);
}

} // namespace pellum::corelink
