/*
 * Turns media requests from the views and the contact-card reader into files::MatrixFile objects
 * and passes them to the file service. A view's request carries only URI, name and size, so an
 * encrypted one stops at the cache, while a chat event is converted by MatrixFile::fromChatEvent
 * and goes straight to the resolving call. The service is reached through the stored function at
 * each request, so no reference to it is kept here.
 */
#include "app/files/ChatMediaStore.h"

#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "services/chat/api/MatrixApi.h"
#include "services/chat/data/repository/ChatRepository.h"
#include "services/files/models/MatrixFile.h"
#include "services/files/service/FileService.h"

namespace pellum::app {

namespace {

files::MatrixFile matrixFileOf(const ui::ChatMediaFile& file)
{
    return files::MatrixFile(QStringLiteral("application/octet-stream"), file.contentUri, file.name, file.size);
}

} // namespace

ChatMediaStore::ChatMediaStore(std::function<files::FileService&()> files) : m_files(std::move(files)) {}

std::optional<QString> ChatMediaStore::locallyCached(const ui::ChatMediaFile& file) const
{
    const files::MatrixFile matrixFile = matrixFileOf(file);
    const files::FileStorage& storage = m_files().storage();
    // A file that is not cached gives nullopt without its path being asked for.
    return matrixFile.isLocallyCached(storage) ? matrixFile.localPath(storage) : std::nullopt;
}

ChatMediaStore::PathFuture ChatMediaStore::cachedChatMedia(const ui::ChatMediaFile& file)
{
    return m_files().cachedChatMedia(matrixFileOf(file));
}

ChatMediaStore::PathFuture ChatMediaStore::resolveChatMedia(const ui::ChatMediaFile& file)
{
    // Without the event's key material the download would cache ciphertext.
    if (file.encrypted)
        return cachedChatMedia(file);
    return m_files().resolveChatMedia(matrixFileOf(file));
}

Future<std::optional<QString>> ChatMediaStore::resolveChatMedia(const chat::ChatEvent& event)
{
    return m_files().resolveChatMedia(files::MatrixFile::fromChatEvent(event));
}

files::ChatMediaAccess ChatMediaStore::access(std::function<chat::ChatRepository&()> chats, corelink::NativeCore& core)
{
    // The first three callbacks go through chats() when they run, not here, so they read the
    // homeserver and token of that moment, and chats must stay callable for as long as the access
    // is used.
    files::ChatMediaAccess access;
    access.homeserver = [chats] { return chats().api().homeserverUri(); };
    access.bearerToken = [chats] { return chats().api().bearerToken(); };
    access.http = [chats] { return &chats().api().httpClient(); };
    access.decryptFile = [&core](QString encrypted, QString output, QString fileJson) {
        return core.api().decryptFile(encrypted.toStdString(), output.toStdString(), fileJson.toStdString());
    };
    return access;
}

} // namespace pellum::app
