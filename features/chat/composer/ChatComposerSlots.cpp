// Attachment slotList (picked, dropped, shared), their checks against the room's file rules,
// the downloads of shared remote files, and the voice-note state machine.
#include "features/chat/composer/ChatComposerController.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "features/chat/composer/ComposerRecorder.h"
#include "services/chat/service/ChatSendSupport.h"
#include "services/chat/service/ChatSender.h"
#include "services/chat/service/ChatService.h"
#include "services/files/models/AppFile.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <algorithm>

namespace pellum::chatui {

namespace {

//! Re-encoded copies that slot checks made, by path; deleted when their slot is sent or
//! removed. A draft keeps its slotList' files, so a copy outlives the controller that made it.
QSet<QString>& composerConvertedCopies()
{
    static QSet<QString> copies;
    return copies;
}

// Gives the name that sendVoice() reports for a failed voice note. Handlers are tried from the top
// and the first match wins, so a base type placed above one of its derived types would take over
// its name. The error must not be null.
QString composerErrorTypeName(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TimeoutError&) {
        return QStringLiteral("TimeoutError");
    } catch (const BackendError&) {
        return QStringLiteral("BackendError");
    } catch (const FormatError&) {
        return QStringLiteral("FormatError");
    } catch (const RecoverableError&) {
        return QStringLiteral("RecoverableError");
    } catch (const StateError&) {
        return QStringLiteral("StateError");
    } catch (const ArgumentError&) {
        return QStringLiteral("ArgumentError");
    } catch (const std::exception&) {
        return QStringLiteral("Exception");
    } catch (...) {
        return QStringLiteral("Unknown");
    }
}

QString composerFailureText(const std::exception_ptr& error)
{
    return QStringLiteral("Exception: ") + QString::fromStdString(errorText(error));
}

} // namespace

QStringList ChatComposerController::convertedCopies()
{
    return composerConvertedCopies().values();
}

// Gives nullopt when the download reports false; errors pass to the caller. The local path is read
// only after the download has ended, with localPath() as the fallback.
Future<std::optional<QString>> ChatComposerController::downloadToLocal(files::RemoteFile file, files::FileStorage storage)
{
    Future<bool> fetching = file.download(storage);
    if (!co_await fetching)
        co_return std::nullopt;
    co_return file.localFile.value_or(file.localPath(storage));
}

// Deletes a file only if its path is in the set of converted copies, so the user's own files stay
// on disk. The path leaves the set first, so a second call for the same file does nothing.
void ChatComposerController::forgetConvertedCopy(const std::shared_ptr<files::AppFile>& file)
{
    if (file && composerConvertedCopies().remove(file->path()))
        QFile::remove(file->path());
}

// Callers copy m_attachments, change the copy and pass it here, so that the new list, its signal
// and updateCanSend() go together.
void ChatComposerController::publishAttachments(std::vector<ComposerAttachment> slotList)
{
    m_attachments = std::move(slotList);
    emit attachmentsChanged();
    updateCanSend();
}

// The pointer points into m_attachments and dies with the next publishAttachments(), so take what
// you need from it before that.
ComposerAttachment* ChatComposerController::slotById(int id)
{
    const auto it = std::find_if(m_attachments.begin(), m_attachments.end(), [id](const auto& s) { return s.id == id; });
    return it == m_attachments.end() ? nullptr : &*it;
}

// Opens a slot that waits for its file; resolveSlot() or failSlot() with the returned id ends the
// wait. The id is handed out even after disposal, when both calls do nothing. Ids count upwards,
// so a late answer does not land in a newer slot.
int ChatComposerController::beginSlot()
{
    const int id = m_nextSlotId++;
    if (!m_disposed) {
        auto slotList = m_attachments;
        slotList.push_back({id, nullptr, true, std::nullopt, std::nullopt, false});
        publishAttachments(std::move(slotList));
    }
    return id;
}

// A slot removed while its file was being read stays removed, and a null file removes the slot.
void ChatComposerController::resolveSlot(int id, std::shared_ptr<files::AppFile> file)
{
    if (m_disposed || !slotById(id))
        return;
    if (!file) {
        failSlot(id);
        return;
    }
    auto slotList = m_attachments;
    // The slot holds the file at once but stays marked as unfinished until validateAttachment()
    // publishes its result.
    for (auto& s : slotList)
        if (s.id == id)
            s = {id, file, true, std::nullopt, std::nullopt, false};
    publishAttachments(std::move(slotList));
    async::detach(validateAttachment(id, file), "composer attachment check");
}

void ChatComposerController::failSlot(int id)
{
    if (m_disposed || !slotById(id))
        return;
    auto slotList = m_attachments;
    std::erase_if(slotList, [id](const auto& s) { return s.id == id; });
    publishAttachments(std::move(slotList));
}

