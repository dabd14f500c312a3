#pragma once

#include "corelink/chat/MediaContent.h"
#include "corelink/chat/MessageSegment.h"
#include "corelink/chat/SyncUpdate.h"
#include "corelink/contact/PhonebookContact.h"
#include "corelink/crypto/CryptoRecords.h"
#include "corelink/crypto/VerificationEvent.h"
#include "corelink/notify/PushRecords.h"
#include "corelink/runtime/NativeStream.h"
#include "core/async/Future.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellum::corelink {

//! \brief The call interface of the native core: one operation per call, arguments in
//! wire order. Synchronous calls block the UI thread; asynchronous ones return a Future.
//!
//! Calls without core errors fail only with NativeCorePanic (or the unexpected-reply
//! error); calls with core errors also fail with NativeCoreException.
class NativeCoreApi
{
public:
    virtual ~NativeCoreApi() = default;

    // init
    //! Starts the core on both files (application database first). Synchronous.
    virtual void init(const std::string& appDbPath, const std::string& matrixDbPath) = 0;
    //! Stops sync and closes the core's connections.
    virtual Future<void> shutdown() = 0;
    virtual std::string version() = 0;

    // supabase
    virtual void initSupabase(const std::string& url, const std::string& anonKey) = 0;
    //! Absent when nobody is signed in.
    virtual void refreshSupabaseToken(const std::optional<std::string>& accessToken) = 0;

    // write_queue
    //! Completes with a ticket once the write turn is the caller's.
    virtual Future<int64_t> dbWriteQueueAcquire() = 0;
    //! Gives the turn back. Synchronous.
    virtual void dbWriteQueueRelease(int64_t ticket) = 0;

    // chat
    //! The stream comes back at once; stream errors are NativeCoreException.
    virtual NativeStream<chat::SyncUpdate> startSync(const std::string& userId, const std::string& deviceId,
                                                     const std::string& homeserverUrl,
                                                     const std::string& accessToken) = 0;
    virtual Future<void> stopSync() = 0;
    //! Completes with the transaction id: \a existingTxnId when given, else a new one.
    virtual Future<std::string> sendMessage(const std::string& roomId, const std::string& body,
                                            const std::vector<chat::MessageSegment>& segments,
                                            const std::string& kind, const std::optional<std::string>& replyToEventId,
                                            const std::optional<std::string>& editOriginalEventId,
                                            const std::optional<std::string>& existingTxnId,
                                            const std::optional<std::string>& linkPreviewsJson,
                                            const std::optional<chat::MediaContent>& media,
                                            const std::optional<std::string>& contentExtrasJson) = 0;
    virtual Future<std::string> sendReaction(const std::string& roomId, const std::string& targetEventId,
                                             const std::string& key) = 0;
    virtual Future<void> redactEvent(const std::string& roomId, const std::string& eventId) = 0;
    virtual Future<void> setReadMarker(const std::string& roomId, const std::string& eventId, bool readReceipts) = 0;
    virtual Future<void> setActiveRoom(const std::optional<std::string>& roomId) = 0;

    // crypto: secret storage and key backup
    virtual Future<bool> hasSecretStorage() = 0;
    //! Completes with the new recovery key. Marker codes: ExistingBackupFound (\a force
    //! false), CrossSigningResetUnsupported (\a force true).
    virtual Future<std::string> setupSecretStorage(bool force) = 0;
    virtual Future<void> restoreSecretStorage(const std::string& recoveryKey) = 0;
    //! Absent when the core holds no backup key.
    virtual Future<std::optional<std::string>> getBackupDecryptionKey() = 0;
    //! Completes with how many room keys were uploaded.
    virtual Future<uint32_t> flushBackupKeys() = 0;
    virtual Future<void> retryDecryption() = 0;
    // crypto: devices
    virtual Future<bool> isOwnDeviceVerified() = 0;
    virtual Future<std::vector<crypto::DeviceInfo>> getDevicesForUser(const std::string& userId) = 0;
    // crypto: attachments
    virtual Future<crypto::EncryptedBytesResult> encryptAttachmentBytes(const std::vector<uint8_t>& bytes) = 0;
    //! The plain file exists at \a outputPath when the operation succeeds.
    virtual Future<void> decryptFile(const std::string& encryptedPath, const std::string& outputPath,
                                     const std::string& fileJson) = 0;
    // crypto: bridge preparation
    virtual Future<void> ensureKeysUploaded() = 0;
    virtual Future<void> ensureSessionForUser(const std::string& userId) = 0;
    // crypto: verification
    //! The stream comes back at once; a failed call fails the stream.
    virtual NativeStream<crypto::VerificationEvent> createVerificationStream() = 0;
    //! Completes with the new flow's id.
    virtual Future<std::string> startVerification(const std::string& userId, const std::string& deviceId) = 0;
    virtual Future<void> acceptVerification(const std::string& userId, const std::string& flowId) = 0;
    virtual Future<void> cancelVerification(const std::string& userId, const std::string& flowId) = 0;
    virtual Future<void> confirmVerification(const std::string& userId, const std::string& flowId) = 0;
    //! One emoji per element, in display order.
    virtual Future<std::vector<std::string>> getVerificationEmojis(const std::string& userId,
                                                                   const std::string& flowId) = 0;

    // contact
    //! The device contacts, or absent when the phone book is unavailable (not the same
    //! as an empty one). A failure goes back to the core as an error output.
    using PhonebookPuller = std::function<Future<std::optional<std::vector<contact::PhonebookContact>>>()>;
    //! E.164 form, or absent when the number cannot be normalised. Synchronous.
    virtual std::optional<std::string> normalisePhoneE164(const std::string& phone, const std::string& region) = 0;
    //! True when anything changed in the local contact tables.
    virtual Future<bool> syncContacts(const std::string& organisationUid, const std::string& region) = 0;
    //! The core keeps \a puller and may invoke it any number of times.
    virtual Future<void> registerPhonebookPuller(PhonebookPuller puller) = 0;

    // notify
    //! Absent when the core has nothing to say about the event.
    virtual Future<std::optional<notify::PushNotification>> renderNotification(const std::string& eventId,
                                                                               const notify::PushLabels& labels) = 0;
};

} // namespace pellum::corelink
