#include "services/chat/service/ChatService.h"

#include "corelink/NativeCoreApi.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/chat/service/ChatEncryption.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatSender.h"
#include "services/chat/service/ChatSessionContext.h"
#include "services/chat/service/ChatSync.h"
#include "services/chat/service/ChatViewState.h"

namespace pellum::chat {

ChatService::ChatService(Dependencies dependencies)
    : lifecycle::Wipe("ChatService"), m_deps(std::move(dependencies))
{
    requirePorts("ChatService", {{"repository", bool(m_deps.repository)}, {"core", bool(m_deps.core)}});
    m_view = std::make_unique<ChatViewState>(m_deps.core);
    m_queries = std::make_unique<ChatQueries>(m_deps.repository);

    ChatEncryption::Dependencies encryption;
    encryption.repository = m_deps.repository;
    encryption.core = m_deps.core;
    encryption.startsOnSync = m_deps.startsEncryption;
    encryption.setDeviceVerified = m_deps.setDeviceVerified;
    // The sync counts the failures of both, once per reason.
    encryption.trackFailure = [this](const std::string& reason) { m_sync->trackSyncFailed(reason); };
    m_encryption = std::make_unique<ChatEncryption>(std::move(encryption));

    ChatSender::Dependencies sender;
    sender.repository = m_deps.repository;
    sender.core = m_deps.core;
    sender.queries = m_queries.get();
    sender.echoWritten = [view = m_view.get()](const QString& roomId, const QString& eventId) {
        view->notifyActiveRoomEvent(roomId, eventId);
    };
    m_sender = std::make_unique<ChatSender>(std::move(sender));

    ChatSync::Dependencies sync;
    sync.repository = m_deps.repository;
    sync.core = m_deps.core;
    sync.network = m_deps.network;
    sync.track = m_deps.track;
    sync.registerSuperProperty = m_deps.registerSuperProperty;
    sync.flushChatUsage = m_deps.flushChatUsage;
    sync.logout = m_deps.logout;
    sync.firstRoomsReported = m_deps.firstRoomsReported;
    sync.setFirstRoomsReported = m_deps.setFirstRoomsReported;
    sync.bridgeAccountCount = m_deps.bridgeAccountCount;
    sync.reloadBridges = m_deps.reloadBridges;
    if (m_deps.resumeOutstandingSends)
        sync.resumeOutstandingSends = m_deps.resumeOutstandingSends;
    else
        sync.resumeOutstandingSends = [sender = m_sender.get()] { sender->resumeOutstandingSends(); };
    sync.eventWritten = [view = m_view.get(), sender = m_sender.get()](const QString& roomId, const QString& eventId) {
        view->notifyActiveRoomEvent(roomId, eventId);
        sender->onEventWritten(roomId, eventId);
    };
    sync.roomsWritten = [queries = m_queries.get()](const QStringList& roomIds) { queries->invalidateMembers(roomIds); };
    ChatEncryption* e2ee = m_encryption.get();
    sync.roomsSynced = [e2ee] { e2ee->onRoomsSynced(); };
    sync.startEncryption = [e2ee] { e2ee->startAfterSync(); };
    sync.restartEncryption = [e2ee] { e2ee->restartAfterLateEngine(); };
    sync.failEncryption = [e2ee](const QString& text, const std::string& reason) { e2ee->fail(text, reason); };
    m_sync = std::make_unique<ChatSync>(std::move(sync));
}

// The installed session context answers nobody once this object is gone. The destructor
// leaves the installed context alone, since it may run at exit, after it. The sync goes
// first: its stream and timers reach the others.
ChatService::~ChatService()
{
    m_sync.reset();
    m_sender.reset();
    m_encryption.reset();
}

void ChatService::reset()
{
    if (m_deps.retire)
        m_deps.retire(this);
}

std::optional<QString> ChatService::userId() const
{
    return m_deps.repository().userId();
}

std::optional<QString> ChatService::deviceId() const
{
    return m_deps.repository().deviceId();
}

bool ChatService::isAuthenticated() const
{
    return m_deps.repository().isAuthenticated();
}

Future<void> ChatService::onInitialize()
{
    // The chat values read who is signed in through this, from the first room on.
    m_modelContext = std::make_shared<ChatSessionContext>(m_deps.repository, this);
    bool enabled = true;
    if (m_deps.isIntegratedChatEnabled) {
        try {
            Future<bool> asked = m_deps.isIntegratedChatEnabled();
            enabled = co_await asked;
        } catch (...) {
            qCInfo(lcChatService).noquote() << logging::text(
                "CHAT SERVICE: Error checking Integrated Chat feature status: " + errorText(std::current_exception()));
        }
    }
    if (!enabled) {
        qCInfo(lcChatService).noquote() << logging::text(
            "CHAT SERVICE: Integrated Chat feature is not enabled, skipping initialization");
        m_encryption->completeE2eeReady();
        co_return;
    }
    ChatRepository& repository = m_deps.repository();
    Future<void> ready = repository.initialize();
    co_await ready;
    startBridgeSide();
    if (!isAuthenticated()) {
        m_encryption->completeE2eeReady();
        co_return;
    }
    if (repository.isOffline()) {
        // The reconnects check the stored token once the homeserver answers again.
        m_sync->startOffline();
        co_return;
    }
    Future<void> started = m_sync->start();
    co_await started;
}

Future<void> ChatService::onInitializeError(std::exception_ptr error)
{
    qCCritical(lcChatService).noquote() << logging::text("CHAT SERVICE: onInitializeError caught", error);
    if (m_deps.reportError)
        m_deps.reportError(error);
    co_return;
}

Future<void> ChatService::onWipe()
{
    Future<void> stopped = m_deps.core().stopSync();
    co_await stopped;
    m_sync->stopForWipe();
    m_encryption->stop();
    stopBridgeSide();
    Future<bool> wiped = m_deps.repository().wipe();
    if (!co_await wiped)
        throw BackendError("The chat repository could not be wiped");
    m_view->clear();
    m_sync->endWipe();
    m_encryption->clearError();
    m_sync->firstRoomsReceived().setValue(false);
    reset();
}

} // namespace pellum::chat
