#pragma once

//! \file
//! Module `crypto`: secret storage, key backup, device state, attachments, bridge
//! preparation and device verification. Every call fails through its Future (StateError
//! before NativeCore::init, NativeCoreException for the core's errors).

#include "corelink/crypto/CryptoRecords.h"
#include "corelink/crypto/VerificationEvent.h"
#include "corelink/runtime/NativeStream.h"
#include "core/async/Future.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellum::corelink {
class NativeCore;
} // namespace pellum::corelink

namespace pellum::corelink::crypto {

Future<bool> hasSecretStorage(NativeCore& core);
Future<std::string> setupSecretStorage(NativeCore& core, bool force);
Future<void> restoreSecretStorage(NativeCore& core, const std::string& recoveryKey);
Future<std::optional<std::string>> getBackupDecryptionKey(NativeCore& core);
Future<uint32_t> flushBackupKeys(NativeCore& core);
Future<void> retryDecryption(NativeCore& core);
Future<bool> isOwnDeviceVerified(NativeCore& core);
Future<std::vector<DeviceInfo>> getDevicesForUser(NativeCore& core, const std::string& userId);
Future<EncryptedBytesResult> encryptAttachmentBytes(NativeCore& core, const std::vector<uint8_t>& bytes);
Future<void> decryptFile(NativeCore& core,
                         const std::string& encryptedPath, const std::string& outputPath, const std::string& fileJson);
Future<void> ensureKeysUploaded(NativeCore& core);
Future<void> ensureSessionForUser(NativeCore& core, const std::string& userId);
//! Returns the stream at once (throws StateError before NativeCore::init).
NativeStream<VerificationEvent> createVerificationStream(NativeCore& core);
Future<std::string> startVerification(NativeCore& core, const std::string& userId, const std::string& deviceId);
Future<void> acceptVerification(NativeCore& core, const std::string& userId, const std::string& flowId);
Future<void> cancelVerification(NativeCore& core, const std::string& userId, const std::string& flowId);
Future<void> confirmVerification(NativeCore& core, const std::string& userId, const std::string& flowId);
Future<std::vector<std::string>> getVerificationEmojis(NativeCore& core,
                                                       const std::string& userId, const std::string& flowId);

} // namespace pellum::corelink::crypto
