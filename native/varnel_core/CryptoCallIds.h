#pragma once

#include <cstdint>

namespace varnel::cryptocalls {

// Function ids of the crypto module.
enum : int32_t {
    kAccept = 1,
    kCancel = 2,
    kConfirm = 4,
    kStream = 6,
    kEnsureKeys = 11,
    kEnsureSession = 12,
    kFlush = 13,
    kBackupKey = 14,
    kDevices = 16,
    kEmojis = 17,
    kHasStorage = 18,
    kOwnVerified = 21,
    kRestore = 29,
    kRetry = 30,
    kSetup = 36,
    kStart = 40,
};

// Verification event tags.
enum : int32_t { kRequestReceived = 0, kReadyForEmojis, kConfirmed, kCancelled, kDone, kBootstrapped };

} // namespace varnel::cryptocalls
