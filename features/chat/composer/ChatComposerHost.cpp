/*
 * Ties one chat room to one composer controller and feeds it from QML calls, room reads and the
 * file picker. A new room id tears down the old controller, registers for room updates and starts
 * a read; the first reply makes the new controller, and later ones refresh its room. A share that
 * comes before the controller is held for it, while keys and reply targets are not. Picked files
 * go through two detached steps, choosing and then resolving, joined by a slot id. The ports must
 * be in place before the room id is set, since the rebuild uses them at once.
 */
#include "features/chat/composer/ChatComposerHost.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/ui/ProvidedPorts.h"
#include "features/chat/composer/ComposerRecorder.h"
#include "features/chat/composer/ComposerRules.h"
#include "features/chat/share/ShareToChatState.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatService.h"
#include "services/chat/service/ChatSync.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/models/AppFile.h"
#include "services/files/media/AudioPlaybackController.h"
#include "services/files/media/AudioRecordingController.h"
#include "services/files/service/FileActions.h"
#include "services/files/service/FileService.h"

#include <QtQml/QQmlEngine>

#include <utility>

namespace pellum::chatui {

ChatComposerHost::Ports ChatComposerHost::Ports::program(std::function<chat::ChatService&()> chats,
                                                        files::AudioRecordingController& recorder,
                                                        files::AudioPlaybackController& player,
                                                        std::function<files::FileService&()> fileService,
                                                        files::MediaCalls media, std::shared_ptr<ComposerUsage> usage)
{
    Ports env;
    env.service = [chats] { return &chats(); };
    env.ports = [programRecorder = &recorder, programPlayer = &player, fileService, media = std::move(media), usage] {
        ChatComposerController::Ports ports;
        ports.usage = usage;
        ports.downloadRemote = [fileService](files::RemoteFile file) {
            return ChatComposerController::downloadToLocal(std::move(file), fileService().storage());
        };
        ports.fileFromPath = [media](QString path, QString name) {
            return files::AppFile::fromFile(media, std::move(path), std::move(name));
        };
        // One adapter per controller over the program's one recorder.
        auto recorder = std::make_shared<AppComposerRecorder>(*programRecorder);
        // The raw pointer handed out stays valid as long as this function or a copy of it exists,
        // because the capture shares ownership of the adapter.
        ports.recorder = [recorder]() -> ComposerRecorder* { return recorder.get(); };
        ports.stopPlayerIfCurrent = [programPlayer](const QString& noteId) {
            auto& player = *programPlayer;
            // A note that is not the current one leaves playback alone: with note A playing, a
            // call for B does nothing.
            if (player.currentId() == noteId)
                async::detach(player.stop(), "composer voice player stop");
        };
        return ports;
    };
    env.pickFileRefs = [fileService](std::vector<files::FileType> types) {
        return fileService().pickFileRefs(std::move(types));
    };
    env.resolveFileRef = [fileService](files::PickedFileRef ref, std::vector<files::FileType> types) {
        return fileService().resolveFileRef(std::move(ref), std::move(types));
    };
    return env;
}

ChatComposerHost::ChatComposerHost(QObject* parent) : ChatComposerHost(Ports{}, parent)
{
    // Set once the delegated constructor has run, so classBegin() asks the engine only on this
    // path; a host given its ports keeps them.
    m_portsFromEngine = true;
}

ChatComposerHost::ChatComposerHost(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    // The address tells live hosts apart, so each one registers and removes its own callback.
    m_callbackKey = "composer:" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
}

void ChatComposerHost::classBegin()
{
    if (!m_portsFromEngine)
        return;
    m_portsFromEngine = false;
    ui::takeProvidedPorts(*this, m_ports);
}

ChatComposerHost::~ChatComposerHost()
{
    if (auto* chat = service())
        chat->sync().disposeRoomsUpdatedCallback(m_callbackKey);
    // Disposed but not deleted here: the controller is a child of this host, and QObject's
    // destructor deletes children.
    if (m_controller)
        m_controller->dispose();
}

void ChatComposerHost::setRoomId(const QString& roomId)
{
    // Setting the same id again must not rebuild, which would dispose the controller in use.
    if (roomId == m_roomId)
        return;
    m_roomId = roomId;
    emit roomIdChanged();
    rebuild();
}

chat::ChatService* ChatComposerHost::service() const
{
    return m_ports.service ? m_ports.service() : nullptr;
}

void ChatComposerHost::rebuild()
{
    if (m_controller) {
        m_controller->dispose();
        // Deletion waits for the event loop, since views may still hold the old controller; the
        // pointer is cleared before the signals, so that readers get null.
        m_controller->deleteLater();
        m_controller = nullptr;
        emit controllerChanged();
        emit actionButtonChanged();
    }
    auto* service = this->service();
    if (!service || m_roomId.isEmpty())
        return;
    const QString roomId = m_roomId;
    // The callback keeps the id it was made for and refreshes only if that id is among the changed
    // rooms. The guarded pointer is tested before any member is touched.
    service->sync().setRoomsUpdatedCallback(m_callbackKey, [this, self = QPointer<ChatComposerHost>(this),
                                                     roomId](const QStringList& ids) {
        if (self && ids.contains(roomId))
            refreshRoom();
    });
    refreshRoom();
}

void ChatComposerHost::refreshRoom()
{
    auto* service = this->service();
    if (!service || m_roomId.isEmpty())
        return;
    // Numbers the reads so that only the newest counts: with reads 4 and 5 under way, reply 4
    // finds m_roomRequest at 5 and is dropped, whichever comes first.
    const int request = ++m_roomRequest;
    const QString roomId = m_roomId;
    Future<std::optional<chat::ChatRoom>> reading = service->queries().fetchRoom(roomId);
    reading.onComplete([this, self = QPointer<ChatComposerHost>(this), reading, request, roomId, service] {
        // A reply for an older room or an older read is dropped.
        if (!self || request != m_roomRequest || roomId != m_roomId)
            return;
        // A failed read becomes an empty room value, so the first reply makes a controller even
        // when the room could not be read.
        const auto room = reading.hasError() ? std::nullopt : reading.result();
        if (!m_controller) {
            // The controller comes with the room's first value, so a restored draft's files
            // are checked against the room's rules.
            const auto& env = m_ports;
            m_controller = new ChatComposerController(*service, roomId, room,
                                                      ChatComposerController::withProgramPorts(
                                                          env.ports ? env.ports() : ChatComposerController::Ports{}),
                                                      {},
                                                      this);
            // The action button is worked out from the controller's state, so these changes must
            // reach the views as a change of the host's own property.
            for (auto signal : {&ChatComposerController::canSendChanged, &ChatComposerController::editingChanged,
                                &ChatComposerController::downloadingChanged})
                connect(m_controller, signal, this, &ChatComposerHost::actionButtonChanged);
            // The exchange empties the held share as it hands it over, so a later controller does
            // not get it again. This comes before controllerChanged, so views told of the
            // controller find the share already applied.
            if (!m_pendingShare.isEmpty() || !m_pendingFiles.empty())
                m_controller->applyShare(std::exchange(m_pendingShare, QString()), std::exchange(m_pendingFiles, {}));
            emit controllerChanged();
            emit actionButtonChanged();
        } else if (!reading.hasError()) {
            m_controller->setRoom(room);
        }
        m_writable = !room || ComposerRules::mayWrite(room->roomPowerLevels(), service->userId());
        emit roomChanged();
    });
}

ComposerActionButton ChatComposerHost::actionButton() const
{
    if (!m_controller)
        return {};
    return ComposerActionButton::of(ComposerRules::actionButton(m_controller->editing() != nullptr,
                                                                m_controller->downloading(), m_controller->canSend(),
                                                                m_controller->canSendNow()));
}

bool ChatComposerHost::handleKey(int key, int modifiers)
{
    if (!m_controller)
        return false;
    using ComposerRules::Key;
    // Return and the keypad's Enter count as one key; a key not listed becomes Key::other and is
    // still put to the rules.
    const Key k = (key == Qt::Key_Return || key == Qt::Key_Enter) ? Key::enter
        : key == Qt::Key_Escape                                   ? Key::escape
        : key == Qt::Key_Up                                       ? Key::up
        : key == Qt::Key_Down                                     ? Key::down
                                                                  : Key::other;
    const auto outcome = ComposerRules::keyOutcome(k, (modifiers & Qt::ShiftModifier) != 0,
                                                   m_controller->mentionListShown(), m_controller->editing() != nullptr,
                                                   m_controller->canSend(), m_controller->canSendNow());
    switch (outcome) {
    // The one outcome that leaves the key to the field; the others act and then fall out of the
    // switch to return true.
    case ComposerRules::KeyOutcome::passedOn:
        return false;
    case ComposerRules::KeyOutcome::moveDown:
        m_controller->moveMentionHighlight(1);
        break;
    case ComposerRules::KeyOutcome::moveUp:
        m_controller->moveMentionHighlight(-1);
        break;
    case ComposerRules::KeyOutcome::confirmMention:
        m_controller->confirmMentionHighlight();
        break;
    case ComposerRules::KeyOutcome::cancelEdit:
        m_controller->cancelEdit();
        break;
    case ComposerRules::KeyOutcome::send:
        m_controller->sendFromRow();
        break;
    }
    return true;
}

void ChatComposerHost::setReply(const QVariantMap& target)
{
    const QString eventId = target.value(QStringLiteral("eventId")).toString();
    // Needs the controller now: unlike a share, a reply target is not held for later.
    if (m_controller && !eventId.isEmpty())
        m_controller->setReplyById(eventId);
}

void ChatComposerHost::applyShare(const QString& text, const QVariantList& files)
{
    std::vector<files::RemoteFile> remotes = ShareToChatState::storedFilesOf(files);
    if (m_controller) {
        m_controller->applyShare(text, std::move(remotes));
    } else {
        // Held until refreshRoom() makes the controller; another share before then replaces this
        // one.
        m_pendingShare = text;
        m_pendingFiles = std::move(remotes);
    }
}

void ChatComposerHost::pickGallery()
{
    async::detach(pick(true), "composer gallery pick");
}

void ChatComposerHost::pickDocument()
{
    async::detach(pick(false), "composer document pick");
}

Future<void> ChatComposerHost::pick(bool gallery)
{
    const auto& env = m_ports;
    if (!env.pickFileRefs || !m_controller)
        co_return;
    std::vector<files::FileType> types;
    if (gallery)
        types = {files::FileType::image, files::FileType::video};
    std::vector<files::PickedFileRef> refs;
    try {
        Future<std::vector<files::PickedFileRef>> picking = env.pickFileRefs(types);
        refs = co_await guarded(this, picking);
    } catch (...) {
        // No slot has been begun yet, so a failed pick leaves the composer as it was.
        qCCritical(lcChatScreens).noquote() << logging::text(
            gallery ? "COMPOSER: gallery pick failed" : "COMPOSER: file pick failed", std::current_exception());
        co_return;
    }
    // The controller may have gone during the wait, as when the room id was cleared, so it is
    // checked again before slots are begun.
    if (!m_controller)
        co_return;
    // Every picked file gets its slot at once and resolves on its own.
    for (auto& ref : refs)
        async::detach(resolvePicked(m_controller->beginSlot(), std::move(ref), gallery), "composer pick");
}

Future<void> ChatComposerHost::resolvePicked(int slotId, files::PickedFileRef ref, bool gallery)
{
    // A copy: the host may go while the file resolves.
    const auto resolveFileRef = m_ports.resolveFileRef;
    // Slot ids belong to the controller that gave them out. Holding that one, not reading
    // m_controller later, keeps a file picked in room A from filling a slot of room B after a
    // switch; once it is deleted the pointer is null and the result is dropped.
    QPointer<ChatComposerController> controller = m_controller;
    std::vector<files::FileType> types;
    if (gallery)
        types = {files::FileType::image, files::FileType::video};
    // An unset resolveFileRef throws std::bad_function_call here, which is caught like other
    // failures and fails the slot.
    try {
        Future<std::shared_ptr<files::AppFile>> resolving = resolveFileRef(ref, types);
        auto file = co_await resolving;
        // Only document picks are converted; a null file skips this and still reaches
        // resolveSlot().
        if (!gallery && file)
            file = files::FileActions::asDocument(file);
        if (controller)
            controller->resolveSlot(slotId, file);
    } catch (...) {
        qCCritical(lcChatScreens).noquote() << logging::text(
            gallery ? "COMPOSER: gallery file failed" : "COMPOSER: file failed", std::current_exception());
        // Ends the slot that pick() began for this file, which would otherwise stay unresolved.
        if (controller)
            controller->failSlot(slotId);
    }
}

} // namespace pellum::chatui
