// The older callers' way in: each member hands the call to the service of its concern.
#include "services/chat/service/ChatService.h"

#include "corelink/crypto/CryptoRecords.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/service/ChatEncryption.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatReadResults.h"
#include "services/chat/service/ChatSender.h"
#include "services/chat/service/ChatSync.h"
#include "services/chat/service/ChatViewState.h"
#include "services/files/models/RecordedVoiceNote.h"

namespace pellum::chat {

// Sync.
ChatServiceStatus ChatService::status() const { return m_sync->status(); }
std::optional<QDateTime> ChatService::connectedAt() const { return m_sync->connectedAt(); }
std::optional<async::Clock::Duration> ChatService::connectedFor() const { return m_sync->connectedFor(); }
BoolNotifier& ChatService::firstRoomsReceived() { return m_sync->firstRoomsReceived(); }
bool ChatService::isSyncing() const { return m_sync->isSyncing(); }
bool ChatService::isSyncPaused() const { return m_sync->isSyncPaused(); }
int ChatService::reconnectAttempts() const { return m_sync->reconnectAttempts(); }
bool ChatService::reconnectPending() const { return m_sync->reconnectPending(); }

ChatService::RoomsUpdated ChatService::setRoomsUpdatedCallback(const std::string& key, RoomsUpdated callback)
{
    return m_sync->setRoomsUpdatedCallback(key, std::move(callback));
}

std::optional<ChatService::RoomsUpdated> ChatService::disposeRoomsUpdatedCallback(const std::string& key)
{
    return m_sync->disposeRoomsUpdatedCallback(key);
}

ChatService::IncomingMessage ChatService::setIncomingMessageCallback(IncomingMessage callback)
{
    return m_sync->setIncomingMessageCallback(std::move(callback));
}

void ChatService::disposeIncomingMessageCallback() { m_sync->disposeIncomingMessageCallback(); }
Future<void> ChatService::pauseSync() { return m_sync->pauseSync(); }
Future<void> ChatService::resumeSync() { return m_sync->resumeSync(); }
Future<void> ChatService::stopForLogout() { return m_sync->stopForLogout(); }

// View.
BoolNotifier& ChatService::chatVisible() { return m_view->chatVisible(); }

Future<void> ChatService::setReadMarker(const ChatRoom& room, QString eventId)
{
    return m_view->setReadMarker(room, std::move(eventId));
}

void ChatService::setActiveChatRoom(std::optional<QString> roomId) { m_view->setActiveChatRoom(std::move(roomId)); }
bool ChatService::isViewingRoom(const QString& roomId) const { return m_view->isViewingRoom(roomId); }
bool ChatService::isChatVisible() const { return m_view->isChatVisible(); }
void ChatService::setChatVisible(bool visible) { m_view->setChatVisible(visible); }
ChatDraft ChatService::readDraft(const QString& roomId) const { return m_view->readDraft(roomId); }
void ChatService::writeDraft(const QString& roomId, ChatDraft draft) { m_view->writeDraft(roomId, std::move(draft)); }

// Queries.
Future<TimelinePage> ChatService::fetchTimeline(QString roomId, int limit, TimelineOptions options)
{
    return m_queries->fetchTimeline(std::move(roomId), limit, std::move(options));
}

Future<std::vector<ChatEvent>> ChatService::fetchRange(QString roomId, QDateTime from, QDateTime to)
{
    return m_queries->fetchRange(std::move(roomId), std::move(from), std::move(to));
}

Future<std::vector<std::vector<ChatEvent>>> ChatService::fetchAround(QString roomId, QSet<QString> eventIds)
{
    return m_queries->fetchAround(std::move(roomId), std::move(eventIds));
}

Future<std::optional<ChatEvent>> ChatService::fetchEventById(QString roomId, QString eventId)
{
    return m_queries->fetchEventById(std::move(roomId), std::move(eventId));
}

Future<std::optional<ChatRoom>> ChatService::fetchRoom(QString roomId) { return m_queries->fetchRoom(std::move(roomId)); }

Future<std::map<QString, ChatRoom>> ChatService::fetchRoomsByIds(QSet<QString> roomIds)
{
    return m_queries->fetchRoomsByIds(std::move(roomIds));
}

Future<std::vector<QString>> ChatService::fetchVisibleRoomIds(std::optional<bool> direct, bool pinnedFirst)
{
    return m_queries->fetchVisibleRoomIds(direct, pinnedFirst);
}

Future<std::int64_t> ChatService::fetchTotalUnreadCount() { return m_queries->fetchTotalUnreadCount(); }

Future<QHash<QString, std::int64_t>> ChatService::fetchMessageCounts(QSet<QString> roomIds, std::optional<QDateTime> from)
{
    return m_queries->fetchMessageCounts(std::move(roomIds), std::move(from));
}

Future<QHash<QString, RoomFileCounts>> ChatService::fetchFileCounts(QSet<QString> roomIds)
{
    return m_queries->fetchFileCounts(std::move(roomIds));
}

Future<QHash<QString, std::int64_t>> ChatService::fetchOwnMessageCounts(QSet<QString> roomIds)
{
    return m_queries->fetchOwnMessageCounts(std::move(roomIds));
}

Future<QHash<QString, QDateTime>> ChatService::fetchCatchUpStarts(QSet<QString> roomIds, int n)
{
    return m_queries->fetchCatchUpStarts(std::move(roomIds), n);
}

Future<std::vector<PhraseHit>> ChatService::fetchMessagesHolding(QString phrase, QString excludedRoomId)
{
    return m_queries->fetchMessagesHolding(std::move(phrase), std::move(excludedRoomId));
}

Future<std::vector<MessageSearchHit>> ChatService::searchMessages(QString query, int limit)
{
    return m_queries->searchMessages(std::move(query), limit);
}

Future<std::vector<RoomSearchHit>> ChatService::searchRooms(QString query)
{
    return m_queries->searchRooms(std::move(query));
}

Future<std::vector<QString>> ChatService::searchRoomIds(QString query, bool pinnedFirst)
{
    return m_queries->searchRoomIds(std::move(query), pinnedFirst);
}

Future<QHash<QString, std::shared_ptr<const ChatRoomMember>>> ChatService::fetchMembers(QString roomId,
                                                                                          QSet<QString> userIds)
{
    return m_queries->fetchMembers(std::move(roomId), std::move(userIds));
}

Future<MemberPage> ChatService::searchMembers(QString query, QString roomId, int offset)
{
    return m_queries->searchMembers(std::move(query), std::move(roomId), offset);
}

Future<SeenByPreview> ChatService::getSeenByPreview(QString roomId, QDateTime since)
{
    return m_queries->getSeenByPreview(std::move(roomId), std::move(since));
}

Future<MemberPage> ChatService::getSeenByPage(QString roomId, int offset)
{
    return m_queries->getSeenByPage(std::move(roomId), offset);
}

// Encryption.
E2eeInitializedNotifier& ChatService::e2eeInitialized() { return m_encryption->e2eeInitialized(); }
Future<void> ChatService::e2eeReady() const { return m_encryption->e2eeReady(); }
Future<void> ChatService::initializeE2EE() { return m_encryption->initializeE2EE(); }

Future<void> ChatService::loadLocalRecoveryKeyFromStorage(bool waitIfMissing)
{
    return m_encryption->loadLocalRecoveryKeyFromStorage(waitIfMissing);
}

std::optional<QString> ChatService::recoveryKey() const { return m_encryption->recoveryKey(); }
void ChatService::setRecoveryKey(const QString& key) { m_encryption->setRecoveryKey(key); }
bool ChatService::recoveryKeyNeedsConfirmation() const { return m_encryption->recoveryKeyNeedsConfirmation(); }
void ChatService::setRecoveryKeyNeedsConfirmation(bool value) { m_encryption->setRecoveryKeyNeedsConfirmation(value); }
QString ChatService::formatRecoveryKey(const QString& key) { return ChatEncryption::formatRecoveryKey(key); }
Future<QString> ChatService::generateE2eeRecoveryVault(bool force) { return m_encryption->generateE2eeRecoveryVault(force); }
Future<bool> ChatService::checkHomeserverHasSecretStorage() { return m_encryption->checkHomeserverHasSecretStorage(); }

Future<void> ChatService::restoreE2eeVaultWithRecoveryKey(QString key)
{
    return m_encryption->restoreE2eeVaultWithRecoveryKey(std::move(key));
}

Future<bool> ChatService::isDeviceVerified() { return m_encryption->isDeviceVerified(); }

Future<void> ChatService::restoreEncryptionWithRecoveryKey(QString typedKey)
{
    return m_encryption->restoreEncryptionWithRecoveryKey(std::move(typedKey));
}

Future<void> ChatService::resetEncryptionAndGenerateNewVault() { return m_encryption->resetEncryptionAndGenerateNewVault(); }
bool ChatService::localKeysReady() const { return m_encryption->localKeysReady(); }
bool ChatService::hasSecretStorage() const { return m_encryption->hasSecretStorage(); }
bool ChatService::isLoadingRecoveryKey() const { return m_encryption->isLoadingRecoveryKey(); }
void ChatService::ensureVerificationStream() { m_encryption->ensureVerificationStream(); }
ChatVerificationRelay& ChatService::verificationEvents() { return m_encryption->verificationEvents(); }

Future<QString> ChatService::startDeviceVerification(QString userId, QString deviceId)
{
    return m_encryption->startDeviceVerification(std::move(userId), std::move(deviceId));
}

Future<void> ChatService::acceptIncomingDeviceVerification(QString userId, QString flowId)
{
    return m_encryption->acceptIncomingDeviceVerification(std::move(userId), std::move(flowId));
}

Future<QStringList> ChatService::fetchDeviceVerificationEmojis(QString userId, QString flowId)
{
    return m_encryption->fetchDeviceVerificationEmojis(std::move(userId), std::move(flowId));
}

Future<void> ChatService::confirmDeviceVerificationEmojiMatch(QString userId, QString flowId)
{
    return m_encryption->confirmDeviceVerificationEmojiMatch(std::move(userId), std::move(flowId));
}

Future<void> ChatService::cancelDeviceVerification(QString userId, QString flowId)
{
    return m_encryption->cancelDeviceVerification(std::move(userId), std::move(flowId));
}

Future<std::vector<corelink::crypto::DeviceInfo>> ChatService::getDevicesForUser(QString userId)
{
    return m_encryption->getDevicesForUser(std::move(userId));
}

Future<void> ChatService::prepareForNetwork(Network& network) { return m_encryption->prepareForNetwork(network); }

Future<void> ChatService::prepareForBridgeConnection(QString botUserId)
{
    return m_encryption->prepareForBridgeConnection(std::move(botUserId));
}

// Sending.
void ChatService::setSendPorts(ChatSendPorts ports) { m_sender->setSendPorts(std::move(ports)); }

Future<void> ChatService::sendText(ChatRoom room, QString text, SendTextOptions options)
{
    return m_sender->sendText(std::move(room), std::move(text), std::move(options));
}

Future<void> ChatService::sendReaction(ChatRoom room, QString key, ChatEvent event)
{
    return m_sender->sendReaction(std::move(room), std::move(key), std::move(event));
}

Future<void> ChatService::forwardEvent(ChatRoom target, ChatEvent event)
{
    return m_sender->forwardEvent(std::move(target), std::move(event));
}

Future<bool> ChatService::updateEvent(ChatEvent original, ChatEvent changed)
{
    return m_sender->updateEvent(std::move(original), std::move(changed));
}

Future<void> ChatService::retrySendMessage(ChatEvent event, bool automatic, UploadProgress onUpload)
{
    return m_sender->retrySendMessage(std::move(event), automatic, std::move(onUpload));
}

void ChatService::resumeOutstandingSends() { m_sender->resumeOutstandingSends(); }

Future<void> ChatService::sendAttachment(ChatRoom room, QString caption, std::shared_ptr<files::AppFile> file,
                                         UploadProgress onUpload, std::optional<QString> replyToEventId)
{
    return m_sender->sendAttachment(std::move(room), std::move(caption), std::move(file), std::move(onUpload),
                                    std::move(replyToEventId));
}

Future<void> ChatService::sendVoiceNote(ChatRoom room, files::RecordedVoiceNote note, UploadProgress onUpload,
                                        std::optional<QString> replyToEventId)
{
    return m_sender->sendVoiceNote(std::move(room), std::move(note), std::move(onUpload), std::move(replyToEventId));
}

Future<std::optional<QString>> ChatService::uploadImage(QByteArray bytes, QString mimeType)
{
    return m_sender->uploadImage(std::move(bytes), std::move(mimeType));
}

bool ChatService::supportsCaption(const ChatRoom& room, const files::AppFile& file) const
{
    return m_sender->supportsCaption(room, file);
}

std::shared_ptr<const FileTypeConfig> ChatService::fileConfigFor(const ChatRoom& room, const files::AppFile& file) const
{
    return m_sender->fileConfigFor(room, file);
}

void ChatService::validateFile(const FileTypeConfig* rule, const QString& mimeType, std::int64_t size)
{
    ChatSender::validateFile(rule, mimeType, size);
}

Future<std::shared_ptr<files::AppFile>> ChatService::transcodeForRoom(ChatRoom room, std::shared_ptr<files::AppFile> file)
{
    return m_sender->transcodeForRoom(std::move(room), std::move(file));
}

} // namespace pellum::chat