void ChatComposerController::removeAttachment(int id)
{
    if (m_disposed)
        return;
    countUsage(ComposerUsageCount::attachmentRemoved);
    // The copy is forgotten before failSlot(), because slot points into the list which that call
    // replaces.
    if (const auto* slot = slotById(id))
        forgetConvertedCopy(slot->file);
    failSlot(id);
}

// Lets the sender convert the file for the room, checks the result against the room's rule and
// writes the outcome into the slot. Without a room the file is accepted unchecked. A rejected file
// keeps its slot, with the error text.
Future<void> ChatComposerController::validateAttachment(int id, std::shared_ptr<files::AppFile> file)
{
    // A copy made for the room is removed even when the composer went away meanwhile.
    const QPointer<ChatComposerController> self(this);
    // Copied before the await, as the room can change during it; the id comparison below then
    // drops the outcome.
    const std::optional<chat::ChatRoom> room = m_room;
    // Starts with the original file and takes the checked one only after validateFile() has
    // passed, so a rejected slot does not hold a copy that is about to be deleted. It carries no
    // remote, so retryFailedDownload() no longer finds a checked slot.
    ComposerAttachment result{id, file, false, std::nullopt, std::nullopt, false};
    std::shared_ptr<files::AppFile> checked = file;
    if (room) {
        try {
            Future<std::shared_ptr<files::AppFile>> transcoding = m_service.sender().transcodeForRoom(*room, file);
            checked = co_await transcoding;
            const auto rule = m_service.sender().fileConfigFor(*room, *checked);
            chat::ChatSender::validateFile(rule.get(), checked->mimeType(), checked->size());
            result.file = checked;
        } catch (...) {
            result.error = composerFailureText(std::current_exception());
        }
    }
    // Another object than the one passed in means that the conversion made a new file. If the
    // conversion throws, checked is still the original and nothing is deleted.
    const bool madeCopy = checked && checked.get() != file.get();
    const bool current = self && !m_disposed && slotById(id)
        && (!room || (m_room && m_room->id() == room->id()));
    // A new copy survives only if its slot is still wanted and the check passed: its path is then
    // registered, so forgetConvertedCopy() can delete it later. Otherwise it is deleted here.
    if (!current || result.error) {
        if (madeCopy)
            QFile::remove(checked->path());
        if (!current)
            co_return;
    } else if (madeCopy) {
        composerConvertedCopies().insert(checked->path());
    }
    auto slotList = m_attachments;
    for (auto& s : slotList)
        if (s.id == id)
            s = result;
    publishAttachments(std::move(slotList));
    if (result.error)
        countUsage(ComposerUsageCount::attachmentRejected);
}

// A shared text replaces what is in the field, while an empty one leaves it alone. Shared files
// are added after the attachments already there.
void ChatComposerController::applyShare(const QString& text, std::vector<files::RemoteFile> remoteFiles)
{
    if (m_disposed)
        return;
    if (!text.isEmpty())
        setField(text, int(text.size()));
    std::vector<files::RemoteFile> queued;
    auto slotList = m_attachments;
    for (auto& remote : remoteFiles) {
        slotList.push_back({m_nextSlotId++, nullptr, true, std::nullopt, remote, false});
        queued.push_back(remote);
    }
    if (!remoteFiles.empty())
        publishAttachments(std::move(slotList));
    // A file with a local copy already passes its "download" at once and is checked.
    if (!queued.empty())
        async::detach(downloadRemoteFiles(std::move(queued)), "composer shared downloads");
    updateCanSend();
}

