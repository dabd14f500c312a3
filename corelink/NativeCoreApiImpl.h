/*
 * Declares the concrete class behind the NativeCoreApi interface. The overrides hold no state of
 * their own: they encode arguments, go through the one call handler and decode the answer, while
 * the callback manager serves calls in the other direction, from the core into the program. The
 * return type shows how a result arrives: a plain value or void is a synchronous call, a Future
 * completes later, and a NativeStream yields a series of items.
 */
#pragma once

#include "corelink/NativeCoreApi.h"
#include "corelink/runtime/CallbackPortManager.h"
#include "corelink/runtime/NativeCallHandler.h"

namespace pellum::corelink {

// A forward declaration is enough, as this header takes the binding only by reference.
class NativeBinding;

//! \brief The call interface over an opened library: encodes, dispatches by function id
//! and decodes. Further call groups add their operations in files of their own
//! (NativeCoreApiImpl<Group>.cpp) on the same handler and callback port.
class NativeCoreApiImpl : public NativeCoreApi
{
public:
    explicit NativeCoreApiImpl(const NativeBinding& binding);

    // Synchronous, unlike its counterpart shutdown, whose end is known only once its Future
    // completes.
    void init(const std::string& appDbPath, const std::string& matrixDbPath) override;
    Future<void> shutdown() override;
    std::string version() override;

    void initSupabase(const std::string& url, const std::string& anonKey) override;
    void refreshSupabaseToken(const std::optional<std::string>& accessToken) override;

    Future<int64_t> dbWriteQueueAcquire() override;
    // Takes the number that dbWriteQueueAcquire resolved to. Each acquired ticket needs its own
    // release, also on the caller's error paths.
    void dbWriteQueueRelease(int64_t ticket) override;

    // The stream is returned directly, not inside a Future, so there is no separate result that
    // says the sync has started.
    NativeStream<chat::SyncUpdate> startSync(const std::string& userId, const std::string& deviceId,
                                             const std::string& homeserverUrl, const std::string& accessToken) override;
    Future<void> stopSync() override;
    // Nine of the ten parameters after the room id are easy to confuse at a call site, since many
    // share the type optional string; replyToEventId, editOriginalEventId, existingTxnId and
    // linkPreviewsJson follow each other and the compiler will not catch a swap.
    Future<std::string> sendMessage(const std::string& roomId, const std::string& body,
                                    const std::vector<chat::MessageSegment>& segments, const std::string& kind,
                                    const std::optional<std::string>& replyToEventId,
                                    const std::optional<std::string>& editOriginalEventId,
                                    const std::optional<std::string>& existingTxnId,
                                    const std::optional<std::string>& linkPreviewsJson,
                                    const std::optional<chat::MediaContent>& media,
                                    const std::optional<std::string>& contentExtrasJson) override;
    Future<std::string> sendReaction(const std::string& roomId, const std::string& targetEventId,
                                     const std::string& key) override;
    Future<void> redactEvent(const std::string& roomId, const std::string& eventId) override;
    Future<void> setReadMarker(const std::string& roomId, const std::string& eventId, bool readReceipts) override;
    Future<void> setActiveRoom(const std::optional<std::string>& roomId) override;

    Future<bool> hasSecretStorage() override;
    // With or without force, failures that need a different next step are told apart through
    // NativeCoreException::codeOf, not by reading the message text.
    Future<std::string> setupSecretStorage(bool force) override;
    Future<void> restoreSecretStorage(const std::string& recoveryKey) override;
    Future<std::optional<std::string>> getBackupDecryptionKey() override;
    Future<uint32_t> flushBackupKeys() override;
    Future<void> retryDecryption() override;
    Future<bool> isOwnDeviceVerified() override;
    Future<std::vector<crypto::DeviceInfo>> getDevicesForUser(const std::string& userId) override;
    // The whole attachment travels through the wire buffer, so its size counts in memory;
    // decryptFile, in contrast, passes only paths and the file's JSON.
    Future<crypto::EncryptedBytesResult> encryptAttachmentBytes(const std::vector<uint8_t>& bytes) override;
    Future<void> decryptFile(const std::string& encryptedPath, const std::string& outputPath,
                             const std::string& fileJson) override;
    Future<void> ensureKeysUploaded() override;
    Future<void> ensureSessionForUser(const std::string& userId) override;
    // Takes no user or flow: events for verifications come through this stream, while the calls
    // below name the one they act on by user id and flow id.
    NativeStream<crypto::VerificationEvent> createVerificationStream() override;
    Future<std::string> startVerification(const std::string& userId, const std::string& deviceId) override;
    Future<void> acceptVerification(const std::string& userId, const std::string& flowId) override;
    Future<void> cancelVerification(const std::string& userId, const std::string& flowId) override;
    Future<void> confirmVerification(const std::string& userId, const std::string& flowId) override;
    Future<std::vector<std::string>> getVerificationEmojis(const std::string& userId,
                                                           const std::string& flowId) override;

    // The only synchronous call in the contact group. An empty optional means that the core gave
    // no number back, so check it before use.
    std::optional<std::string> normalisePhoneE164(const std::string& phone, const std::string& region) override;
    Future<bool> syncContacts(const std::string& organisationUid, const std::string& region) override;
    // The puller is kept and run later, whenever the core asks for the phone book, so whatever it
    // captures must stay valid beyond this call.
    Future<void> registerPhonebookPuller(PhonebookPuller puller) override;
    Future<std::optional<notify::PushNotification>> renderNotification(const std::string& eventId,
                                                                       const notify::PushLabels& labels) override;

    // Both accessors return references to members, which are valid only as long as this object
    // lives.
    NativeCallHandler& handler() { return m_handler; }
    CallbackPortManager& callbacks() { return m_callbacks; }

private:
    // Declared before m_callbacks, so it is constructed first and destroyed last. Reordering the
    // two members changes both.
    NativeCallHandler m_handler;
    CallbackPortManager m_callbacks;
};

} // namespace pellum::corelink
