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

namespace pellum::corelink::crypto {

Future<bool> hasSecretStorage();
Future<std::string> setupSecretStorage(bool force);
Future<void> restoreSecretStorage(const std::string& recoveryKey);
Future<std::optional<std::string>> getBackupDecryptionKey();
Future<uint32_t> flushBackupKeys();
Future<void> retryDecryption();
Future<bool> isOwnDeviceVerified();
Future<std::vector<DeviceInfo>> getDevicesForUser(const std::string& userId);
Future<EncryptedBytesResult> encryptAttachmentBytes(const std::vector<uint8_t>& bytes);
Future<void> decryptFile(const std::string& encryptedPath, const std::string& outputPath, const std::string& fileJson);
Future<void> ensureKeysUploaded();
Future<void> ensureSessionForUser(const std::string& userId);
//! Returns the stream at once (throws StateError before NativeCore::init).
NativeStream<VerificationEvent> createVerificationStream();
Future<std::string> startVerification(const std::string& userId, const std::string& deviceId);
Future<void> acceptVerification(const std::string& userId, const std::string& flowId);
Future<void> cancelVerification(const std::string& userId, const std::string& flowId);
Future<void> confirmVerification(const std::string& userId, const std::string& flowId);
Future<std::vector<std::string>> getVerificationEmojis(const std::string& userId, const std::string& flowId);

} // namespace pellum::corelink::crypto
