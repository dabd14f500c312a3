#include "corelink/crypto/CryptoCalls.h"

#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "corelink/calls/CallGuard.h"

namespace pellum::corelink::crypto {

namespace {

NativeCoreApi& api()
{
    return NativeCore::instance().api();
}

} // namespace

Future<bool> hasSecretStorage()
{
    return calls::guarded<bool>([] { return api().hasSecretStorage(); });
}

Future<std::string> setupSecretStorage(bool force)
{
    return calls::guarded<std::string>([force] { return api().setupSecretStorage(force); });
}

Future<void> restoreSecretStorage(const std::string& recoveryKey)
{
    return calls::guarded<void>([&] { return api().restoreSecretStorage(recoveryKey); });
}

Future<std::optional<std::string>> getBackupDecryptionKey()
{
    return calls::guarded<std::optional<std::string>>([] { return api().getBackupDecryptionKey(); });
}

Future<uint32_t> flushBackupKeys()
{
    return calls::guarded<uint32_t>([] { return api().flushBackupKeys(); });
}

Future<void> retryDecryption()
{
    return calls::guarded<void>([] { return api().retryDecryption(); });
}

Future<bool> isOwnDeviceVerified()
{
    return calls::guarded<bool>([] { return api().isOwnDeviceVerified(); });
}

Future<std::vector<DeviceInfo>> getDevicesForUser(const std::string& userId)
{
    return calls::guarded<std::vector<DeviceInfo>>([&] { return api().getDevicesForUser(userId); });
}

Future<EncryptedBytesResult> encryptAttachmentBytes(const std::vector<uint8_t>& bytes)
{
    return calls::guarded<EncryptedBytesResult>([&] { return api().encryptAttachmentBytes(bytes); });
}

Future<void> decryptFile(const std::string& encryptedPath, const std::string& outputPath, const std::string& fileJson)
{
    return calls::guarded<void>([&] { return api().decryptFile(encryptedPath, outputPath, fileJson); });
}

Future<void> ensureKeysUploaded()
{
    return calls::guarded<void>([] { return api().ensureKeysUploaded(); });
}

Future<void> ensureSessionForUser(const std::string& userId)
{
    return calls::guarded<void>([&] { return api().ensureSessionForUser(userId); });
}

NativeStream<VerificationEvent> createVerificationStream()
{
    return api().createVerificationStream();
}

Future<std::string> startVerification(const std::string& userId, const std::string& deviceId)
{
    return calls::guarded<std::string>([&] { return api().startVerification(userId, deviceId); });
}

Future<void> acceptVerification(const std::string& userId, const std::string& flowId)
{
    return calls::guarded<void>([&] { return api().acceptVerification(userId, flowId); });
}

Future<void> cancelVerification(const std::string& userId, const std::string& flowId)
{
    return calls::guarded<void>([&] { return api().cancelVerification(userId, flowId); });
}

Future<void> confirmVerification(const std::string& userId, const std::string& flowId)
{
    return calls::guarded<void>([&] { return api().confirmVerification(userId, flowId); });
}

Future<std::vector<std::string>> getVerificationEmojis(const std::string& userId, const std::string& flowId)
{
    return calls::guarded<std::vector<std::string>>([&] { return api().getVerificationEmojis(userId, flowId); });
}

} // namespace pellum::corelink::crypto
