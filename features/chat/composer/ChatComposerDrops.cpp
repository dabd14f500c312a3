#include "features/chat/composer/ChatComposerController.h"

#include "core/async/Async.h"

#include <QtCore/QFileInfo>

namespace pellum::chatui {

std::vector<ChatComposerController::DroppedFile> ChatComposerController::droppedFiles(const QList<QUrl>& urls)
{
    std::vector<DroppedFile> files;
    for (const QUrl& url : urls) {
        // Addresses of the web or of other hosts are not files on this machine.
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        files.push_back({QFileInfo(path).fileName(), path});
    }
    return files;
}

void ChatComposerController::addDroppedUrls(const QList<QUrl>& urls)
{
    async::detach(addFiles(droppedFiles(urls)), "composer drop");
}

} // namespace pellum::chatui