// Fetches the files one after another and finds each slot by its remote file, not by an index, as
// the list can change during a wait. A failure marks its own slot and the loop goes on with the
// next file.
Future<void> ChatComposerController::downloadRemoteFiles(std::vector<files::RemoteFile> remoteFiles)
{
    if (m_disposed || remoteFiles.empty())
        co_return;
    m_downloading = true;
    emit downloadingChanged();
    for (const auto& remote : remoteFiles) {
        if (m_disposed)
            break;
        const auto slotOf = [this, &remote]() -> ComposerAttachment* {
            const auto it = std::find_if(m_attachments.begin(), m_attachments.end(),
                                         [&remote](const auto& s) { return s.remote && *s.remote == remote; });
            return it == m_attachments.end() ? nullptr : &*it;
        };
        if (!slotOf())
            continue;
        std::shared_ptr<files::AppFile> local;
        try {
            Future<std::optional<QString>> fetching = async::withTimeout(
                m_ports.downloadRemote(remote), kDownloadLimit, "Shared file download timed out");
            const std::optional<QString> path = co_await guarded(this, fetching);
            // Without a path local stays null, so the slot ends up failed just as after a thrown
            // error.
            if (path) {
                Future<std::shared_ptr<files::AppFile>> reading = m_ports.fileFromPath(*path, remote.name);
                local = co_await guarded(this, reading);
            }
        } catch (...) {
            qCCritical(lcChatScreens).noquote()
                << logging::text("COMPOSER: remote file download failed", std::current_exception());
            if (m_disposed)
                break;
        }
        ComposerAttachment* slot = slotOf();
        if (!slot || m_disposed)
            continue;
        const int id = slot->id;
        auto slotList = m_attachments;
        // A failed slot keeps its remote and sets the last flag, which retryFailedDownload() looks
        // for. A fetched one stays unfinished until its check is done.
        for (auto& s : slotList)
            if (s.id == id)
                s = local ? ComposerAttachment{id, local, true, std::nullopt, remote, false}
                          : ComposerAttachment{id, nullptr, false, std::nullopt, remote, true};
        publishAttachments(std::move(slotList));
        if (local)
            async::detach(validateAttachment(id, local), "composer attachment check");
    }
    if (m_disposed)
        co_return;
    m_downloading = false;
    emit downloadingChanged();
    updateCanSend();
}

// With a file it retries that one, without one it retries each slot whose download failed. While
// downloads are running it does nothing.
void ChatComposerController::retryFailedDownload(std::optional<files::RemoteFile> file)
{
    if (m_disposed || m_downloading)
        return;
    std::vector<files::RemoteFile> batch;
    if (file)
        batch.push_back(*file);
    else
        for (const auto& s : m_attachments)
            if (s.downloadFailed && s.remote)
                batch.push_back(*s.remote);
    if (batch.empty())
        return;
    auto slotList = m_attachments;
    // The slots go back to waiting before the batch starts. They keep their id, place and remote,
    // by which downloadRemoteFiles() finds them.
    for (auto& s : slotList)
        if (s.remote && std::find(batch.begin(), batch.end(), *s.remote) != batch.end())
            s = {s.id, nullptr, true, std::nullopt, s.remote, false};
    publishAttachments(std::move(slotList));
    async::detach(downloadRemoteFiles(std::move(batch)), "composer shared downloads");
}

void ChatComposerController::retryFailedDownloadOf(int slotId)
{
    const auto* slot = slotById(slotId);
    if (slot && slot->remote)
        retryFailedDownload(*slot->remote);
}

// Reads the files one at a time in drop order, each slot opening when its turn comes. An
// unreadable file loses its slot and the others still go in. Refused while a voice note is active.
Future<void> ChatComposerController::addFiles(std::vector<DroppedFile> dropped)
{
    if (m_disposed || m_voiceActive || dropped.empty())
        co_return;
    countUsage(ComposerUsageCount::dragDrop, int(dropped.size()));
    for (auto& file : dropped) {
        const int id = beginSlot();
        try {
            Future<std::shared_ptr<files::AppFile>> reading = m_ports.fileFromPath(file.path, file.name);
            auto read = co_await guarded(this, reading);
            resolveSlot(id, std::move(read));
        } catch (...) {
            // Only the last part of the path is logged: "/tmp/drop/a.png" gives "a.png".
            qCCritical(lcChatScreens).noquote()
                << logging::text(("COMPOSER: could not read dropped file \"" + file.path.section(QLatin1Char('/'), -1)
                                  + QStringLiteral("\""))
                                     .toStdString(),
                                 std::current_exception());
            failSlot(id);
        }
    }
}

// Voice notes.

void ChatComposerController::setVoice(bool active, std::optional<files::RecordedVoiceNote> note)
{
    // The two values make three states: false without a note is idle, true without a note is
    // starting or recording, and true with a note is a finished recording ready to send.
    m_voiceActive = active;
    m_recordedVoice = std::move(note);
    emit voiceChanged();
    emit recordingChanged();
}

void ChatComposerController::onRecorderState()
{
    emit recordingChanged();
}

Future<void> ChatComposerController::startVoice()
{
    if (m_disposed || m_voiceActive)
        co_return;
    m_recorder = m_ports.recorder ? m_ports.recorder() : nullptr;
    // Voice is active before the first await, so a second start or a file drop in the meantime is
    // refused.
    setVoice(true, std::nullopt);
    // C++ does not allow co_await inside a catch handler, so the handler only notes the failure
    // and the cancelling happens after it.
    bool failed = false;
    try {
        if (!m_recorder)
            throw StateError("No voice recorder");
        connect(m_recorder, &ComposerRecorder::stateChanged, this, &ChatComposerController::onRecorderState);
        Future<void> initialising = m_recorder->init();
        co_await guarded(this, initialising);
        // cancelVoice() may have run during init() and cleared m_recorder; the start then ends
        // here without counting as a failure.
        if (!m_recorder)
            co_return;
        Future<void> starting = m_recorder->startRecording();
        co_await guarded(this, starting);
    } catch (...) {
        qCCritical(lcChatScreens).noquote()
            << logging::text("COMPOSER: failed to start recording", std::current_exception());
        countUsage(ComposerUsageCount::voiceNoteBlocked);
        failed = true;
    }
    if (failed) {
        Future<void> cancelling = cancelVoice();
        co_await cancelling;
    }
}

