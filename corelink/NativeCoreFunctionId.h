#pragma once

#include <cstdint>

namespace pellum::corelink {

//! \brief The core's function ids: the alphabetical order of the call names. The gaps
//! belong to operations of the core that the program never calls.
enum class NativeCoreFunctionId : int32_t {
    AcceptVerification = 1,
    CancelVerification = 2,
    ConfirmVerification = 4,
    CreateVerificationStream = 6,
    DbWriteQueueAcquire = 7,
    DbWriteQueueRelease = 8,
    DecryptFile = 9,
    EncryptAttachmentBytes = 10,
    EnsureKeysUploaded = 11,
    EnsureSessionForUser = 12,
    FlushBackupKeys = 13,
    GetBackupDecryptionKey = 14,
    GetDevicesForUser = 16,
    GetVerificationEmojis = 17,
    HasSecretStorage = 18,
    Init = 19,
    InitSupabase = 20,
    IsOwnDeviceVerified = 21,
    NormalisePhoneE164 = 22,
    RedactEvent = 24,
    RefreshSupabaseToken = 25,
    RegisterPhonebookPuller = 26,
    RenderNotification = 28,
    RestoreSecretStorage = 29,
    RetryDecryption = 30,
    SendMessage = 31,
    SendReaction = 32,
    SetActiveRoom = 34,
    SetReadMarker = 35,
    SetupSecretStorage = 36,
    Shutdown = 37,
    StartSync = 39,
    StartVerification = 40,
    StopSync = 41,
    SyncContacts = 42,
    Version = 43,
};

constexpr int32_t toInt(NativeCoreFunctionId id)
{
    return static_cast<int32_t>(id);
}

} // namespace pellum::corelink
