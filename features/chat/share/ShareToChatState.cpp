/*
 * Turns a shared text and a list of stored files into something a chat can receive, and tells QML
 * how far along it is. open() resets text and attachments, then one coroutine works through a
 * queue of attachment ids and gives each entry a local file or a failed mark. What QML reads, such
 * as canSend and previewText, is computed from those fields, so a change to them has to be
 * followed by the matching signals. Work outside the class goes through the ports, which may be
 * swapped once, in classBegin(). dispose() empties the queue and blocks further sends.
 */
#include "features/chat/share/ShareToChatState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/message_views/MessageMeta.h"
#include "features/chat/share/ShareToChatReports.h"
#include "services/chat/service/ChatQueries.h"
#include "services/chat/service/ChatSender.h"
#include "services/chat/service/ChatService.h"
#include "services/files/models/AppFile.h"

#include <QtCore/QFile>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>
#include <QtQml/QJSValue>
#include <QtQml/QQmlEngine>

#include <algorithm>

namespace pellum::chatui {

namespace {

//! A value from QML as plain variants: JavaScript objects arrive wrapped.
QVariant sharePlainVariant(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
}

const char* shareKindName(files::FileType type)
{
    static const char* const kinds[] = {"image", "video", "audio", "document", "other"};
    // The array follows the enum's numeric order, and values past its end share the last name: 7
    // gives min(7, 4) = 4, "other".
    return kinds[std::min(int(type), 4)];
}

} // namespace

namespace {

// Both parameters are taken by value so that the coroutine's frame keeps them alive while the
// download is suspended.
Future<std::optional<QString>> downloadStored(files::RemoteFile file, files::FileStorage storage)
{
    Future<bool> fetching = file.download(storage);
    if (!co_await fetching)
        co_return std::nullopt;
    co_return file.localFile.value_or(file.localPath(storage));
}

} // namespace

// Building the ports calls nothing: chats is only captured, so an empty one throws
// std::bad_function_call when a room or send port is used, not here. The default constructor
// relies on that.
ShareToChatPorts ShareToChatPorts::program(std::function<chat::ChatService&()> chats, files::FileStorage storage,
                                           files::MediaCalls media)
{
    ShareToChatPorts ports;
    // Asked afresh at each call: a sign-out replaces the chat service.
    const auto queries = [chats]() -> chat::ChatQueries& { return chats().queries(); };
    const auto sender = [chats]() -> chat::ChatSender& { return chats().sender(); };
    ports.rooms.searchRoomIds = [queries](const QString& query) { return queries().searchRoomIds(query); };
    ports.rooms.fetchRoomsByIds = [queries](const QSet<QString>& ids) { return queries().fetchRoomsByIds(ids); };
    ports.download = [storage](files::RemoteFile file) { return downloadStored(std::move(file), storage); };
    ports.fileFromPath = [media = std::move(media)](QString path, QString name) {
        return files::AppFile::fromFile(media, std::move(path), std::move(name));
    };
    ports.transcodeForRoom = [sender](chat::ChatRoom room, std::shared_ptr<files::AppFile> file) {
        return sender().transcodeForRoom(std::move(room), std::move(file));
    };
    ports.validateFile = [sender](const chat::ChatRoom& room, const files::AppFile& file) {
        // The local holds on to the rule while validateFile works with the raw pointer.
        const auto rule = sender().fileConfigFor(room, file);
        chat::ChatSender::validateFile(rule.get(), file.mimeType(), file.size());
    };
    ports.supportsCaption = [sender](const chat::ChatRoom& room, const files::AppFile& file) {
        return sender().supportsCaption(room, file);
    };
    ports.sendAttachment = [sender](chat::ChatRoom room, QString caption, std::shared_ptr<files::AppFile> file,
                                     UploadProgress onUpload) {
        return sender().sendAttachment(std::move(room), std::move(caption), std::move(file), std::move(onUpload));
    };
    ports.sendText = [sender](chat::ChatRoom room, QString text) {
        return sender().sendText(std::move(room), std::move(text), {});
    };
    // QFile::remove reports failure by its return value, which is dropped here, so a file that is
    // already gone passes silently.
    ports.deleteFile = [](const QString& path) { QFile::remove(path); };
    ports.reports = std::make_shared<RecordingShareToChatReports>();
    return ports;
}

ShareToChatState::ShareToChatState(QObject* parent) : ShareToChatState(ShareToChatPorts::program({}, {}, {}), parent)
{
    // Marks the ports as provisional. The engine cannot be asked for its ports inside a
    // constructor, so classBegin() does it.
    m_portsFromEngine = true;
}

// m_ports is declared before m_picker and so is initialised first, which the picker's
// m_ports.rooms needs. The picker is a child of this object and is deleted with it.
ShareToChatState::ShareToChatState(ShareToChatPorts ports, QObject* parent)
    : QObject(parent)
    , m_ports(std::move(ports))
    , m_picker(new ForwardRoomPicker(m_ports.rooms, this))
{
}

void ShareToChatState::classBegin()
{
    // Ports passed to the constructor are kept, whatever the engine was given.
    if (!m_portsFromEngine)
        return;
    m_portsFromEngine = false;
    if (const ShareToChatPorts* given = ui::QmlProgramObjects::providedPorts<ShareToChatState>(qmlEngine(this))) {
        m_ports = *given;
        // Nothing has read the chats yet: QML reads its properties after this.
        delete m_picker;
        // The old picker was built on the provisional rooms. The rooms property is CONSTANT, so
        // QML gets no signal about the swap.
        m_picker = new ForwardRoomPicker(m_ports.rooms, this);
    }
}

ShareToChatState::~ShareToChatState()
{
    // Covers a sheet destroyed without an explicit dispose(); after an earlier call this does
    // nothing, so a close is not counted twice.
    dispose();
}

QObject* ShareToChatState::rooms() const
{
    return m_picker;
}

std::vector<files::RemoteFile> ShareToChatState::storedFilesOf(const QVariantList& files)
{
    std::vector<files::RemoteFile> remotes;
    for (const QVariant& entry : files) {
        // An entry that is no map becomes an empty object here, and fromJson decides what to make
        // of it.
        const QJsonObject json = QJsonObject::fromVariantMap(sharePlainVariant(entry).toMap());
        try {
            files::RemoteFile remote = files::RemoteFile::fromJson(json);
            // A missing or non-string "localFile" reads as an empty string and leaves the field as
            // fromJson set it.
            if (const QString local = json.value(QStringLiteral("localFile")).toString(); !local.isEmpty())
                remote.localFile = local;
            remotes.push_back(std::move(remote));
        } catch (...) {
            // Caught per entry, so one bad map costs only itself: three entries with an unreadable
            // second give two files.
            qCCritical(lcChatScreens).noquote()
                << logging::text("SHARE TO CHAT: a shared file could not be read", std::current_exception());
        }
    }
    return remotes;
}

void ShareToChatState::open(const QVariantList& files, const QString& text, const QVariant& analytics)
{
    std::vector<files::RemoteFile> remotes = storedFilesOf(files);
    std::optional<QVariantMap> context;
    // An empty map still counts as a context; null, a string or a list leaves it unset, and
    // dispose() then reports nothing.
    if (const QVariant plain = sharePlainVariant(analytics); plain.typeId() == QMetaType::QVariantMap)
        context = plain.toMap();
    open(std::move(remotes), text, std::move(context));
}

void ShareToChatState::open(std::vector<files::RemoteFile> files, const QString& text,
                            std::optional<QVariantMap> analytics)
{
    // All fields are replaced before the first signal, so a handler that reads several properties
    // never sees old and new mixed.
    m_analytics = std::move(analytics);
    m_openedText = text;
    m_text = text;
    m_hasText = !text.trimmed().isEmpty();
    m_attachments.clear();
    std::vector<int> toFetch;
    for (auto& remote : files) {
        // Ids go on counting across calls: after a first open() with two files the next starts at
        // 3. An old id still in the queue therefore matches no entry and is skipped.
        Attachment entry{m_nextId++, std::move(remote), nullptr, false};
        toFetch.push_back(entry.id);
        m_attachments.push_back(std::move(entry));
    }
    emit textChanged();
    emit fieldReplaced();
    emit hasTextChanged();
    emit previewTextChanged();
    publishAttachments();
    m_picker->search();
    // A file with a local copy (an export) passes its "download" at once.
    queueDownloads(toFetch);
}

void ShareToChatState::updateField(const QString& text, int, int)
{
    // A caret move without an edit ends here, as the selection arguments are not used.
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
    emit previewTextChanged();
    const bool hasText = !text.trimmed().isEmpty();
    // Only a flip between blank and non-blank affects canSend: "a" to "ab" emits nothing more, "a"
    // to a single space does.
    if (hasText != m_hasText) {
        m_hasText = hasText;
        emit hasTextChanged();
        emit sendStateChanged();
    }
}

// The pointer goes into the vector, so it must not be kept across open(), removeAttachment() or a
// co_await.
ShareToChatState::Attachment* ShareToChatState::attachmentById(int id)
{
    const auto it = std::find_if(m_attachments.begin(), m_attachments.end(), [id](const auto& a) { return a.id == id; });
    return it == m_attachments.end() ? nullptr : &*it;
}

// Call after any change to the attachments: canSend and previewText depend on them as much as the
// list does.
void ShareToChatState::publishAttachments()
{
    emit attachmentsChanged();
    emit sendStateChanged();
    emit previewTextChanged();
}

QVariantList ShareToChatState::attachmentsList() const
{
    QVariantList list;
    for (const auto& a : m_attachments) {
        QVariantMap map{{QStringLiteral("id"), a.id},
                        {QStringLiteral("name"), a.remote.name},
                        {QStringLiteral("failed"), a.failed},
                        {QStringLiteral("error"), QString()},
                        {QStringLiteral("remoteKind"), QString::fromLatin1(shareKindName(a.remote.fileType))}};
        // A local file alone makes an entry "ready". Its kind then replaces the stored one under
        // "kind", while "remoteKind" keeps the stored one; path, size and sizeText exist only in
        // this state.
        if (a.file) {
            map.insert(QStringLiteral("state"), QStringLiteral("ready"));
            map.insert(QStringLiteral("kind"), QString::fromLatin1(shareKindName(a.file->kind())));
            map.insert(QStringLiteral("path"), QUrl::fromLocalFile(a.file->path()).toString());
            map.insert(QStringLiteral("size"), a.file->size());
            map.insert(QStringLiteral("sizeText"), formatFileSize(a.file->size()));
        } else {
            map.insert(QStringLiteral("state"), a.failed ? QStringLiteral("downloadFailed") : QStringLiteral("downloading"));
            map.insert(QStringLiteral("kind"), QString::fromLatin1(shareKindName(a.remote.fileType)));
        }
        list.push_back(map);
    }
    return list;
}

bool ShareToChatState::processing() const
{
    // A failed download is not processing, yet it still blocks canSend().
    return std::any_of(m_attachments.begin(), m_attachments.end(), [](const auto& a) { return !a.file && !a.failed; });
}

bool ShareToChatState::canSend() const
{
    if (m_sending || m_disposed)
        return false;
    // True for an empty list, so a text-only share passes. With one ready and one failed file,
    // sending waits until the failed one is retried or removed.
    if (!std::all_of(m_attachments.begin(), m_attachments.end(), [](const auto& a) { return a.file != nullptr; }))
        return false;
    return m_hasText || !m_attachments.empty();
}

QString ShareToChatState::previewText() const
{
    const QString trimmed = m_text.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    return m_attachments.empty() ? QString() : m_attachments.front().remote.name;
}

void ShareToChatState::retryFailedDownloadOf(int attachmentId)
{
    Attachment* entry = attachmentById(attachmentId);
    if (m_disposed || !entry || !entry->failed)
        return;
    // Cleared before publishing, so the row shows "downloading" at once, even while it waits its
    // turn. It also makes a second tap a no-op.
    entry->failed = false;
    publishAttachments();
    queueDownloads({attachmentId});
}

void ShareToChatState::removeAttachment(int attachmentId)
{
    const auto it = std::find_if(m_attachments.begin(), m_attachments.end(),
                                 [attachmentId](const auto& a) { return a.id == attachmentId; });
    if (m_disposed || it == m_attachments.end())
        return;
    // A download already running for this entry is not stopped; runDownloads() finds no entry for
    // the id afterwards and drops the result.
    m_attachments.erase(it);
    publishAttachments();
}

void ShareToChatState::queueDownloads(const std::vector<int>& ids)
{
    // Ids already waiting are not added twice: a queue of 2, 3 given 3, 4 becomes 2, 3, 4. A
    // running loop picks up the additions by itself.
    for (const int id : ids)
        if (std::find(m_downloadQueue.begin(), m_downloadQueue.end(), id) == m_downloadQueue.end())
            m_downloadQueue.push_back(id);
    // One download at a time: a retry waits behind the downloads already queued.
    if (!m_downloading)
        async::detach(runDownloads(), "share to chat downloads");
}

Future<void> ShareToChatState::runDownloads()
{
    m_downloading = true;
    while (!m_downloadQueue.empty()) {
        const int id = m_downloadQueue.front();
        m_downloadQueue.pop_front();
        const Attachment* entry = attachmentById(id);
        // The entry was removed or replaced while it waited, or already has its file.
        if (!entry || entry->file)
            continue;
        // Copied because the entry may move or vanish during the waits below.
        const files::RemoteFile remote = entry->remote;
        std::shared_ptr<files::AppFile> local;
        try {
            std::optional<QString> path = remote.localFile;
            if (!path) {
                // The limit covers fetching only; reading the local copy afterwards has none.
                Future<std::optional<QString>> fetching = async::withTimeout(
                    m_ports.download(remote), kDownloadLimit, "Shared file download timed out");
                path = co_await guarded(this, fetching);
            }
            // No path means the fetch failed; local then stays null and the entry is marked failed
            // below.
            if (path && !m_disposed) {
                Future<std::shared_ptr<files::AppFile>> reading = m_ports.fileFromPath(*path, remote.name);
                local = co_await guarded(this, reading);
            }
        } catch (...) {
            // The error stops here, so the loop goes on to the next id.
            qCCritical(lcChatScreens).noquote() << logging::text(
                "SHARE TO CHAT: download of " + remote.path.toStdString() + " failed", std::current_exception());
        }
        // Closed meanwhile: the remaining attachments are left as they are.
        if (m_disposed)
            co_return;
        // Looked up again by id, since the list may have changed during the waits.
        if (Attachment* current = attachmentById(id)) {
            current->file = local;
            current->failed = local == nullptr;
            publishAttachments();
        }
    }
    m_downloading = false;
}

void ShareToChatState::dispose()
{
    if (m_disposed)
        return;
    // Set before the signal at the end, so that canSend already answers false to whoever reads it
    // then.
    m_disposed = true;
    m_downloadQueue.clear();
    // One successful chat is enough for the close not to count as unsent, even if others failed.
    if (m_analytics && m_sent.isEmpty() && m_ports.reports)
        m_ports.reports->closedUnsent();
    emit sendStateChanged();
}

} // namespace pellum::chatui
