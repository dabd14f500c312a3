/*
 * Forwards picking to the picker and chat attachments to the download cache, and ties the upload
 * queue to start-up, connectivity and wiping. onInitialize starts the repository, subscribes to
 * the network and drains once; each later signal of a restored connection drains again. A wipe
 * empties the queue and ends in reset, which stops the listening and retires the instance. The
 * repository may be absent, whereas network and picker are required.
 */
#include "services/files/service/FileService.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/network/NetworkUtils.h"
#include "services/files/data/repository/UploadQueueDriver.h"
#include "services/files/service/ChatMediaDownloads.h"
#include "services/files/service/FileActions.h"
#include "services/files/service/FilePicker.h"

#include <QtCore/QFileInfo>

namespace pellum::files {

FileService::FileService(Dependencies dependencies)
    : Wipe("FileService"), m_dependencies(std::move(dependencies)),
      m_chatMedia(std::make_unique<ChatMediaDownloads>(m_dependencies.chatMedia, m_dependencies.storage))
{
    // Tests the member, because the parameter has already been moved from.
    requirePorts("FileService",
                 {{"network", m_dependencies.network != nullptr}, {"picker", m_dependencies.picker != nullptr}});
}

// Defined here because the unique_ptr needs the complete ChatMediaDownloads to delete it, and the
// header only declares that class.
FileService::~FileService() = default;

Future<std::optional<QString>> FileService::resolveChatMedia(MatrixFile file, MatrixFile::Progress onProgress)
{
    return m_chatMedia->resolve(std::move(file), std::move(onProgress));
}

Future<std::optional<QString>> FileService::cachedChatMedia(MatrixFile file)
{
    return m_chatMedia->cached(std::move(file));
}

Future<std::vector<PickedFileRef>> FileService::pickFileRefs(std::vector<FileType> types)
{
    return m_dependencies.picker->pickFileRefs(std::move(types));
}

Future<std::shared_ptr<AppFile>> FileService::resolveFileRef(PickedFileRef ref, std::vector<FileType> types)
{
    return m_dependencies.picker->resolveFileRef(std::move(ref), std::move(types));
}

Future<std::vector<std::shared_ptr<AppFile>>> FileService::pickFromFiles()
{
    return m_dependencies.picker->pickFromFiles();
}

Future<bool> FileService::exportToUserStorage(QString fileName, QString localPath)
{
    // Tested before the dialog opens, so the user is not asked to place a file that is missing. A
    // folder is refused too.
    if (!QFileInfo(localPath).isFile())
        throw RecoverableError("FILE SERVICE: no file to export at " + localPath.toStdString());
    Future<bool> saving = FileActions::saveAs(m_dependencies.picker->dialogs(), localPath, fileName);
    co_return co_await saving;
}

void FileService::drain()
{
    // Detached, so neither start-up nor the network signal waits for the sync to finish.
    if (m_dependencies.repository)
        async::detach(m_dependencies.repository->sync(), "FILE SERVICE: upload queue sync");
}

Future<void> FileService::onInitialize()
{
    if (m_dependencies.repository) {
        // Awaited before the subscription and the first drain, so that no sync is started from
        // here on a repository still initializing.
        Future<void> started = m_dependencies.repository->initialize();
        co_await started;
    }
    // A repeated initialization keeps the existing connection; a second one would drain twice per
    // signal.
    if (!m_connectivity) {
        // The lambda holds a bare this and the network is the context object, so the connection
        // lasts until reset cuts it. Reset must therefore run before the service is destroyed.
        m_connectivity = QObject::connect(m_dependencies.network, &network::NetworkUtils::connectionChanged,
                                          m_dependencies.network, [this](bool connected) {
                                              if (!connected)
                                                  return;
                                              qCInfo(lcFiles).noquote() << logging::text("Connection restored, draining upload queue");
                                              drain();
                                          });
    }
    drain();
}

Future<void> FileService::onWipe()
{
    if (m_dependencies.repository) {
        Future<bool> wiped = m_dependencies.repository->wipe();
        co_await wiped;
    }
    reset();
}

void FileService::reset()
{
    QObject::disconnect(m_connectivity);
    m_connectivity = {};
    if (m_dependencies.repository)
        m_dependencies.repository->reset();
    // Kept last because the holder may let go of this instance here; touch no member after the
    // call.
    if (m_dependencies.retire)
        m_dependencies.retire(this);
}

} // namespace pellum::files
