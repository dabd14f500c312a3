#include "corelink/crypto/CryptoCalls.h"

#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "corelink/calls/CallGuard.h"

namespace pellum::corelink::crypto {

namespace {

NativeCoreApi& api(NativeCore& core)
{
    return core.api();
}

} // namespace

Future<bool> hasSecretStorage(NativeCore& core)
{
    return calls::guarded<bool>([&core] { return api(core).hasSecretStorage(); });
}

Future<std::string> setupSecretStorage(NativeCore& core, bool force)
{
    return calls::guarded<std::string>([&core, force] { return api(core).setupSecretStorage(force); });
}

Future<void> restoreSecretStorage(NativeCore& core, const std::string& recoveryKey)
{
    return calls::guarded<void>([&] { return api(core).restoreSecretStorage(recoveryKey); });
}

Future<std::optional<std::string>> getBackupDecryptionKey(NativeCore& core)
{
    return calls::guarded<std::optional<std::string>>([&core] { return api(core).getBackupDecryptionKey(); });
}

Future<uint32_t> flushBackupKeys(NativeCore& core)
{
    return calls::guarded<uint32_t>([&core] { return api(core).flushBackupKeys(); });
}

Future<void> retryDecryption(NativeCore& core)
{
    return calls::guarded<void>([&core] { return api(core).retryDecryption(); });
}

Future<bool> isOwnDeviceVerified(NativeCore& core)
{
    return calls::guarded<bool>([&core] { return api(core).isOwnDeviceVerified(); });
}

Future<std::vector<DeviceInfo>> getDevicesForUser(NativeCore& core, const std::string& userId)
{
    return calls::guarded<std::vector<DeviceInfo>>([&] { return api(core).getDevicesForUser(userId); });
}

Future<EncryptedBytesResult> encryptAttachmentBytes(NativeCore& core, const std::vector<uint8_t>& bytes)
{
    return calls::guarded<EncryptedBytesResult>([&] { return api(core).encryptAttachmentBytes(bytes); });
}

Future<void> decryptFile(NativeCore& core,
                         const std::string& encryptedPath, const std::string& outputPath, const std::string& fileJson)
{
    return calls::guarded<void>([&] { return api(core).decryptFile(encryptedPath, outputPath, fileJson); });
}

Future<void> ensureKeysUploaded(NativeCore& core)
{
    return calls::guarded<void>([&core] { return api(core).ensureKeysUploaded(); });
}

Future<void> ensureSessionForUser(NativeCore& core, const std::string& userId)
{
    return calls::guarded<void>([&] { return api(core).ensureSessionForUser(userId); });
}

NativeStream<VerificationEvent> createVerificationStream(NativeCore& core)
{
    return api(core).createVerificationStream();
}

Future<std::string> startVerification(NativeCore& core, const std::string& userId, const std::string& deviceId)
{
    return calls::guarded<std::string>([&] { return api(core).startVerification(userId, deviceId); });
}

Future<void> acceptVerification(NativeCore& core, const std::string& userId, const std::string& flowId)
{
    return calls::guarded<void>([&] { return api(core).acceptVerification(userId, flowId); });
}

Future<void> cancelVerification(NativeCore& core, const std::string& userId, const std::string& flowId)
{
    return calls::guarded<void>([&] { return api(core).cancelVerification(userId, flowId); });
}

Future<void> confirmVerification(NativeCore& core, const std::string& userId, const std::string& flowId)
{
    return calls::guarded<void>([&] { return api(core).confirmVerification(userId, flowId); });
}

Future<std::vector<std::string>> getVerificationEmojis(NativeCore& core,
                                                       const std::string& userId, const std::string& flowId)
{
    return calls::guarded<std::vector<std::string>>([&] { return api(core).getVerificationEmojis(userId, flowId); });
}

} // namespace pellum::corelink::crypto