Future<void> ChatComposerController::stopVoice()
{
    if (!m_recorder)
        co_return;
    bool failed = false;
    try {
        Future<files::RecordedVoiceNote> stopping = m_recorder->stopRecording();
        files::RecordedVoiceNote note = co_await guarded(this, stopping);
        if (!m_disposed)
            setVoice(true, std::move(note));
    } catch (...) {
        qCCritical(lcChatScreens).noquote()
            << logging::text("COMPOSER: failed to stop recording", std::current_exception());
        failed = true;
    }
    if (failed) {
        Future<void> cancelling = cancelVoice();
        co_await cancelling;
    }
}

// Voice mode closes before the upload starts, so the note, room and reply are copied first. A
// failure brings the note back so it can be sent again, and is logged and counted here instead of
// being thrown on.
Future<void> ChatComposerController::sendVoice()
{
    if (!m_recordedVoice || !m_room)
        co_return;
    // The outcome of a voice note is counted even when the composer is gone by then.
    const QPointer<ChatComposerController> self(this);
    const chat::ChatRoom room = *m_room;
    const std::optional<QString> replyId = m_replyTo ? std::optional<QString>(m_replyTo->id()) : std::nullopt;
    clearReply();
    const files::RecordedVoiceNote note = *m_recordedVoice;
    if (m_ports.stopPlayerIfCurrent)
        m_ports.stopPlayerIfCurrent(note.id);
    // The recorder is let go without cancelRecording(), since the recording is finished and about
    // to be sent.
    if (m_recorder)
        disconnect(m_recorder, nullptr, this, nullptr);
    m_recorder = nullptr;
    setVoice(false, std::nullopt);
    m_ports.usage->messagesSent(room.id(), room.isDm(), QStringLiteral("voice_note"), 1, replyId.has_value(), false, false);
    // The await below is not guarded, so the code after it can run without the composer; it uses
    // these locals instead of m_ports.
    const auto usage = m_ports.usage;
    const QString platform = m_ports.platform;
    try {
        Future<void> sending = m_service.sender().sendVoiceNote(
            room, note,
            [self](const QString& key, double f) {
                if (self)
                    self->onUpload(key, f);
            },
            replyId);
        co_await sending;
    } catch (...) {
        const auto error = std::current_exception();
        qCCritical(lcChatScreens).noquote() << logging::text("COMPOSER: send failed", error);
        usage->voiceSend(note.duration, note.mimeType, false, composerErrorTypeName(error), platform);
        if (self && !m_disposed)
            setVoice(true, note);
        co_return;
    }
    usage->voiceSend(note.duration, note.mimeType, true, QString(), platform);
}

Future<void> ChatComposerController::discardVoice()
{
    countUsage(ComposerUsageCount::voiceNoteDiscarded);
    Future<void> cancelling = cancelVoice();
    co_await cancelling;
}

// Ends voice mode from any state, also with no recorder or no note. m_recorder is cleared before
// the await, which is how startVoice() notices the cancel. After disposal nothing is signalled,
// but the recorder is still cancelled.
Future<void> ChatComposerController::cancelVoice()
{
    ComposerRecorder* recorder = m_recorder;
    m_recorder = nullptr;
    if (recorder)
        disconnect(recorder, nullptr, this, nullptr);
    if (m_recordedVoice && m_ports.stopPlayerIfCurrent)
        m_ports.stopPlayerIfCurrent(m_recordedVoice->id);
    if (!m_disposed && (m_voiceActive || m_recordedVoice))
        setVoice(false, std::nullopt);
    if (recorder) {
        Future<void> cancelling = recorder->cancelRecording();
        co_await cancelling;
    }
}

// Starts the coroutine for callers that do not await it; the label goes to detach() with it. The
// three methods below work the same way.
void ChatComposerController::startVoiceNow()
{
    async::detach(startVoice(), "composer voice start");
}

void ChatComposerController::stopVoiceNow()
{
    async::detach(stopVoice(), "composer voice stop");
}

void ChatComposerController::sendVoiceNow()
{
    async::detach(sendVoice(), "composer voice send");
}

void ChatComposerController::discardVoiceNow()
{
    async::detach(discardVoice(), "composer voice discard");
}

} // namespace pellum::chatui
